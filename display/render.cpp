// The frame renderer, as a beam the frame loop (core/frame.cpp) attaches
// for a drawn frame: it draws from memory as it stands, behind the
// processor, without stopping the run. What the processor changes that an
// undrawn pair would read (the border colour, a displayed bitmap or
// attribute byte, the displayed bank) or an idle-bus read catches the beam
// up first: it is drawn up to the T-state of the change, with the old
// value, before the change is made; the frame's end draws the rest. So the
// picture is the one of a beam drawing two pixels per visible T-state after
// the processor caught up to within 3 T-states of it: a pair shows every
// instruction that began more than 3 T-states before its own; a cell's
// attribute is latched (and put on the idle bus) before its first T-state;
// its bitmap byte is read for every pair.
// Lines due whole are drawn a line at a time, and in the attached image a
// line whose border, bitmap and attributes are what it was last drawn from
// is left standing: an unchanged picture costs a compare a line. Whoever
// else writes into the image says so (ImageWritten).
#include "display/render.h"

#include <emmintrin.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "display/palette.h"

namespace {

// The display settings.
struct RenderSettings {
    int screen_size = 1; // 1 = 320x240, 2 = 640x480
    int smoothing = 0;   // 1 = the smoothing filter in double size (depths 16 and 24)
    int scan = 0;        // 1 = double size leaves every second image row unwritten
};
RenderSettings settings;

constexpr int kBorderLines = 24; // above and below the picture
constexpr int kPictureLines = 192;
constexpr int kSideSteps = 16;  // visible T-states of the left and of the right border
constexpr int kPictureEnd = kSideSteps + 128;
constexpr int kFlashPhase = 15; // FLASH cells swap ink and paper above this
constexpr int kScreenBitmap = 6144; // bytes of the bitmap; the attributes follow

// Four T-states of one image row, a character cell's eight Spectrum
// pixels, as machine-sized vectors (16 bytes, or 8 for the smallest) the
// compiler keeps in registers.
// With `Wide` (code built for AVX2, chosen at run time), 32-byte vectors.
typedef uint64_t Chunk16 __attribute__((vector_size(16)));
typedef uint64_t Chunk32 __attribute__((vector_size(32)));
template <int Bytes, bool Wide> struct ChunkOf {
    static constexpr int kSize = Bytes <= 8 ? 8 : Wide && Bytes >= 32 ? 32 : 16;
    typedef typename std::conditional<kSize == 8, uint64_t,
                                      typename std::conditional<kSize == 16, Chunk16, Chunk32>::type>::type T;
    static constexpr int kCount = Bytes / kSize;
};
template <typename Pixel, int Scale, bool Wide = false> struct Block {
    static constexpr int kPixels = 8 * Scale;
    static constexpr int kBytes = kPixels * int(sizeof(Pixel));
    typedef typename ChunkOf<kBytes, Wide>::T C;
    static constexpr int kChunks = ChunkOf<kBytes, Wide>::kCount;
    C c[kChunks];
    // Never passed or returned by value: the wide form is built for AVX2
    // alone, and other code would pass it by another convention.
    void Fill(const Pixel *pixels) { memcpy(c, pixels, sizeof c); } // from kPixels pixels
    void Of(Pixel p) {
        Pixel pixels[kPixels];
        for (Pixel &q : pixels) q = p;
        Fill(pixels);
    }
};
// By bitmap byte: all ones in the pixels of its set bits.
template <typename Pixel, int Scale, bool Wide> struct BlockMasks {
    using B = Block<Pixel, Scale, Wide>;
    B of[256];
    BlockMasks() {
        for (int b = 0; b < 256; b++) {
            Pixel pixels[B::kPixels];
            for (int i = 0; i < B::kPixels; i++) pixels[i] = (b << (i / Scale)) & 0x80 ? Pixel(~Pixel(0)) : 0;
            of[b].Fill(pixels);
        }
    }
};
template <typename Pixel, int Scale, bool Wide> const BlockMasks<Pixel, Scale, Wide> block_masks;

// The beam of the frame being drawn.
struct Beam {
    void (*draw)(int from, int to) = nullptr; // the variant's drawing of visible steps [from, to)
    void (*lines)(int end) = nullptr;         // and of whole lines up to `end`
    void (*prepare)() = nullptr;              // its tables for the frame
    bool keep = false; // lines still standing from the last frame may stay (the attached image only)
    void (*finish)() = nullptr;               // after the last line (the smoothing pass), or null
    void *image = nullptr;                    // where the variant draws
    const void *palette = nullptr;            // its picture palette (Pixel[16])
    const void *pairs = nullptr;              // its border pairs (Unit[16]), or null: from the palette
    bool drawing = false;                     // between BeamFrameBegin and BeamFrameEnd
    bool swapped = false;                     // FLASH cells swap ink and paper in this frame
    int line = kBeamLines;                    // image line (0-239) being drawn; 240 = all drawn
    int drawn = 0;                            // visible steps of that line drawn so far (0-160)
    int bitmap = -1;                          // screen offset of its bitmap row, -1 on border lines
    int attrs = 0;                            // screen offset of its attribute row
    // The sound clock T-state of an instruction whose start shows from the
    // pair after step 0 of line 0 on, less 1: line L's pairs before step j
    // show what instructions that began before origin + L * line_t + j did.
    int origin = 0;
    int line_t = 224; // T-states of a line
    bool wide = __builtin_cpu_supports("avx2"); // the 32-byte drawing where the processor has it
};
Beam beam;

// What each image line was last drawn whole from. A line whose border,
// bitmap and attributes (and FLASH state, where it has FLASH cells) are as
// they were then still stands in the image, so it costs a compare instead
// of its drawing: an unchanged picture is not drawn again.
struct DrawnLine {
    bool valid = false;
    uint8_t border = 0;
    bool flashing = false; // it has FLASH cells
    bool swapped = false;  // which then swapped ink and paper
    uint8_t bits[32] = {};
    uint8_t attrs[32] = {};
};
struct DrawnImage {
    // What the lines stand in: a change of any of these draws every line.
    void (*draw)(int, int) = nullptr;
    const void *image = nullptr, *palette = nullptr, *pairs = nullptr;
    unsigned generation = 0;
    int scan = -1;
    bool changed = true; // the frame last drawn drew a line
    DrawnLine line[kBeamLines];
};
DrawnImage drawn;

// What the beam looks its colours up in, for one palette, border pairs
// and FLASH state: a cell's paper and paper ^ ink by its attribute, the
// border's block by its colour. Made at the start of a frame (the
// FLASH state changes only between frames) when what it depends on changed.
template <typename Pixel, int Scale, bool Wide> struct LineTables {
    using B = Block<Pixel, Scale, Wide>;
    Pixel palette[16] = {};
    const void *pairs = nullptr;
    bool swapped = false;
    bool made = false;
    Pixel paper[256], diff[256];
    B edge[16];
};
template <typename Pixel, int Scale, bool Wide> LineTables<Pixel, Scale, Wide> line_tables;

template <typename Pixel, int Scale, bool Wide> __attribute__((always_inline)) inline void PrepareOf() {
    LineTables<Pixel, Scale, Wide> &t = line_tables<Pixel, Scale, Wide>;
    const Pixel *palette = static_cast<const Pixel *>(beam.palette);
    const bool swapped = FlashPhase() > kFlashPhase;
    if (t.made && t.swapped == swapped && t.pairs == beam.pairs && memcmp(t.palette, palette, sizeof t.palette) == 0)
        return;
    memcpy(t.palette, palette, sizeof t.palette);
    t.pairs = beam.pairs;
    t.swapped = swapped;
    t.made = true;
    for (int a = 0; a < 256; a++) {
        int i = a & 7, p = (a >> 3) & 7;
        if (a & 0x40) i += 8, p += 8;
        if ((a & 0x80) && swapped) std::swap(i, p);
        t.paper[a] = palette[p];
        t.diff[a] = Pixel(palette[p] ^ palette[i]);
    }
    constexpr int kStep = 2 * Scale;
    for (int colour = 0; colour < 16; colour++) {
        if (beam.pairs) {
            // The pairs table gives the two pixels of a border T-state (single size).
            const Pixel *pair = static_cast<const Pixel *>(beam.pairs) + colour * kStep;
            Pixel pixels[Block<Pixel, Scale, Wide>::kPixels];
            for (int i = 0; i < Block<Pixel, Scale, Wide>::kPixels; i++) pixels[i] = pair[i % kStep];
            t.edge[colour].Fill(pixels);
        } else {
            t.edge[colour].Of(palette[colour]);
        }
    }
}

// The idle bus carries the attribute latched last.
inline void Latch(uint8_t attr) { SetIdleBus(attr); }

// Visible steps [from, to) of the current line (0 <= from < to <= 160),
// memory and border as they stand. A cell whose first step lies in (from,
// to] has its attribute latched; one starting at `from` was latched when the
// drawing before stopped there. Whole cells (and four-step stretches of
// border) are drawn as one block; a stretch cut by a change, step by step.
template <typename Pixel, int Scale, bool Wide>
__attribute__((always_inline)) inline void DrawStepsOf(int from, int to) {
    using B = Block<Pixel, Scale, Wide>;
    using V = B;
    constexpr int kWidth = 320 * Scale; // pixels of an image row
    constexpr int kStep = 2 * Scale;    // pixels of a row drawn per T-state
    const bool second_row = Scale == 2 && !settings.scan;
    const LineTables<Pixel, Scale, Wide> &t = line_tables<Pixel, Scale, Wide>;
    Pixel *const row = static_cast<Pixel *>(beam.image) + beam.line * kWidth * Scale;
    const V &edge = t.edge[BorderColour()];
    // A whole block at step j (a multiple of 4).
    auto block = [row, second_row](int j, const V &v) {
        Pixel *at = row + j * kStep;
        memcpy(at, v.c, sizeof v.c);
        if (second_row) memcpy(at + kWidth, v.c, sizeof v.c);
    };
    // Steps [j, j + n), within one block, of block v.
    auto part = [row, second_row](int j, const V &v, int n) {
        Pixel *at = row + j * kStep;
        const Pixel *from_v = reinterpret_cast<const Pixel *>(v.c) + (j & 3) * kStep;
        for (int i = 0; i < n; i++, at += kStep, from_v += kStep) {
            memcpy(at, from_v, sizeof(Pixel) * kStep);
            if (second_row) memcpy(at + kWidth, from_v, sizeof(Pixel) * kStep);
        }
    };
    auto border_steps = [&](int j, int end) {
        for (; j < end && (j & 3); j++) part(j, edge, 1);
        for (; j + 4 <= end; j += 4) block(j, edge);
        for (; j < end; j++) part(j, edge, 1);
    };
    if (beam.bitmap < 0) {
        border_steps(from, to);
        return;
    }
    const uint8_t *bits = memory_map.screen48 + beam.bitmap, *attrs = memory_map.attrib48 + beam.attrs;
    int j = from;
    uint8_t latched = IdleBus();
    if (j < kSideSteps) {
        const int end = to < kSideSteps ? to : kSideSteps;
        border_steps(j, end);
        j = end;
        if (to >= kSideSteps) latched = attrs[0];
    }
    if (j < to && j < kPictureEnd) {
        const int end = to < kPictureEnd ? to : kPictureEnd;
        // paper, and the lanes ink differs in, of the latched attribute
        V paper, diff;
        paper.Of(t.paper[latched]);
        diff.Of(t.diff[latched]);
        int c = (j - kSideSteps) >> 2;
        auto cell = [&](V &v) {
            const V &mask = block_masks<Pixel, Scale, Wide>.of[bits[c]];
            for (int q = 0; q < B::kChunks; q++) v.c[q] = paper.c[q] ^ (diff.c[q] & mask.c[q]);
        };
        // The next cell's attribute, latched as its first step begins.
        auto next = [&]() {
            const uint8_t attr = attrs[c];
            if (attr == latched) return;
            latched = attr;
            paper.Of(t.paper[attr]);
            diff.Of(t.diff[attr]);
        };
        if (j & 3) { // the rest of a cell begun before
            V v;
            cell(v);
            const int n = end - j < 4 - (j & 3) ? end - j : 4 - (j & 3);
            part(j, v, n);
            j += n;
            if (!(j & 3) && ++c < 32) next();
        }
        if (!(j & 3)) {
            while (j + 4 <= end) {
                // The cell's block, chunk by chunk straight to the image.
                const V &mask = block_masks<Pixel, Scale, Wide>.of[bits[c]];
                Pixel *at = row + j * kStep;
                for (int q = 0; q < B::kChunks; q++) {
                    const typename B::C x = paper.c[q] ^ (diff.c[q] & mask.c[q]);
                    memcpy(reinterpret_cast<char *>(at) + q * sizeof x, &x, sizeof x);
                    if (second_row) memcpy(reinterpret_cast<char *>(at + kWidth) + q * sizeof x, &x, sizeof x);
                }
                j += 4;
                if (++c == 32) break;
                next();
            }
            if (j < end) { // a cell cut by the end
                V v;
                cell(v);
                part(j, v, end - j);
                j = end;
            }
        }
    }
    Latch(latched);
    if (j < to) border_steps(j, to);
}

void StartLine(int line) {
    beam.line = line;
    beam.drawn = 0;
    const int y = line - kBorderLines;
    if (y >= 0 && y < kPictureLines) {
        beam.bitmap = ((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5);
        beam.attrs = (y >> 3) * 32;
    } else {
        beam.bitmap = -1;
    }
}

// Whether 32 bytes are equal, without a library call.
inline bool Same32(const uint8_t *a, const uint8_t *b) {
    const __m128i x = _mm_or_si128(
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(b))),
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 16)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 16))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF;
}

