// The frame renderer against images worked out from the beam's timing: each
// visible T-state draws two pixels after the processor has caught up to
// within 3 T-states, so an instruction starting at T-state P of the frame
// shows from the pair drawn at beam time P + 4.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "support/test_support.h"

namespace {

constexpr int kLineT = 224; // T-states of a 48K line

// Colormap cells the depth-8 tables get in these tests.
uint8_t Cell8(int index) { return uint8_t(0x40 + 3 * index); }

// A colour index as a pixel, from the channel levels of each depth.
uint32_t Pixel(int d, int index) {
    const bool bright = index & 8;
    const uint32_t b = index & 1, r = (index >> 1) & 1, g = (index >> 2) & 1;
    switch (d) {
    case 24: {
        uint32_t l = bright ? 0xFF : 0xBF;
        return r * l << 16 | g * l << 8 | b * l;
    }
    case 16: return r * (bright ? 31 : 25) << 11 | g * (bright ? 63 : 47) << 5 | b * (bright ? 31 : 25);
    case 15: {
        uint32_t l = bright ? 31 : 25;
        return r * l << 10 | g * l << 5 | b * l;
    }
    default: return Cell8(index);
    }
}

// The frame image in plain memory at one depth and size, attached to the renderer.
struct Image {
    int d, scale;
    std::vector<uint8_t> bytes;
    Image(int depth_, int scale_, uint8_t fill = 0xA5)
        : d(depth_), scale(scale_), bytes(size_t(Width() * Height() * Bpp()), fill) {}
    int Bpp() const { return d == 8 ? 1 : d == 24 ? 4 : 2; }
    int Width() const { return 320 * scale; }
    int Height() const { return 240 * scale; }
    uint32_t At(int x, int y) const {
        uint32_t v = 0;
        memcpy(&v, &bytes[size_t((y * Width() + x) * Bpp())], size_t(Bpp()));
        return v;
    }
    void Attach() {
        AttachImage(bytes.data());
        SetImageDepth(d);
        SetScreenSize(scale);
    }
};

// The pixel the sentinel fill reads as at a depth.
uint32_t Sentinel(const Image &img) {
    uint32_t v = 0;
    memset(&v, 0xA5, size_t(img.Bpp()));
    return v;
}

// Code in RAM from address 0 whose instructions start at chosen T-states of
// the frame (counted from its first instruction, with no balance carried
// in). NOPs and a few 6-, 7- and 13-T-state fillers bring each to its time.
class TimedCode {
  public:
    // OUT (0xFE),A with A = colour starts at T-state t.
    void Out(long t, uint8_t colour) {
        PadTo(t - 7);
        Emit({0x3E, colour}, 7);
        Emit({0xD3, 0xFE}, 11);
    }
    // LD (address),A with A = value starts at t.
    void Poke(long t, uint16_t address, uint8_t value) {
        PadTo(t - 7);
        Emit({0x3E, value}, 7);
        Emit({0x32, uint8_t(address), uint8_t(address >> 8)}, 13);
    }
    // IN A,(0xFF) starts at t; the value read is stored at `store`.
    void In(long t, uint16_t store) {
        PadTo(t);
        Emit({0xDB, 0xFF}, 11);
        Emit({0x32, uint8_t(store), uint8_t(store >> 8)}, 13);
    }
    void Halt() { Emit({0x76}, 4); }

