// The incremental drawing against the frame renderer: what the Xlib mode
// paints, write by write, must end as the picture the renderer draws from
// the same memory; and the requests it makes are only the changed pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "display/palette.h"
#include "display/render.h"
#include "display/xlib_draw.h"
#include "support/test_support.h"

namespace {

// A sink that paints colour indexes into a window-sized image and counts.
struct Canvas {
    int scale = 1;
    std::vector<int> pixel;
    int point_batches = 0, points = 0, rect_batches = 0;
    std::vector<std::pair<int, XlibPoint>> drawn; // colour and point, in order
    void Clear(int s) {
        scale = s;
        pixel.assign(size_t(320 * 240 * s * s), -1);
        point_batches = points = rect_batches = 0;
        drawn.clear();
    }
    int At(int x, int y) const { return pixel[size_t(y * 320 * scale + x)]; }
};
Canvas canvas;

void SinkPoints(int colour, const XlibPoint *p, int n) {
    canvas.point_batches++;
    canvas.points += n;
    for (int i = 0; i < n; i++) {
        ASSERT_GE(p[i].x, 0);
        ASSERT_LT(p[i].x, 320 * canvas.scale);
        ASSERT_GE(p[i].y, 0);
        ASSERT_LT(p[i].y, 240 * canvas.scale);
        canvas.pixel[size_t(p[i].y * 320 * canvas.scale + p[i].x)] = colour;
        canvas.drawn.push_back({colour, p[i]});
    }
}
void SinkRects(int colour, const XlibRect *r, int n) {
    canvas.rect_batches++;
    for (int i = 0; i < n; i++)
        for (int y = r[i].y; y < r[i].y + r[i].height; y++)
            for (int x = r[i].x; x < r[i].x + r[i].width; x++)
                canvas.pixel[size_t(y * 320 * canvas.scale + x)] = colour;
}
const XlibSink kSink = {SinkPoints, SinkRects};

class XlibDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        BareZ80();
        RAM0[0] = 0x76; // HALT: the renderer's processor changes nothing
        Set_z80times_per_line(35);
        scan = smoothing = 0;
        screen48 = ram_4000_bfff + 0x4000;
        attrib48 = ram_4000_bfff + 0x5800;
        FillXLib_Help_Array();
        SetXlibSink(&kSink);
        XlibBorderReset();
        flashcounter = 0;
        border = 7;
        Use(1);
    }
    void TearDown() override {
        SetXlibSink(nullptr);
        screen_size = 1;
    }
    void Use(int scale) {
        screen_size = scale;
        canvas.Clear(scale);
    }
    // The renderer's picture of memory as it stands, as colour indexes.
    std::vector<int> Rendered() {
        const int n = 320 * 240 * screen_size * screen_size;
        std::vector<uint32_t> image(static_cast<size_t>(n));
        Z80NTtodo = 0;
        if (screen_size == 2)
            ScreenNT_Double32(image.data(), XColors32.data());
        else
            ScreenNT_Single32(image.data(), XColors32.data(), XColors32_2);
        std::vector<int> out(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            out[size_t(i)] = -2;
            for (int c = 0; c < 16; c++)
                if (XColors32[size_t(c)] == image[size_t(i)]) {
                    out[size_t(i)] = c;
                    break;
                }
        }
        return out;
    }
    // Black is colours 0 and 8 alike: compare by pixel value.
    static void ExpectSamePicture(const std::vector<int> &rendered, const char *when) {
        int wrong = 0, first = -1;
        for (size_t i = 0; i < rendered.size(); i++) {
            int painted = canvas.pixel[i];
            bool same = painted >= 0 && XColors32[size_t(painted)] == XColors32[size_t(rendered[i])];
            if (!same && wrong++ == 0) first = int(i);
        }
        EXPECT_EQ(wrong, 0) << when << ": first wrong pixel " << first % (320 * canvas.scale) << ","
                            << first / (320 * canvas.scale);
    }
    // A write through the screen hook's path: store first, then draw.
    static void Write(int offset, uint8_t value) {
        uint8_t old = ram_4000_bfff[0x4000 + offset];
        ram_4000_bfff[0x4000 + offset] = value;
        if (offset < 6144)
            XlibDrawByte(offset, old, value, kInkAndPaper);
        else
            XlibDrawCell(offset - 6144, old, value);
    }
};

