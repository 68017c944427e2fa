// The frame renderer. A frame is t_top T-states before the first line, 240
// lines of t_left + 160 + t_right and t_bottom after the last; in each of
// the 160 visible T-states of a line the beam draws two pixels (border, or
// a quarter of a character cell). Before drawing, the processor is run
// until it is at most 3 T-states behind the beam, so what an instruction
// changed shows from the pair drawn in the step that executed it. The
// attribute of a cell is latched (and put on the idle bus) before its first
// T-state; its bitmap byte is read again for every pair. Through a stretch
// of border, where only the border colour can show, the processor runs the
// whole stretch at once and the pairs are drawn from the colour changes it
// logged with their T-states, to the same picture; in the picture, an
// instruction that neither writes memory nor uses a port may run before its
// turn (Z80RunAhead), as nothing the beam draws or sets can tell.
#include "display/render.h"

#include <cstring>
#include <utility>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "display/palette.h"
#include "tape/tape.h"

bool border_log_on = false;

int screen_size = 1;
int smoothing = 0;
int scan = 0;

namespace {

constexpr int kBorderLines = 24; // above and below the picture
constexpr int kPictureLines = 192;
constexpr int kLines = kBorderLines + kPictureLines + kBorderLines;
constexpr int kLineSteps = 160; // visible T-states of a line
constexpr int kSideSteps = 16;  // T-states of the left and of the right border
constexpr int kColumns = 32;    // character cells of a line, 4 T-states each
constexpr int kFlashPhase = 15; // FLASH cells swap ink and paper above this
constexpr int kRunAhead = 64;   // T-states the processor may run before the beam in the picture

// What one T-state draws on one image row: two Spectrum pixels.
template <typename Pixel, int Scale> struct Unit {
    Pixel p[2 * Scale];
    static Unit Two(Pixel left, Pixel right) {
        Unit u;
        for (int i = 0; i < Scale; i++) {
            u.p[i] = left;
            u.p[Scale + i] = right;
        }
        return u;
    }
};

// Runs the processor until it is at most 3 T-states behind the beam, the
// tape and the sound clock following it as in RunTStates. `todo`
// stands for Z80NTtodo while the beam runs, so that it stays in a register.
int CatchUp(int todo) { return RunProcessor(todo); }

// The border changes of a stretch run ahead: each colour with the sound
// clock at the start of the instruction that set it. An OUT takes at least
// 11 T-states, so a stretch (160 at most) never holds more than fit here.
struct BorderChange {
    int clock;
    uint8_t colour;
};
BorderChange border_log[512];
int border_log_count = 0;

} // namespace

void BorderLogAdd(uint8_t colour) {
    if (border_log_count < int(sizeof border_log / sizeof border_log[0]))
        border_log[border_log_count++] = BorderChange{tcounter, colour};
}