  private:
    void PadTo(long t) {
        static const int kFiller[4] = {0, 13, 6, 7}; // by the remainder of the gap over 4
        long d = t - t_;
        ASSERT_GE(d, kFiller[d % 4]) << "events too close";
        switch (d % 4) {
        case 1: Emit({0x13, 0x16, 0x00}, 13); break; // INC DE; LD D,0
        case 2: Emit({0x13}, 6); break;              // INC DE
        case 3: Emit({0x16, 0x00}, 7); break;        // LD D,0
        }
        while (t_ < t)
            Emit({0x00}, 4);
    }
    void Emit(std::initializer_list<uint8_t> code, int tstates) {
        for (uint8_t b : code) {
            ASSERT_LT(pc_, 0x4000);
            RamBank(0)[pc_++] = b;
        }
        t_ += tstates;
    }
    uint16_t pc_ = 0;
    long t_ = 0;
};

// Beam time of the pair drawn in visible step s (0-159) of image line l (0-239).
long PairTime(int l, int s) { return frame_clock.t_top + long(l) * kLineT + frame_clock.t_left + s + 1; }
// The start of an instruction that shows from that pair on.
long StartFor(int l, int s) { return PairTime(l, s) - 4; }

int BitmapOffset(int y) { return ((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5); }

// The colour index of a picture pixel by the screen memory as it stands.
int PictureIndex(int x, int y) {
    uint8_t attr = memory_map.attrib48[(y / 8) * 32 + x / 8];
    bool on = (memory_map.screen48[BitmapOffset(y) + x / 8] >> (7 - x % 8)) & 1;
    int ink = (attr & 7) + ((attr & 0x40) ? 8 : 0);
    int paper = ((attr >> 3) & 7) + ((attr & 0x40) ? 8 : 0);
    if ((attr & 0x80) && FlashPhase() > 15) std::swap(ink, paper);
    return on ? ink : paper;
}

// Compares the whole image with one built from a colour index for every
// Spectrum pixel (x 0-319, y 0-239); with scan lines the second row of each
// pair must be untouched.
void ExpectImage(const Image &img, const std::function<int(int, int)> &index, const std::string &what) {
    int bad = 0;
    for (int Y = 0; Y < img.Height() && bad < 5; Y++) {
        for (int X = 0; X < img.Width() && bad < 5; X++) {
            bool skipped = img.scale == 2 && ScanLines() && (Y & 1);
            uint32_t want = skipped ? Sentinel(img) : Pixel(img.d, index(X / img.scale, Y / img.scale));
            if (img.At(X, Y) != want) {
                ADD_FAILURE() << what << " at " << X << "," << Y << ": " << std::hex << img.At(X, Y)
                              << " not " << want;
                bad++;
            }
        }
    }
}

bool InPicture(int x, int y) { return x >= 32 && x < 288 && y >= 24 && y < 216; }

// A bare 48K with all memory NOPs, interrupts off and no balance carried.
void FreshMachine() {
    BareZ80();
    Set_z80times_per_line(35);
    memory_map.screen48 = memory_map.ram_4000_bfff + 0x4000;
    memory_map.attrib48 = memory_map.ram_4000_bfff + 0x5800;
    SetFrameBalance(0);
    SetBorderColour(7);
}

class Render : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshMachine();
        SetFlashPhase(0);
        SetSmoothing(0);
        SetScanLines(0);
        uint8_t cells[16];
        for (int i = 0; i < 16; i++)
            cells[i] = Cell8(i);
        ASSERT_EQ(FillPalettes(8, cells), 0);
    }
    void TearDown() override {
        AttachImage(nullptr);
        SetScreenSize(1);
        SetImageDepth(24);
        SetSmoothing(0);
        SetScanLines(0);
    }
};