// Whether the current line, drawn whole with border colour `border`,
// would be drawn from what it was last drawn from, so that it stands as it
// is; if not, what it is now drawn from is kept.
inline bool LineStands(uint8_t border) {
    DrawnLine &d = drawn.line[beam.line];
    if (beam.bitmap < 0) {
        if (d.valid && d.border == border) return true;
    } else {
        const uint8_t *bits = memory_map.screen48 + beam.bitmap, *attrs = memory_map.attrib48 + beam.attrs;
        if (d.valid && d.border == border && Same32(d.bits, bits) && Same32(d.attrs, attrs) &&
            (!d.flashing || d.swapped == beam.swapped)) {
            Latch(attrs[31]); // as drawing it would
            return true;
        }
        uint8_t any = 0;
        for (int c = 0; c < 32; c++) any |= attrs[c];
        d.flashing = any & 0x80;
        d.swapped = beam.swapped;
        memcpy(d.bits, bits, 32);
        memcpy(d.attrs, attrs, 32);
    }
    d.valid = true;
    d.border = border;
    drawn.changed = true;
    return false;
}

// A whole line at once: the same picture as its steps [0, 160) one by one,
// with no latch to follow (every cell is drawn in full).
template <typename Pixel, int Scale, bool Wide> __attribute__((always_inline)) inline void DrawLineOf(uint8_t border) {
    using B = Block<Pixel, Scale, Wide>;
    using C = typename B::C;
    constexpr int kWidth = 320 * Scale;
    constexpr int kStep = 2 * Scale;
    constexpr size_t kRow = sizeof(Pixel) * kWidth;
    const bool second_row = Scale == 2 && !settings.scan;
    const LineTables<Pixel, Scale, Wide> &t = line_tables<Pixel, Scale, Wide>;
    char *const row = reinterpret_cast<char *>(static_cast<Pixel *>(beam.image) + beam.line * kWidth * Scale);
    // Chunk q of the block at step j (a multiple of 4), straight from a register.
    auto put = [row, second_row](int j, int q, const C &x) {
        char *at = row + sizeof(Pixel) * size_t(j * kStep) + q * sizeof x;
        memcpy(at, &x, sizeof x);
        if (second_row) memcpy(at + kRow, &x, sizeof x);
    };
    C edge[B::kChunks]; // in registers, so that each store is one vector store
    memcpy(edge, t.edge[border].c, sizeof edge);
    auto edges = [&](int from, int to) {
        for (int j = from; j < to; j += 4)
            for (int q = 0; q < B::kChunks; q++) put(j, q, edge[q]);
    };
    if (beam.bitmap < 0) {
        edges(0, kBeamLineSteps);
        return;
    }
    edges(0, kSideSteps);
    const uint8_t *bits = memory_map.screen48 + beam.bitmap, *attrs = memory_map.attrib48 + beam.attrs;
    uint64_t a[4];
    memcpy(a, attrs, sizeof a);
    const uint64_t first = attrs[0] * 0x0101010101010101u;
    if (((a[0] ^ first) | (a[1] ^ first) | (a[2] ^ first) | (a[3] ^ first)) == 0) {
        // One attribute for the whole row, the usual case: its colours once.
        B paper, diff;
        paper.Of(t.paper[attrs[0]]);
        diff.Of(t.diff[attrs[0]]);
        for (int c = 0; c < 32; c++) {
            const B &mask = block_masks<Pixel, Scale, Wide>.of[bits[c]];
            for (int q = 0; q < B::kChunks; q++) put(kSideSteps + 4 * c, q, paper.c[q] ^ (diff.c[q] & mask.c[q]));
        }
    } else {
        for (int c = 0; c < 32; c++) {
            B paper, diff;
            paper.Of(t.paper[attrs[c]]);
            diff.Of(t.diff[attrs[c]]);
            const B &mask = block_masks<Pixel, Scale, Wide>.of[bits[c]];
            for (int q = 0; q < B::kChunks; q++) put(kSideSteps + 4 * c, q, paper.c[q] ^ (diff.c[q] & mask.c[q]));
        }
    }
    edges(kPictureEnd, kBeamLineSteps);
    Latch(attrs[31]);
}