TEST_F(XlibDraw, TablesFollowTheScreenAddressRule) {
    struct Case {
        int offset, x, y, attr;
    } cases[] = {
        {0x0000, 32, 24, 0},     // first byte: top left of the picture
        {0x0001, 40, 24, 1},     // next column
        {0x0100, 32, 25, 0},     // pixel row 1 is 256 bytes on
        {0x0020, 32, 32, 32},    // character row 1
        {0x0800, 32, 88, 256},   // second third of the screen: pixel row 64
        {0x17FF, 280, 215, 767}, // last byte: row 191, column 31
    };
    for (const Case &c : cases) {
        const ScreenByteSpot &s = XlibScreenSpots()[c.offset];
        EXPECT_EQ(s.x, c.x) << c.offset;
        EXPECT_EQ(s.y, c.y) << c.offset;
        EXPECT_EQ(s.attr, c.attr) << c.offset;
    }
    for (int cell = 0; cell < 768; cell++)
        for (int i = 0; i < 8; i++) {
            ASSERT_EQ(XlibScreenSpots()[XlibCellBytes(cell)[i]].attr, cell);
            if (i) {
                ASSERT_LT(XlibCellBytes(cell)[i - 1], XlibCellBytes(cell)[i]);
            }
        }
}

TEST_F(XlibDraw, TheTableCheckFindsCellsWithTooManyOrTooFewBytes) {
    static ScreenByteSpot spots[6144];
    static uint16_t cells[768][8];
    memcpy(spots, XlibScreenSpots(), sizeof spots);
    EXPECT_EQ(XlibCollectCells(spots, cells), 0);
    spots[6143].attr = 0; // cell 0 gets a ninth byte
    EXPECT_EQ(XlibCollectCells(spots, cells), 1);
    spots[6143].attr = 768; // no cell gets it: cell 767 has seven
    EXPECT_EQ(XlibCollectCells(spots, cells), 2);
}