TEST_F(Render, PaletteTablesFollowTheChannelLevels) {
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(XColors32[i], Pixel(24, i)) << i;
        EXPECT_EQ(XColors16[i], Pixel(16, i)) << i;
        EXPECT_EQ(XColors15[i], Pixel(15, i)) << i;
        EXPECT_EQ(CurrentImage().colors[i], Cell8(i)) << i;
        // Filter palettes: every channel at 0x26 / 0x33 (depth 24), 5,9,5 / 6,12,6 (depth 16).
        const bool bright = i & 8;
        const uint32_t b = i & 1, r = (i >> 1) & 1, g = (i >> 2) & 1;
        uint32_t l = bright ? 0x33 : 0x26;
        EXPECT_EQ(XColors32i[i], r * l << 16 | g * l << 8 | b * l) << i;
        EXPECT_EQ(XColors16i[i],
                  r * (bright ? 6 : 5) << 11 | g * (bright ? 12 : 9) << 5 | b * (bright ? 6 : 5))
            << i;
        // Pair tables: the same pixel twice.
        EXPECT_EQ(XColors16_2[i], uint32_t(XColors16[i]) << 16 | XColors16[i]) << i;
        EXPECT_EQ(XColors15_2[i], uint32_t(XColors15[i]) << 16 | XColors15[i]) << i;
        EXPECT_EQ(XColors32_2[2 * i], XColors32[i]) << i;
        EXPECT_EQ(XColors32_2[2 * i + 1], XColors32[i]) << i;
        EXPECT_EQ(CurrentImage().XColors8_2[i], Cell8(i) * 0x101) << i;
    }
    for (int d : {15, 16, 24})
        EXPECT_EQ(FillPalettes(d, nullptr), 0) << d;
    for (int d : {1, 4, 12, 32})
        EXPECT_EQ(FillPalettes(d, nullptr), -1) << d;
}

// A still screen with every attribute value, drawn by each variant at each
// depth; FLASH cells swap ink and paper only above flash phase 15.
TEST_F(Render, StillScreenInEveryVariant) {
    struct Case {
        int depth, size, scan, filter, flash;
    } cases[] = {
        {24, 1, 0, 0, 15}, {24, 1, 0, 0, 16}, {16, 1, 0, 0, 16}, {15, 1, 0, 0, 0},  {8, 1, 0, 0, 32},
        {24, 2, 0, 0, 15}, {24, 2, 1, 0, 16}, {16, 2, 0, 0, 0},  {16, 2, 1, 0, 20}, {15, 2, 0, 1, 16},
        {15, 2, 1, 0, 16}, {8, 2, 0, 1, 0},   {8, 2, 1, 0, 16}, // the filter does nothing at depths 8 and 15
    };
    for (int i = 0; i < 6144; i++)
        memory_map.screen48[i] = uint8_t(i * 37 + (i >> 8));
    for (int i = 0; i < 768; i++)
        memory_map.attrib48[i] = uint8_t(i + i / 256 * 85);
    RamBank(0)[0] = 0x76; // HALT with interrupts off: nothing changes
    SetBorderColour(3);
    for (int pass = 0; pass < 2 * int(sizeof cases / sizeof cases[0]); pass++) {
        const Case &c = cases[pass / 2];
        BeamUseWideVectors(pass % 2 == 0); // both drawing widths the processor has
        std::string what = "depth " + std::to_string(c.depth) + " size " + std::to_string(c.size) + " scan " +
                           std::to_string(c.scan) + " filter " + std::to_string(c.filter) + " flash " +
                           std::to_string(c.flash) + (pass % 2 ? " narrow" : "");
        pz80.PC = 0;
        pz80.halted = 0;
        Image img(c.depth, c.size);
        img.Attach();
        SetScanLines(c.scan);
        SetSmoothing(c.filter);
        SetFlashPhase(c.flash);
        ASSERT_TRUE(RenderCurrentFrame()) << what;
        EXPECT_EQ(FlashPhase(), c.flash) << what;
        ExpectImage(
            img, [](int x, int y) { return InPicture(x, y) ? PictureIndex(x - 32, y - 24) : 3; }, what);
    }
}

