// The incremental drawing of the Xlib display mode, without X: which window
// pixels a write to the displayed screen changes and in which of the 16
// colours, which cells a FLASH phase or a full repaint redraws, and when the
// border may be filled again. What comes out are batches of points and
// rectangles in one colour each, handed to a sink; the X side's sink turns
// them into XDrawPoints and XFillRectangles, a test's sink records them.
// The points of a frame are gathered and sent together, one batch a colour,
// so that a program rewriting the whole screen costs a few requests a frame.
// Not done here: colour allocation, the X requests themselves.
// Ways in: FillXLib_Help_Array (once at start-up), SetXlibSink,
// XlibDrawByte/XlibDrawCell/XlibDrawAll/XlibDrawFlashed, XlibBorderRequest
// and XlibBorderAtFrameEnd (the border's rate limit).
#pragma once
#include <cstdint>

// Where each bitmap byte sits in the window (single size) and which
// attribute colours it.
struct ScreenByteSpot {
    uint8_t y;     // window row: the pixel row plus the 24-row top border (24-215)
    uint16_t x;    // window column of the byte's leftmost pixel (32-280)
    uint16_t attr; // attribute index 0-767
};
// The spot of each of the 6144 bitmap bytes (after FillXLib_Help_Array).
const ScreenByteSpot *XlibScreenSpots();
// For attribute cell 0-767 the offsets of its eight bitmap bytes, rising.
const uint16_t *XlibCellBytes(int cell);

// Builds both tables; an inconsistent table ends the process (fatal path).
void FillXLib_Help_Array();
// The check behind it: collects each cell's bytes from the spots into cells;
// 0 when every cell has eight, 1 when one has more, 2 when one has fewer.
int XlibCollectCells(const ScreenByteSpot *spots, uint16_t (*cells)[8]);

// Same layout as XPoint and XRectangle, so the X side passes them on as they are.
struct XlibPoint {
    short x, y;
};
struct XlibRect {
    short x, y;
    unsigned short width, height;
};

// The drawing primitives; colour is a Spectrum colour index 0-15.
struct XlibSink {
    void (*points)(int colour, const XlibPoint *points, int count);
    void (*rectangles)(int colour, const XlibRect *rects, int count);
};
// Null (the default) draws nothing: before the first expose, in tests.
void SetXlibSink(const XlibSink *sink);
// The pixels drawn since the last flush go to the sink, one batch a colour,
// each pixel once in the colour it was last drawn in. Called after every
// frame and after each drawing call made outside a frame.
void XlibFlush();
// On while a frame runs: its points wait for its end. Off flushes.
void XlibBatch(bool on);

// Which pixels of a byte Draw8Pix draws.
enum XlibWhich { kInkAndPaper = 0, kInkOnly = 1, kPaperOnly = 2 };

// The pixels of bitmap byte `offset` (0-6143) that differ between old and
// new, ink ones then paper ones, in the colours of its cell's attribute in
// attrib48 as `flashcounter` shows it; they go out at the next flush. In
// double size every pixel is the 2x2 block at twice its place.
void XlibDrawByte(int offset, uint8_t old_byte, uint8_t new_byte, int which);
// Cell `cell` (0-767) after its attribute changed from old to new.
void XlibDrawCell(int cell, uint8_t old_attr, uint8_t new_attr);
// The border (at once, whatever the rate limit) and every cell, flushed.
void XlibDrawAll(int64_t now_ms);
// Every cell whose attribute has FLASH set.
void XlibDrawFlashed();

// A border change at now_ms (a monotonic millisecond clock): drawn unless
// the last border drawing was less than 50 ms before; a dropped request is
// remembered and drawn by XlibBorderAtFrameEnd once the 50 ms have passed.
void XlibBorderRequest(int64_t now_ms);
// Called after every frame: draws a dropped request whose time has come.
void XlibBorderAtFrameEnd(int64_t now_ms);
// Forget the border's time stamp and any dropped request (tests, a new window).
void XlibBorderReset();
// Nothing waiting to be drawn, no sink, not batching (tests).
void XlibDrawReset();

constexpr int kBorderMinimumMs = 50;