// Draws the current line up to the step whose pair shows the instruction
// starting at sound clock T-state `now`.
template <typename Pixel, int Scale> void DrawSteps(int from, int to) { DrawStepsOf<Pixel, Scale, false>(from, to); }
template <typename Pixel, int Scale> __attribute__((target("avx2"))) void DrawStepsAvx2(int from, int to) {
    DrawStepsOf<Pixel, Scale, true>(from, to);
}
// Whole lines from the current one to `end` (exclusive), each left
// standing or drawn; the border cannot change within them.
template <typename Pixel, int Scale, bool Wide> __attribute__((always_inline)) inline void DrawLinesOf(int end) {
    const uint8_t border = BorderColour();
    for (; beam.line < end; StartLine(beam.line + 1))
        if (!LineStands(border)) DrawLineOf<Pixel, Scale, Wide>(border);
}
template <typename Pixel, int Scale> void DrawLines(int end) { DrawLinesOf<Pixel, Scale, false>(end); }
template <typename Pixel, int Scale> __attribute__((target("avx2"))) void DrawLinesAvx2(int end) {
    DrawLinesOf<Pixel, Scale, true>(end);
}
template <typename Pixel, int Scale> void Prepare() { PrepareOf<Pixel, Scale, false>(); }
template <typename Pixel, int Scale> __attribute__((target("avx2"))) void PrepareAvx2() {
    PrepareOf<Pixel, Scale, true>();
}