// Two border writes 24 T-states apart: a stripe of 24 pairs.
TEST_F(Render, BorderStripeFollowsTheBeam) {
    const long first = StartFor(10, 40), second = first + 24;
    TimedCode code;
    code.Out(first, 2);
    code.Out(second, 5);
    code.Halt();
    struct Case {
        int size, scan;
    } cases[] = {{1, 0}, {2, 0}, {2, 1}};
    for (const Case &c : cases) {
        pz80.PC = 0;
        pz80.halted = 0;
        SetBorderColour(7);
        SetFrameBalance(0); // the stripe's place assumes no balance carried in
        SetScanLines(c.scan);
        Image img(24, c.size);
        img.Attach();
        ASSERT_TRUE(RenderCurrentFrame());
        std::string what = "size " + std::to_string(c.size) + " scan " + std::to_string(c.scan);
        ExpectImage(
            img,
            [&](int x, int y) {
                if (InPicture(x, y)) return 0;
                long t = PairTime(y, x / 2);
                return t >= second + 4 ? 5 : t >= first + 4 ? 2 : 7;
            },
            what);
        int red = 0;
        for (int X = 0; X < img.Width(); X++)
            red += img.At(X, 10 * c.size) == Pixel(24, 2);
        EXPECT_EQ(red, 48 * c.size) << what;
        EXPECT_EQ(img.At(80 * c.size, 10 * c.size), Pixel(24, 2)) << what; // pair 40 begins at pixel 80
        EXPECT_EQ(img.At(80 * c.size - 1, 10 * c.size), Pixel(24, 7)) << what;
    }
}

// The attribute is latched before the cell's first T-state: a write inside
// the cell shows from the next line; one in the step before it, at once.
TEST_F(Render, AttributeLatchedAtTheCellStart) {
    const int y = 8, c = 5; // first pixel row of character row 1
    struct Case {
        int step; // the cell's T-state whose catch-up runs the write; 0 = the one before
        bool this_line;
    } cases[] = {{0, true}, {1, false}, {2, false}, {4, false}};
    for (const Case &k : cases) {
        FreshMachine();
        const uint16_t attr = uint16_t(0x5800 + (y / 8) * 32 + c);
        memory_map.ram_4000_bfff[attr] = 0x38; // black ink on white
        memory_map.ram_4000_bfff[attr - 1] = 0x38;
        memory_map.ram_4000_bfff[0x4000 + BitmapOffset(y) + c] = 0xF0;
        memory_map.ram_4000_bfff[0x4000 + BitmapOffset(y + 1) + c] = 0xF0;
        TimedCode code;
        code.Poke(StartFor(24 + y, 16 + 4 * c + k.step - 1), attr, 0x51); // bright blue ink on red
        code.Halt();
        Image img(24, 1);
        img.Attach();
        ASSERT_TRUE(RenderCurrentFrame());
        for (int row : {y, y + 1}) {
            bool now = row == y + 1 || k.this_line;
            for (int x = 0; x < 8; x++) {
                int ink = now ? 9 : 0, paper = now ? 10 : 7;
                EXPECT_EQ(img.At(32 + 8 * c + x, 24 + row), Pixel(24, x < 4 ? ink : paper))
                    << "step " << k.step << " row " << row << " x " << x;
                EXPECT_EQ(img.At(32 + 8 * (c - 1) + x, 24 + row), Pixel(24, 7)) << "previous cell";
            }
        }
    }
}

// The bitmap byte is read again for every pair: a write between two pairs
// changes the rest of the cell.
TEST_F(Render, BitmapReadForEveryPair) {
    const int y = 100, c = 17;
    struct Case {
        int step; // as above; 5 = the next cell's first T-state
        int ink_pixels;
    } cases[] = {{0, 8}, {1, 8}, {2, 6}, {3, 4}, {4, 2}, {5, 0}};
    for (const Case &k : cases) {
        FreshMachine();
        for (int i = 0; i < 768; i++)
            memory_map.ram_4000_bfff[0x5800 + i] = 0x0E; // yellow ink on blue
        const uint16_t at = uint16_t(0x4000 + BitmapOffset(y) + c);
        TimedCode code;
        code.Poke(StartFor(24 + y, 16 + 4 * c + k.step - 1), at, 0xFF);
        code.Halt();
        Image img(16, 1);
        img.Attach();
        ASSERT_TRUE(RenderCurrentFrame());
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(img.At(32 + 8 * c + x, 24 + y), Pixel(16, x >= 8 - k.ink_pixels ? 6 : 1))
                << "step " << k.step << " x " << x;
        EXPECT_EQ(img.At(32 + 8 * c, 25 + y), Pixel(16, 1)) << "the next line has its own byte";
    }
}