TEST_F(XlibDraw, AByteDrawsOnlyItsChangedPixelsInItsCellsColours) {
    struct Case {
        uint8_t attr;
        int flash;
        uint8_t old_byte, new_byte;
        int which, scale;
        int ink_points, ink, paper_points, paper; // colour -1: no batch of that kind
        const char *why;
    } cases[] = {
        {0x38, 0, 0x00, 0xFF, kInkAndPaper, 1, 8, 0, 0, -1, "black ink on white: 8 ink points, no paper"},
        {0x38, 0, 0xFF, 0xFF, kInkAndPaper, 1, 0, -1, 0, -1, "same value: nothing"},
        {0x38, 0, 0x0F, 0xF0, kInkAndPaper, 1, 4, 0, 4, 7, "complement of a half: all eight redrawn"},
        {0x78, 0, 0x00, 0x81, kInkAndPaper, 1, 2, 8, 0, -1, "BRIGHT: colours 8-15"},
        {0x8A, 15, 0x00, 0x01, kInkAndPaper, 1, 1, 2, 0, -1, "FLASH at 15: ink as ink"},
        {0x8A, 16, 0x00, 0x01, kInkAndPaper, 1, 1, 1, 0, -1, "FLASH at 16: ink and paper exchanged"},
        {0x38, 0, 0x0F, 0xF0, kInkOnly, 1, 4, 0, 0, -1, "ink only"},
        {0x38, 0, 0x0F, 0xF0, kPaperOnly, 1, 0, -1, 4, 7, "paper only"},
        {0x38, 0, 0x00, 0x80, kInkAndPaper, 2, 4, 0, 0, -1, "double size: a 2x2 block"},
    };
    for (const Case &c : cases) {
        Use(c.scale);
        ram_4000_bfff[0x5800 + 33] = c.attr;
        flashcounter = c.flash;
        XlibDrawByte(0x0121, c.old_byte, c.new_byte, c.which); // row 9, column 1: cell 33
        int ink_points = 0, paper_points = 0, ink = -1, paper = -1;
        for (auto &[colour, p] : canvas.drawn) {
            int x = p.x / c.scale - 40, y = p.y / c.scale - 33;
            ASSERT_EQ(y, 0) << c.why;
            ASSERT_TRUE(x >= 0 && x < 8) << c.why;
            bool on = c.new_byte >> (7 - x) & 1;
            (on ? ink_points : paper_points)++;
            (on ? ink : paper) = colour;
        }
        EXPECT_EQ(ink_points, c.ink_points) << c.why;
        EXPECT_EQ(paper_points, c.paper_points) << c.why;
        EXPECT_EQ(ink, c.ink) << c.why;
        EXPECT_EQ(paper, c.paper) << c.why;
        EXPECT_LE(canvas.point_batches, 2) << c.why << ": one batch a colour";
    }
    // The 2x2 block of the double-size case sits at twice the place.
    ASSERT_EQ(canvas.drawn.size(), 4u);
    EXPECT_EQ(canvas.drawn[0].second.x, 80);
    EXPECT_EQ(canvas.drawn[0].second.y, 66);
    EXPECT_EQ(canvas.drawn[3].second.x, 81);
    EXPECT_EQ(canvas.drawn[3].second.y, 67);
}

TEST_F(XlibDraw, AnAttributeChangeRedrawsItsCellOnly) {
    struct Case {
        uint8_t old_attr, new_attr;
        int flash, points;
        const char *why;
    } cases[] = {
        {0x38, 0x38, 0, 0, "same attribute: nothing"},
        {0x38, 0x17, 0, 64, "a new colour pair: the whole cell"},
        {0x38, 0x00, 0, 24, "to zero: only the paper pixels (bytes 0xFF twice, 0xF0 six times)"},
        {0x07, 0x00, 0, 40, "to zero: only the ink pixels"},
        {0x47, 0x00, 0, 64, "BRIGHT changes: the whole cell"},
        {0x87, 0x00, 16, 64, "FLASH shown exchanged goes: the whole cell"},
    };
    for (int i = 0; i < 8; i++)
        ram_4000_bfff[0x4000 + XlibCellBytes(40)[i]] = i < 2 ? 0xFF : 0xF0;
    for (const Case &c : cases) {
        canvas.Clear(1);
        flashcounter = c.flash;
        ram_4000_bfff[0x5800 + 40] = c.new_attr;
        XlibDrawCell(40, c.old_attr, c.new_attr);
        EXPECT_EQ(canvas.points, c.points) << c.why;
        for (auto &[colour, p] : canvas.drawn) {
            ASSERT_EQ((p.x - 32) / 8, 8) << c.why; // cell 40: character row 1, column 8
            ASSERT_EQ((p.y - 24) / 8, 1) << c.why;
        }
    }
}