// Steps [from, to) of the current line, not all of it: drawn whole again
// next time, as it now holds a mix of states.
void DrawLineSteps(int from, int to) {
    drawn.line[beam.line].valid = false;
    drawn.changed = true;
    beam.draw(from, to);
}

// Draws every pair of the frame whose turn comes before the instruction
// starting at sound clock T-state `now` shows, line after line.
void CatchUpTo(int now) {
    const int x = now - beam.origin;
    while (beam.line < kBeamLines) {
        int to = x - beam.line * beam.line_t;
        if (to >= kBeamLineSteps && beam.drawn == 0) {
            // Line L is due whole while x - L * line_t >= 160.
            const int end = (x - kBeamLineSteps) / beam.line_t + 1;
            beam.lines(end < kBeamLines ? end : kBeamLines);
            continue;
        }
        if (to > kBeamLineSteps) to = kBeamLineSteps;
        if (to > beam.drawn) {
            DrawLineSteps(beam.drawn, to);
            beam.drawn = to;
        }
        if (to < kBeamLineSteps) return;
        StartLine(beam.line + 1);
    }
}

template <typename Pixel, int Scale>
void Target(Pixel *image, const Pixel *palette, const void *pairs, void (*finish)() = nullptr) {
    beam.draw = beam.wide ? DrawStepsAvx2<Pixel, Scale> : DrawSteps<Pixel, Scale>;
    beam.lines = beam.wide ? DrawLinesAvx2<Pixel, Scale> : DrawLines<Pixel, Scale>;
    beam.prepare = beam.wide ? PrepareAvx2<Pixel, Scale> : Prepare<Pixel, Scale>;
    beam.keep = false; // memory the caller hands over is drawn whole
    beam.image = image;
    beam.palette = palette;
    beam.pairs = pairs;
    beam.finish = finish;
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

void Smooth16() { Smooth(CurrentImage().vs16, FilterImage16()); }
void Smooth32() { Smooth(CurrentImage().vs32, FilterImage32()); }

// The variant for the attached image by `screen_size`, `depth` and
// `smoothing`; false when none is attached for the depth.
bool ChooseTarget() {
    const bool twice = settings.screen_size == 2;
    switch (CurrentImage().depth) {
    case 8:
        if (!CurrentImage().vs8) return false;
        if (twice) Target<uint8_t, 2>(CurrentImage().vs8, CurrentImage().colors.data(), nullptr);
        else Target<uint8_t, 1>(CurrentImage().vs8, CurrentImage().colors.data(), CurrentImage().XColors8_2.data());
        return true;
    case 15:
    case 16: {
        if (!CurrentImage().vs16) return false;
        const bool d15 = CurrentImage().depth == 15;
        const uint16_t *palette = d15 ? XColors15.data() : XColors16.data();
        if (!twice) Target<uint16_t, 1>(CurrentImage().vs16, palette, d15 ? XColors15_2.data() : XColors16_2.data());
        else if (settings.smoothing && !d15) Target<uint16_t, 2>(FilterImage16(), XColors16i.data(), nullptr, Smooth16);
        else Target<uint16_t, 2>(CurrentImage().vs16, palette, nullptr);
        return true;
    }
    case 24:
        if (!CurrentImage().vs32) return false;
        if (!twice) Target<uint32_t, 1>(CurrentImage().vs32, XColors32.data(), XColors32_2);
        else if (settings.smoothing) Target<uint32_t, 2>(FilterImage32(), XColors32i.data(), nullptr, Smooth32);
        else Target<uint32_t, 2>(CurrentImage().vs32, XColors32.data(), nullptr);
        return true;
    default: return false;
    }
}

} // namespace