// The idle bus: 0xFF above the picture, the latched attribute while and
// after it is drawn.
TEST_F(Render, IdleBusValueThroughTheFrame) {
    for (int i = 0; i < 768; i++)
        memory_map.ram_4000_bfff[0x5800 + i] = uint8_t(i * 7 + 3);
    auto attr = [](int y, int c) { return memory_map.ram_4000_bfff[0x5800 + (y / 8) * 32 + c]; };
    struct Case {
        long start;
        uint8_t want;
        const char *why;
    } cases[] = {
        {StartFor(5, 100), 0xFF, "top border"},
        {StartFor(24 + 40, 16 + 4 * 9 + 1), attr(40, 9), "inside a cell"},
        {StartFor(24 + 41, 3), attr(40, 31), "left border: the last cell of the line above"},
        {StartFor(24 + 191, 150), attr(191, 31), "right border of the last line"},
        {StartFor(230, 60), attr(191, 31), "bottom border"},
    };
    TimedCode code;
    uint16_t store = 0x9000;
    for (const Case &c : cases)
        code.In(c.start, store++);
    code.Halt();
    SetIdleBus(0x5A);
    Image img(24, 2);
    img.Attach();
    ASSERT_TRUE(RenderCurrentFrame());
    store = 0x9000;
    for (const Case &c : cases)
        EXPECT_EQ(memory_map.ram_4000_bfff[store++], c.want) << c.why;
    EXPECT_EQ(IdleBus(), attr(191, 31));
}

// A drawn frame runs the same instructions as an undrawn one, including the
// extra instruction before the interrupt when a positive balance is carried.
TEST_F(Render, CarriedBalanceAndTheWholeFrame) {
    struct Case {
        int balance;
        uint16_t pushed; // return address of the accepted interrupt
    } cases[] = {{2, 0x0001}, {3, 0x0001}, {0, 0x0000}, {-4, 0x0000}};
    auto prepare = [](int balance) {
        FreshMachine();
        // NOPs to the handler at 0x38, which jumps to a mix of instructions
        // of 4, 7, 6 and 11 T-states, so that stretches end mid-instruction.
        const uint8_t jump[] = {0xC3, 0x40, 0x00}; // JP 0x0040
        memcpy(RamBank(0) + 0x38, jump, sizeof jump);
        for (int a = 0x40; a + 5 <= 0x4000; a += 5) {
            const uint8_t mix[] = {0x00, 0x06, 0x07, 0x23, 0x34}; // NOP; LD B,7; INC HL; INC (HL)
            memcpy(RamBank(0) + a, mix, sizeof mix);
        }
        pz80.SP = 0x8000;
        pz80.HL.w = 0x9000;
        pz80.IFF1 = 1;
        pz80.IM = 1;
        SetFrameBalance(balance);
    };
    for (const Case &c : cases) {
        prepare(c.balance);
        int t0 = SoundClock();
        RunTStates(frame_clock.t_frame, 1);
        const Z80Registers undrawn = pz80;
        const int undrawn_balance = FrameBalance(), undrawn_t = SoundClock() - t0;

        prepare(c.balance);
        Image img(24, 1);
        img.Attach();
        t0 = SoundClock();
        ASSERT_TRUE(RenderCurrentFrame());
        EXPECT_EQ(pz80.PC, undrawn.PC) << c.balance;
        EXPECT_EQ(pz80.HL.w, undrawn.HL.w) << c.balance;
        EXPECT_EQ(FrameBalance(), undrawn_balance) << c.balance;
        EXPECT_EQ(SoundClock() - t0, undrawn_t) << c.balance;
        EXPECT_EQ(SoundClock() - t0, 69888 + c.balance - FrameBalance()) << c.balance;
        EXPECT_LE(FrameBalance(), 3);
        EXPECT_GT(pz80.HL.w, 0x9000 + 1000) << "the mix ran";
        EXPECT_EQ(memory_map.ram_4000_bfff[0x7FFE] | memory_map.ram_4000_bfff[0x7FFF] << 8, c.pushed) << c.balance;
    }
}