TEST_F(XlibDraw, RepaintsAndWriteByWriteDrawingMatchTheRenderer) {
    std::mt19937 random(7);
    for (int scale : {1, 2}) {
        for (int flash : {3, 20}) {
            for (int i = 0; i < 6912; i++)
                ram_4000_bfff[0x4000 + i] = uint8_t(random());
            border = uint8_t(random() & 7);
            flashcounter = flash;
            Use(scale);
            XlibDrawAll(0);
            ExpectSamePicture(Rendered(), "full repaint");
            // Writes of every kind, many of them zero attributes and repeats,
            // drawn as they come and then gathered over a frame, where the
            // same bytes are drawn again in other colours before the flush.
            for (bool frame : {false, true}) {
                XlibBatch(frame);
                for (int n = 0; n < 4000; n++) {
                    int offset = int(random() % 6912);
                    if (frame) { // a few cells: their bytes and their attributes
                        int cell = int(random() % 8) * 37, k = int(random() % 9);
                        offset = k == 8 ? 6144 + cell : XlibCellBytes(cell)[k];
                    }
                    uint8_t value = (random() & 3)   ? uint8_t(random())
                                    : (random() & 1) ? 0
                                                     : ram_4000_bfff[0x4000 + offset];
                    Write(offset, value);
                }
                XlibBatch(false);
                ExpectSamePicture(Rendered(), frame ? "after a frame of writes" : "after writes");
            }
            // The other flash phase: only the FLASH cells are redrawn.
            flashcounter = flash < 16 ? 16 : 1;
            int before = canvas.points;
            XlibDrawFlashed();
            int flashing = 0;
            for (int c = 0; c < 768; c++)
                flashing += ram_4000_bfff[0x5800 + c] >> 7;
            EXPECT_EQ(canvas.points - before, flashing * 64 * scale * scale);
            ExpectSamePicture(Rendered(), "after the flash phase changed");
        }
    }
}

TEST_F(XlibDraw, TheBorderIsFilledAtMostEvery50msAndTheLastRequestIsNotLost) {
    struct Step {
        bool frame_end; // false: a border write
        int64_t ms;
        uint8_t colour;
        int fills; // fills so far
        int shown; // colour in the border after the step
    } steps[] = {
        {false, 1000, 1, 1, 1}, // the first request draws
        {false, 1020, 2, 1, 1}, // 20 ms later: dropped for now
        {true, 1040, 2, 1, 1},  // frame end within the limit: still waiting
        {true, 1050, 2, 2, 2},  // the limit has passed: the last request is drawn
        {true, 1070, 2, 2, 2},  // nothing pending: nothing drawn
        {false, 1999, 3, 3, 3}, // whole times are compared, so the second's wrap
        {false, 2001, 4, 3, 3}, // does not let this one through
        {false, 2048, 5, 3, 3}, // 49 ms after the last fill
        {false, 2060, 6, 4, 6}, // a later write draws its own colour
    };
    int step = 0;
    for (const Step &s : steps) {
        border = s.colour;
        if (s.frame_end)
            XlibBorderAtFrameEnd(s.ms);
        else
            XlibBorderRequest(s.ms);
        EXPECT_EQ(canvas.rect_batches, s.fills) << "step " << step;
        EXPECT_EQ(canvas.At(0, 0), s.shown) << "step " << step;
        EXPECT_EQ(canvas.At(319, 239), s.shown) << "step " << step;
        step++;
    }
    // The four rectangles cover the border and nothing of the picture.
    EXPECT_EQ(canvas.At(31, 100), 6);
    EXPECT_EQ(canvas.At(288, 100), 6);
    EXPECT_EQ(canvas.At(32, 24), -1);
    EXPECT_EQ(canvas.At(287, 215), -1);
    // A full repaint fills the border at once, whatever the limit.
    border = 2;
    XlibDrawAll(2061);
    EXPECT_EQ(canvas.At(0, 239), 2);
}

TEST_F(XlibDraw, DoubleSizeBorderCoversTheWholeFrame) {
    Use(2);
    border = 5;
    XlibBorderRequest(0);
    EXPECT_EQ(canvas.At(0, 0), 5);
    EXPECT_EQ(canvas.At(639, 479), 5);
    EXPECT_EQ(canvas.At(63, 240), 5);
    EXPECT_EQ(canvas.At(576, 240), 5);
    EXPECT_EQ(canvas.At(64, 48), -1);
    EXPECT_EQ(canvas.At(575, 431), -1);
}

} // namespace