bool BeamAttach() {
    if (!ChooseTarget()) return false;
    beam.keep = true;
    return true;
}

void BeamFrameBegin(int frame_start) {
    const FrameClock &c = frame_clock;
    if (!beam.keep || drawn.draw != beam.draw || drawn.image != beam.image || drawn.palette != beam.palette ||
        drawn.pairs != beam.pairs || drawn.generation != CurrentImage().generation || drawn.scan != settings.scan) {
        drawn = DrawnImage{};
        if (beam.keep) drawn.draw = beam.draw;
        drawn.image = beam.image;
        drawn.palette = beam.palette;
        drawn.pairs = beam.pairs;
        drawn.generation = CurrentImage().generation;
        drawn.scan = settings.scan;
    }
    drawn.changed = false;
    beam.swapped = FlashPhase() > kFlashPhase;
    beam.prepare();
    beam.drawing = true;
    beam.line_t = c.t_left + kBeamLineSteps + c.t_right;
    beam.origin = frame_start + c.t_top + c.t_left - 3;
    StartLine(0);
    SetIdleBus(0xFF); // nothing latched above the picture
    SetBeamWatch(1);
}

void BeamFrameEnd() {
    if (!beam.drawing) return;
    if (beam.line < kBeamLines && beam.drawn > 0) {
        DrawLineSteps(beam.drawn, kBeamLineSteps);
        StartLine(beam.line + 1);
    }
    if (beam.line < kBeamLines) beam.lines(kBeamLines);
    beam.drawing = false;
    SetBeamWatch(0);
    if (beam.finish && drawn.changed) beam.finish(); // else its image stands too
}