TEST_F(Render, NoImageAttachedRunsNothing) {
    for (int d : {8, 15, 16, 24}) {
        SetImageDepth(d);
        for (int s : {1, 2}) {
            SetScreenSize(s);
            pz80.PC = 0;
            EXPECT_FALSE(RenderCurrentFrame()) << d << " " << s;
            EXPECT_EQ(pz80.PC, 0) << d << " " << s;
        }
    }
    // The frame loop then runs the frame undrawn.
    SetFrameDrawing(true);
    SetDrawEvery(1);
    timerfunc();
    SetFrameDrawing(false);
    EXPECT_EQ(pz80.PC, 69888 / 4);
}

// One bright white pixel on black through the filter: a 2x2 block of 0x333333.
TEST_F(Render, SmoothingFilterOfOneBrightPixel) {
    const int x = 100, y = 50; // picture pixel
    memory_map.ram_4000_bfff[0x5800 + (y / 8) * 32 + x / 8] = 0x47;
    memory_map.ram_4000_bfff[0x4000 + BitmapOffset(y) + x / 8] = uint8_t(0x80 >> (x % 8));
    RamBank(0)[0] = 0x76;
    SetBorderColour(0);
    struct Spot {
        int dx, dy, fifths; // relative to the block's top-left image pixel
    };
    struct Case {
        int depth, scan;
        std::vector<Spot> lit;
    } cases[] = {
        {24,
         0,
         {{0, 0, 3},
          {1, 0, 3},
          {0, 1, 3},
          {1, 1, 3},
          {-1, 0, 1},
          {-1, 1, 1},
          {2, 0, 1},
          {2, 1, 1},
          {0, -1, 1},
          {1, -1, 1},
          {0, 2, 1},
          {1, 2, 1}}},
        {16,
         0,
         {{0, 0, 3},
          {1, 0, 3},
          {0, 1, 3},
          {1, 1, 3},
          {-1, 0, 1},
          {-1, 1, 1},
          {2, 0, 1},
          {2, 1, 1},
          {0, -1, 1},
          {1, -1, 1},
          {0, 2, 1},
          {1, 2, 1}}},
        // Scan lines: the second row is black in the work image.
        {24, 1, {{0, 0, 2}, {1, 0, 2}, {-1, 0, 1}, {2, 0, 1}, {0, -1, 1}, {1, -1, 1}, {0, 1, 1}, {1, 1, 1}}},
    };
    for (const Case &c : cases) {
        pz80.PC = 0;
        pz80.halted = 0;
        memset(FilterImage16(), 0, kWorkImagePixels * sizeof(uint16_t));
        memset(FilterImage32(), 0, kWorkImagePixels * sizeof(uint32_t));
        SetScanLines(c.scan);
        SetSmoothing(1);
        Image img(c.depth, 2);
        img.Attach();
        ASSERT_TRUE(RenderCurrentFrame());
        const uint32_t fifth = c.depth == 24 ? 0x333333 : 0x3186;
        const int X = 2 * (32 + x), Y = 2 * (24 + y);
        std::vector<uint32_t> want(size_t(640 * 480), 0);
        for (const Spot &s : c.lit)
            want[size_t((Y + s.dy) * 640 + X + s.dx)] = s.fifths * fifth;
        for (int k = 0; k < 640 * 480; k++)
            if (img.At(k % 640, k / 640) != want[size_t(k)]) {
                ADD_FAILURE() << "depth " << c.depth << " scan " << c.scan << " pixel " << k % 640 - X << ","
                              << k / 640 - Y << " from the block: " << std::hex << img.At(k % 640, k / 640);
                break;
            }
    }
}