namespace {

template <typename Pixel, int Scale>
void DrawFrame(Pixel *image, const Pixel *palette, const void *border_pairs) {
    using U = Unit<Pixel, Scale>;
    constexpr int kWidth = 320 * Scale; // pixels of an image row
    constexpr int kStep = 2 * Scale;    // pixels of a row drawn per T-state

    U border_units[16];
    if (border_pairs)
        memcpy(border_units, border_pairs, sizeof border_units);
    else
        for (int i = 0; i < 16; i++)
            border_units[i] = U::Two(palette[i], palette[i]);
    const bool second_row = Scale == 2 && !scan;

    auto put = [&](Pixel *at, const U &u) {
        memcpy(at, &u, sizeof u);
        if (second_row) memcpy(at + kWidth, &u, sizeof u);
    };
    int todo;
    auto run = [&](int n) {
        todo += n;
        if (todo > 3) todo = CatchUp(todo);
    };
    // Only the border colour of the processor's doings shows in a stretch of
    // border, so the processor runs through the whole stretch at once and
    // the stretch is drawn after it from the colours it set: a pair shows
    // every instruction that began more than 3 T-states before its own,
    // as when the beam and the processor take turns.
    auto border_steps = [&](Pixel *at, int n) {
        const int clock = tcounter, ahead = todo;
        uint8_t colour = border;
        border_log_count = 0;
        border_log_on = true;
        todo += n;
        if (todo > 3) todo = CatchUp(todo);
        border_log_on = false;
        int k = 0;
        for (int i = 0; i < n; i++) {
            while (k < border_log_count && border_log[k].clock - clock <= ahead + i - 3)
                colour = border_log[k++].colour;
            put(at, border_units[colour]);
            at += kStep;
        }
        return at;
    };

    p_ff_in = 0xFF;
    RunTStates(t_top, 1);
    todo = Z80NTtodo;

    U cell[4]; // pixel pairs of the latched attribute, by their two bitmap bits
    int latched = -1;
    Pixel *row = image;
    for (int line = 0; line < kLines; line++, row += kWidth * Scale) {
        run(t_left);
        int y = line - kBorderLines;
        if (y < 0 || y >= kPictureLines) {
            border_steps(row, kLineSteps);
            run(t_right);
            continue;
        }
        Pixel *at = border_steps(row, kSideSteps);
        int rb = ((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5);
        int rc = (y >> 3) * kColumns;
        for (int ri = 0; ri < kColumns; ri++, rb++) {
            uint8_t attr = attrib48[rc + ri];
            p_ff_in = attr;
            if (attr != latched) {
                latched = attr;
                int rt = attr & 7, rf = (attr >> 3) & 7;
                if (attr & 0x40) rt += 8, rf += 8;
                if ((attr & 0x80) && flashcounter > kFlashPhase) std::swap(rt, rf);
                cell[0] = U::Two(palette[rf], palette[rf]);
                cell[1] = U::Two(palette[rf], palette[rt]);
                cell[2] = U::Two(palette[rt], palette[rf]);
                cell[3] = U::Two(palette[rt], palette[rt]);
            }
            // Pixels 7-6, 5-4, 3-2, 1-0 of the byte as it is at each step.
            auto pair = [&](int shift) {
                // An instruction that cannot show may run before its turn.
                if (++todo > 3) todo = RunProcessorAhead(todo, kRunAhead);
                put(at, cell[(screen48[rb] >> shift) & 3]);
                at += kStep;
            };
            pair(6);
            pair(4);
            pair(2);
            pair(0);
        }
        border_steps(at, kSideSteps);
        run(t_right);
    }
    Z80NTtodo = todo;
    RunTStates(t_bottom, 0);
}

template <typename Pixel> void Smooth(Pixel *image, const Pixel *work) {
    constexpr int kWidth = 640, kLast = 306557, kFirst = 642, kEdge = 1282, kTail = 305918;
    for (int k = kLast; k >= kFirst; k--) {
        Pixel v = work[k];
        image[k - kWidth] = v;
        if (v == 0) continue;
        image[k - 1] += v;
        image[k] += v;
        image[k + 1] += v;
        image[k + kWidth] += v;
    }
    for (int i = 0; i < kEdge; i++) {
        image[i] = Pixel(5 * work[i]);
        image[kTail + i] = Pixel(5 * work[kTail + i]);
    }
}

} // namespace

void ScreenNT_Single8(uint8_t *image, const uint8_t *palette, const uint16_t *pairs) {
    DrawFrame<uint8_t, 1>(image, palette, pairs);
}
void ScreenNT_Single16(uint16_t *image, const uint16_t *palette, const uint32_t *pairs) {
    DrawFrame<uint16_t, 1>(image, palette, pairs);
}
void ScreenNT_Single32(uint32_t *image, const uint32_t *palette, const uint32_t *pairs) {
    DrawFrame<uint32_t, 1>(image, palette, pairs);
}
void ScreenNT_Double8(uint8_t *image, const uint8_t *palette) {
    DrawFrame<uint8_t, 2>(image, palette, nullptr);
}
void ScreenNT_Double16(uint16_t *image, const uint16_t *palette) {
    DrawFrame<uint16_t, 2>(image, palette, nullptr);
}
void ScreenNT_Double32(uint32_t *image, const uint32_t *palette) {
    DrawFrame<uint32_t, 2>(image, palette, nullptr);
}

void SmoothFrame16(uint16_t *image, const uint16_t *work) { Smooth(image, work); }
void SmoothFrame32(uint32_t *image, const uint32_t *work) { Smooth(image, work); }

bool RenderCurrentFrame() {
    const bool twice = screen_size == 2;
    switch (CurrentImage().depth) {
    case 8:
        if (!CurrentImage().vs8) return false;
        if (twice)
            ScreenNT_Double8(CurrentImage().vs8, CurrentImage().colors.data());
        else
            ScreenNT_Single8(CurrentImage().vs8, CurrentImage().colors.data(),
                             CurrentImage().XColors8_2.data());
        return true;
    case 15:
    case 16: {
        if (!CurrentImage().vs16) return false;
        const bool d15 = CurrentImage().depth == 15;
        const uint16_t *palette = d15 ? XColors15.data() : XColors16.data();
        if (!twice) {
            ScreenNT_Single16(CurrentImage().vs16, palette, d15 ? XColors15_2.data() : XColors16_2.data());
        } else if (smoothing && !d15) {
            ScreenNT_Double16(FilterImage16(), XColors16i.data());
            SmoothFrame16(CurrentImage().vs16, FilterImage16());
        } else {
            ScreenNT_Double16(CurrentImage().vs16, palette);
        }
        return true;
    }
    case 24:
        if (!CurrentImage().vs32) return false;
        if (!twice) {
            ScreenNT_Single32(CurrentImage().vs32, XColors32.data(), XColors32_2);
        } else if (smoothing) {
            ScreenNT_Double32(FilterImage32(), XColors32i.data());
            SmoothFrame32(CurrentImage().vs32, FilterImage32());
        } else {
            ScreenNT_Double32(CurrentImage().vs32, XColors32.data());
        }
        return true;
    default: return false;
    }
}

// Single size, no interpolation, no scan lines, as at start-up (tests).
void RenderReset() { screen_size = 1, smoothing = scan = 0; }
