// The incremental drawing of the Xlib display mode, without X (see
// xlib_draw.h). Only changed pixels go out, batched per byte and colour.
#include "display/xlib_draw.h"

#include <cstdint>

#include "core/frame.h"
#include "core/memory.h"
#include "display/render.h"

ScreenByteSpot XLib_Help_Array_Screen[6144];
uint16_t XLib_Help_Array_Attrib[768][8];

namespace {

constexpr int kTop = 24, kLeft = 32; // border rows above and columns left of the picture

const XlibSink *sink = nullptr;

// The border's rate limit. A long-past time stamp lets the first request through.
constexpr int64_t kLongAgo = INT64_MIN / 2;
int64_t border_drawn_ms = kLongAgo; // when the border was last filled
bool border_pending = false;        // a request was dropped since

// The colours a cell's attribute shows now.
inline void CellColours(uint8_t attr, int &ink, int &paper) {
    ink = attr & 7;
    paper = (attr >> 3) & 7;
    if (attr & 0x40) {
        ink += 8;
        paper += 8;
    }
    if ((attr & 0x80) && flashcounter > 15) {
        int t = ink;
        ink = paper;
        paper = t;
    }
}

// Hands one colour's points to the sink, each as a 2x2 block in double size.
void Emit(int colour, const XlibPoint *points, int count) {
    if (!count || !sink) return;
    if (screen_size != 2) {
        sink->points(colour, points, count);
        return;
    }
    XlibPoint big[32];
    for (int i = 0; i < count; i++) {
        short x = short(points[i].x * 2), y = short(points[i].y * 2);
        big[4 * i] = {x, y};
        big[4 * i + 1] = {short(x + 1), y};
        big[4 * i + 2] = {x, short(y + 1)};
        big[4 * i + 3] = {short(x + 1), short(y + 1)};
    }
    sink->points(colour, big, count * 4);
}

void FillBorder() {
    border_pending = false;
    if (!sink) return;
    static const XlibRect single[4] = {{0, 0, 320, 24}, {0, 216, 320, 24}, {0, 24, 32, 192}, {288, 24, 32, 192}};
    static const XlibRect twice[4] = {{0, 0, 640, 48}, {0, 432, 640, 48}, {0, 48, 64, 384}, {576, 48, 64, 384}};
    sink->rectangles(border & 7, screen_size == 2 ? twice : single, 4);
}

} // namespace

// Each cell must collect exactly eight bytes; returns 0, 1 (more) or 2 (fewer).
int XlibCollectCells(const ScreenByteSpot *spots, uint16_t (*cells)[8]) {
    int count[768] = {};
    for (int o = 0; o < 6144; o++) {
        int c = spots[o].attr;
        if (c >= 768) continue; // belongs to no cell
        if (count[c] >= 8) return 1;
        cells[c][count[c]++] = uint16_t(o);
    }
    for (int c = 0; c < 768; c++)
        if (count[c] != 8) return 2;
    return 0;
}

void FillXLib_Help_Array() {
    for (int r = 0; r < 192; r++) {
        int start = ((r >> 6) << 11) | ((r & 7) << 8) | (((r >> 3) & 7) << 5);
        for (int column = 0; column < 32; column++)
            XLib_Help_Array_Screen[start + column] =
                ScreenByteSpot{uint8_t(r + kTop), uint16_t(kLeft + 8 * column), uint16_t((r / 8) * 32 + column)};
    }
    switch (XlibCollectCells(XLib_Help_Array_Screen, XLib_Help_Array_Attrib)) {
    case 1: ExitWithError(255, "FillXLib_Help_Array : k>8. This is bug. Report it.");
    case 2: ExitWithError(255, "FillXLib_Help_Array : k!=8. This is bug. Report it.");
    default: break;
    }
}

void SetXlibSink(const XlibSink *s) { sink = s; }

void XlibDrawByte(int offset, uint8_t old_byte, uint8_t new_byte, int which) {
    uint8_t mask = old_byte ^ new_byte;
    if (!mask || !sink || offset < 0 || offset >= 6144) return;
    const ScreenByteSpot &spot = XLib_Help_Array_Screen[offset];
    int ink, paper;
    CellColours(attrib48[spot.attr], ink, paper);
    XlibPoint on[8], off[8];
    int n_on = 0, n_off = 0;
    for (int bit = 7; bit >= 0; bit--) {
        if (!(mask >> bit & 1)) continue;
        XlibPoint p = {short(spot.x + 7 - bit), short(spot.y)};
        if (new_byte >> bit & 1)
            on[n_on++] = p;
        else
            off[n_off++] = p;
    }
    if (which != kPaperOnly) Emit(ink, on, n_on);
    if (which != kInkOnly) Emit(paper, off, n_off);
}

void XlibDrawCell(int cell, uint8_t old_attr, uint8_t new_attr) {
    if (old_attr == new_attr || cell < 0 || cell >= 768) return;
    const uint16_t *bytes = XLib_Help_Array_Attrib[cell];
    // A zero attribute paints black on black: only the colours that changed
    // need drawing. A change of BRIGHT, or of FLASH (which may have shown
    // the old colours exchanged), repaints the cell.
    if (new_attr != 0 || ((old_attr ^ new_attr) & 0xC0)) {
        for (int i = 0; i < 8; i++) {
            uint8_t b = screen48[bytes[i]];
            XlibDrawByte(bytes[i], uint8_t(~b), b, kInkAndPaper);
        }
        return;
    }
    if ((old_attr ^ new_attr) & 0x07)
        for (int i = 0; i < 8; i++) {
            uint8_t b = screen48[bytes[i]];
            XlibDrawByte(bytes[i], uint8_t(~b), b, kInkOnly);
        }
    if ((old_attr ^ new_attr) & 0x38)
        for (int i = 0; i < 8; i++) {
            uint8_t b = screen48[bytes[i]];
            XlibDrawByte(bytes[i], uint8_t(~b), b, kPaperOnly);
        }
}

void XlibDrawAll(int64_t now_ms) {
    FillBorder();
    border_drawn_ms = now_ms;
    for (int c = 0; c < 768; c++)
        XlibDrawCell(c, uint8_t(~attrib48[c]), attrib48[c]);
}

void XlibDrawFlashed() {
    for (int c = 0; c < 768; c++)
        if (attrib48[c] & 0x80) XlibDrawCell(c, uint8_t(~attrib48[c]), attrib48[c]);
}

void XlibBorderRequest(int64_t now_ms) {
    if (now_ms - border_drawn_ms < kBorderMinimumMs) {
        border_pending = true;
        return;
    }
    FillBorder();
    border_drawn_ms = now_ms;
}

void XlibBorderAtFrameEnd(int64_t now_ms) {
    if (border_pending) XlibBorderRequest(now_ms);
}

void XlibBorderReset() {
    border_drawn_ms = kLongAgo;
    border_pending = false;
}