// The attached image keeps the lines a frame would draw as they stand:
// after every kind of change the kept image is the picture of memory as it
// stands, and a frame that changed nothing the beam reads draws nothing.
TEST_F(Render, KeptLinesFollowEveryChange) {
    for (int i = 0; i < 6144; i++)
        memory_map.screen48[i] = uint8_t(i * 37 + (i >> 8));
    for (int i = 0; i < 768; i++)
        memory_map.attrib48[i] = uint8_t((i * 5) & 0x7F); // no FLASH cells yet
    uint8_t *bank7 = RamBank(7);
    for (int i = 0; i < 6912; i++)
        bank7[i] = uint8_t(i * 11 + 3) & (i >= 6144 ? 0x7F : 0xFF);
    uint8_t *const screen = memory_map.screen48, *const attrs = memory_map.attrib48;
    struct Step {
        const char *what;
        std::function<void()> change;
        bool changes; // the frame draws something
    };
    const std::vector<Step> steps = {
        {"first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"a bitmap byte", [&] { screen[0x0A21] ^= 0x5A; }, true},
        {"an attribute", [&] { attrs[300] ^= 0x41; }, true},
        {"the border", [] { SetBorderColour(5); }, true},
        {"the flash phase, no FLASH cell", [] { SetFlashPhase(20); }, false},
        {"a FLASH cell", [&] { attrs[767] |= 0x80; }, true},
        {"the flash phase swaps it back", [] { SetFlashPhase(3); }, true},
        {"the flash phase, no swap", [] { SetFlashPhase(9); }, false},
        {"the image written by another",
         [] {
             const int d = CurrentImage().depth, bpp = d == 8 ? 1 : d == 24 ? 4 : 2;
             memset(CurrentImage().vs8, 0xA5, size_t(320 * 240 * ScreenSize() * ScreenSize() * bpp));
             ImageWritten();
         },
         true},
        {"the other bank shown",
         [&] {
             memory_map.screen48 = bank7;
             memory_map.attrib48 = bank7 + 6144;
         },
         true},
        {"bank 5 shown again",
         [&] {
             memory_map.screen48 = screen;
             memory_map.attrib48 = attrs;
         },
         true},
    };
    struct Case {
        int depth, size, scan;
        bool wide;
    } cases[] = {{24, 1, 0, true}, {24, 1, 0, false}, {8, 1, 0, true}, {16, 2, 0, true}, {24, 2, 1, false}};
    RamBank(0)[0] = 0x76; // HALT with interrupts off: nothing changes
    for (const Case &c : cases) {
        BeamUseWideVectors(c.wide);
        SetScanLines(c.scan);
        SetFlashPhase(0);
        SetBorderColour(3);
        Image img(c.depth, c.size);
        img.Attach();
        for (const Step &step : steps) {
            const std::string what = "depth " + std::to_string(c.depth) + " size " + std::to_string(c.size) +
                                     (c.wide ? "" : " narrow") + ", " + step.what;
            step.change();
            pz80.PC = 0;
            pz80.halted = 0;
            ASSERT_TRUE(RenderCurrentFrame()) << what;
            EXPECT_EQ(BeamFrameChanged(), step.changes) << what;
            EXPECT_EQ(IdleBus(), memory_map.attrib48[767]) << what << ": the last cell latched";
            const int border = BorderColour();
            ExpectImage(
                img, [border](int x, int y) { return InPicture(x, y) ? PictureIndex(x - 32, y - 24) : border; },
                what);
        }
        attrs[767] &= 0x7F;
    }
    BeamUseWideVectors(true);
}

// A line the last frame drew in parts (the border changed and changed back
// within it) is drawn whole again by a frame that changes nothing.
TEST_F(Render, LinesDrawnInPartsAreDrawnWholeNextFrame) {
    TimedCode code;
    code.Out(StartFor(100, 150), 7); // from the right border of line 100
    code.Out(StartFor(101, 5), 2);   // to the left border of line 101
    code.Halt();
    RamBank(0)[0x3000] = 0x76;
    SetBorderColour(2);
    Image img(24, 1);
    img.Attach();
    auto again = [](uint16_t pc) {
        pz80.PC = pc;
        pz80.halted = 0;
        SetFrameBalance(0);
        return RenderCurrentFrame();
    };
    ASSERT_TRUE(again(0x3000)); // a HALT: every line whole
    ASSERT_TRUE(again(0));
    EXPECT_EQ(img.At(2 * 149, 100), Pixel(24, 2));
    EXPECT_EQ(img.At(2 * 152, 100), Pixel(24, 7)) << "the stripe";
    EXPECT_EQ(img.At(2 * 2, 101), Pixel(24, 7)) << "the stripe";
    EXPECT_EQ(img.At(2 * 7, 101), Pixel(24, 2));
    ASSERT_TRUE(again(pz80.PC)); // the HALT again: no OUT this frame
    EXPECT_TRUE(BeamFrameChanged());
    ExpectImage(
        img, [](int x, int y) { return InPicture(x, y) ? PictureIndex(x - 32, y - 24) : 2; }, "the frame after");
}

// With the smoothing filter an unchanged frame leaves the filtered image as
// it stands; a changed one gives what drawing it whole gives.
TEST_F(Render, KeptLinesThroughTheSmoothingFilter) {
    for (int i = 0; i < 6912; i++)
        memory_map.screen48[i] = uint8_t(i * 29 + 7) & (i >= 6144 ? 0x7F : 0xFF);
    RamBank(0)[0] = 0x76;
    SetSmoothing(1);
    for (int depth : {16, 24}) {
        Image img(depth, 2);
        img.Attach();
        auto frame = [&] {
            pz80.PC = 0;
            pz80.halted = 0;
            EXPECT_TRUE(RenderCurrentFrame());
            return img.bytes;
        };
        const std::vector<uint8_t> first = frame();
        EXPECT_TRUE(frame() == first) << depth;
        EXPECT_FALSE(BeamFrameChanged()) << depth;
        memory_map.attrib48[400] ^= 0x3F;
        const std::vector<uint8_t> kept = frame();
        EXPECT_TRUE(BeamFrameChanged()) << depth;
        EXPECT_FALSE(kept == first) << depth;
        ImageWritten();
        EXPECT_TRUE(frame() == kept) << depth << ": the change drawn whole";
        memory_map.attrib48[400] ^= 0x3F;
    }
}

// Every pixel is the sum of itself and its four neighbours in the row-major
// order; the first and last 1282 are five times their own value.
TEST_F(Render, SmoothingSumsFiveNeighbours) {
    uint32_t *work32 = FilterImage32();
    uint16_t *work16 = FilterImage16();
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int k = 0; k < 640 * 480; k++) {
        work32[k] = (next() >> 16) % 3 == 0 ? 0 : XColors32i[(next() >> 16) & 15];
        work16[k] = uint16_t((next() >> 16) % 3 == 0 ? 0 : XColors16i[(next() >> 16) & 15]);
    }
    std::vector<uint32_t> out32(size_t(640 * 480), 0xDEADBEEF);
    std::vector<uint16_t> out16(size_t(640 * 480), 0xBEEF);
    SmoothFrame32(out32.data(), work32);
    SmoothFrame16(out16.data(), work16);
    for (int k = 0; k < 640 * 480; k++) {
        bool edge = k < 1282 || k >= 305918;
        uint32_t s32 = edge ? 5 * work32[k]
                            : work32[k] + work32[k - 1] + work32[k + 1] + work32[k - 640] + work32[k + 640];
        uint32_t s16 = edge ? 5 * work16[k]
                            : work16[k] + work16[k - 1] + work16[k + 1] + work16[k - 640] + work16[k + 640];
        ASSERT_EQ(out32[size_t(k)], s32) << k;
        ASSERT_EQ(out16[size_t(k)], s16) << k;
    }
}

} // namespace