bool BeamFrameChanged() { return drawn.changed; }

void BeamCatchUp() {
    if (beam.line < kBeamLines) CatchUpTo(SoundClock());
}

void BeamScreenWrite(int offset, int now) {
    if (beam.line >= kBeamLines) return;
    // The image lines that read the byte, and the last with a pair to draw
    // before `now`; a byte no undrawn pair before it reads changes nothing yet.
    int first, last;
    if (offset < kScreenBitmap) {
        first = last = kBorderLines + (((offset >> 11) << 6) | (((offset >> 5) & 7) << 3) | ((offset >> 8) & 7));
    } else {
        first = kBorderLines + ((offset - kScreenBitmap) >> 5) * 8;
        last = first + 7;
    }
    const int x = now - beam.origin;
    if (last < beam.line || x <= 0 || first > (x - 1) / beam.line_t) return;
    CatchUpTo(now);
}

uint8_t BeamIdleBus() {
    if (beam.line < kBeamLines) CatchUpTo(SoundClock());
    return IdleBus();
}

void ScreenNT_Single8(uint8_t *image, const uint8_t *palette, const uint16_t *pairs) {
    Target<uint8_t, 1>(image, palette, pairs);
    RunBeamFrame();
}
void ScreenNT_Single16(uint16_t *image, const uint16_t *palette, const uint32_t *pairs) {
    Target<uint16_t, 1>(image, palette, pairs);
    RunBeamFrame();
}
void ScreenNT_Single32(uint32_t *image, const uint32_t *palette, const uint32_t *pairs) {
    Target<uint32_t, 1>(image, palette, pairs);
    RunBeamFrame();
}
void ScreenNT_Double8(uint8_t *image, const uint8_t *palette) {
    Target<uint8_t, 2>(image, palette, nullptr);
    RunBeamFrame();
}
void ScreenNT_Double16(uint16_t *image, const uint16_t *palette) {
    Target<uint16_t, 2>(image, palette, nullptr);
    RunBeamFrame();
}
void ScreenNT_Double32(uint32_t *image, const uint32_t *palette) {
    Target<uint32_t, 2>(image, palette, nullptr);
    RunBeamFrame();
}

void SmoothFrame16(uint16_t *image, const uint16_t *work) { Smooth(image, work); }
void SmoothFrame32(uint32_t *image, const uint32_t *work) { Smooth(image, work); }

bool RenderCurrentFrame() {
    if (!BeamAttach()) return false;
    RunBeamFrame();
    return true;
}

// Single size, no interpolation, no scan lines, no frame being drawn (tests).
void RenderReset() {
    if (beam.drawing) SetBeamWatch(0);
    settings = RenderSettings{};
    beam = Beam{};
    drawn = DrawnImage{};
}

void BeamUseWideVectors(bool on) { beam.wide = on && __builtin_cpu_supports("avx2"); }

int ScreenSize() { return settings.screen_size; }
void SetScreenSize(int size) { settings.screen_size = size; }
int Smoothing() { return settings.smoothing; }
void SetSmoothing(int on) { settings.smoothing = on; }
int ScanLines() { return settings.scan; }
void SetScanLines(int on) { settings.scan = on; }
int *ScreenSizeStorage() { return &settings.screen_size; }
int *SmoothingStorage() { return &settings.smoothing; }
int *ScanLinesStorage() { return &settings.scan; }
