// The incremental drawing of the Xlib display mode, without X (see
// xlib_draw.h). Only changed pixels go out, batched per colour over a frame.
#include "display/xlib_draw.h"

#include <cstdint>

#include "core/frame.h"
#include "core/memory.h"
#include "display/render.h"

namespace {

// Where each bitmap byte goes and which bytes each cell colours; built once.
struct ByteTables {
    ScreenByteSpot screen[6144]; // by bitmap offset
    uint16_t attrib[768][8];     // by attribute cell
};
ByteTables tables;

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

// The frame's changed pixels wait here until XlibFlush sends them, one
// batch a colour, each pixel once in the colour it was last drawn in.
// Mostly by byte: the pixels waiting in the byte's ink and in its paper.
// A byte drawn again in other colours within the frame goes pixel by pixel
// for the rest of it.
struct BytePending {
    uint8_t ink_mask, paper_mask; // pixels (bit 7 leftmost) waiting in each colour
    uint8_t ink, paper;
};
BytePending byte_pending[6144];
uint16_t byte_list[6144]; // bytes with pixels waiting, in order
int byte_count = 0;
bool by_pixel[6144]; // this frame the byte's pixels wait one by one

constexpr int kWindowPixels = 320 * 240;
constexpr uint8_t kNone = 0xFF;
uint8_t pending_colour[kWindowPixels]; // kNone, or the colour to draw
uint32_t pending[kWindowPixels];       // the pixels (y * 320 + x) in pending_colour, in order
int pending_count = 0;
bool batching = false;              // inside a frame: hold the points until its end
XlibPoint batch[kWindowPixels * 4]; // a flush's points, grouped by colour (double size: 4 a pixel)
struct PendingInit {
    PendingInit() {
        for (uint8_t &c : pending_colour)
            c = kNone;
    }
} pending_init;

inline void MarkPixels(uint32_t leftmost, unsigned mask, uint8_t colour) {
    while (mask) {
        int bit = 31 - __builtin_clz(mask);
        mask &= ~(1u << bit);
        uint32_t at = leftmost + uint32_t(7 - bit);
        if (pending_colour[at] == kNone) pending[pending_count++] = at;
        pending_colour[at] = colour;
    }
}

// Set bits of each byte value.
struct BitCounts {
    uint8_t n[256];
    BitCounts() {
        for (int v = 0; v < 256; v++)
            n[v] = uint8_t((v & 1) + (v >> 1 & 1) + (v >> 2 & 1) + (v >> 3 & 1) + (v >> 4 & 1) +
                           (v >> 5 & 1) + (v >> 6 & 1) + (v >> 7 & 1));
    }
    uint8_t operator[](unsigned v) const { return n[v & 0xFF]; }
} const kBits;

// Puts a batch's point for window pixel (x, y): one, or the 2x2 block.
inline void Place(int &fill, short x, short y, int scale) {
    if (scale == 1) {
        batch[fill++] = {x, y};
        return;
    }
    x = short(x * 2), y = short(y * 2);
    batch[fill++] = {x, y};
    batch[fill++] = {short(x + 1), y};
    batch[fill++] = {x, short(y + 1)};
    batch[fill++] = {short(x + 1), short(y + 1)};
}

void FillBorder() {
    border_pending = false;
    if (!sink) return;
    static const XlibRect single[4] = {
        {0, 0, 320, 24}, {0, 216, 320, 24}, {0, 24, 32, 192}, {288, 24, 32, 192}};
    static const XlibRect twice[4] = {
        {0, 0, 640, 48}, {0, 432, 640, 48}, {0, 48, 64, 384}, {576, 48, 64, 384}};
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

const ScreenByteSpot *XlibScreenSpots() { return tables.screen; }
const uint16_t *XlibCellBytes(int cell) { return tables.attrib[cell]; }

void FillXLib_Help_Array() {
    for (int r = 0; r < 192; r++) {
        int start = ((r >> 6) << 11) | ((r & 7) << 8) | (((r >> 3) & 7) << 5);
        for (int column = 0; column < 32; column++)
            tables.screen[start + column] = ScreenByteSpot{uint8_t(r + kTop), uint16_t(kLeft + 8 * column),
                                                           uint16_t((r / 8) * 32 + column)};
    }
    switch (XlibCollectCells(tables.screen, tables.attrib)) {
    case 1: ExitWithError(255, "FillXLib_Help_Array : k>8. This is bug. Report it.");
    case 2: ExitWithError(255, "FillXLib_Help_Array : k!=8. This is bug. Report it.");
    default: break;
    }
}

void SetXlibSink(const XlibSink *s) {
    XlibFlush();
    sink = s;
}

void XlibBatch(bool on) {
    batching = on;
    if (!on) XlibFlush();
}

void XlibFlush() {
    if (!pending_count && !byte_count) return;
    const int scale = screen_size == 2 ? 2 : 1, per_pixel = scale * scale;
    int start[17] = {};
    for (int i = 0; i < pending_count; i++)
        start[pending_colour[pending[i]] + 1] += per_pixel;
    for (int i = 0; i < byte_count; i++) {
        const BytePending &b = byte_pending[byte_list[i]];
        start[b.ink + 1] += kBits[b.ink_mask] * per_pixel;
        start[b.paper + 1] += kBits[b.paper_mask] * per_pixel;
    }
    for (int c = 0; c < 16; c++)
        start[c + 1] += start[c];
    int fill[16];
    for (int c = 0; c < 16; c++)
        fill[c] = start[c];
    for (int i = 0; i < pending_count; i++) {
        uint32_t at = pending[i];
        int c = pending_colour[at];
        pending_colour[at] = kNone;
        Place(fill[c], short(at % 320), short(at / 320), scale);
    }
    for (int i = 0; i < byte_count; i++) {
        int o = byte_list[i];
        BytePending &b = byte_pending[o];
        const ScreenByteSpot &spot = tables.screen[o];
        for (unsigned m = b.ink_mask; m; m &= m - 1)
            Place(fill[b.ink], short(spot.x + 7 - __builtin_ctz(m)), short(spot.y), scale);
        for (unsigned m = b.paper_mask; m; m &= m - 1)
            Place(fill[b.paper], short(spot.x + 7 - __builtin_ctz(m)), short(spot.y), scale);
        b = BytePending{0, 0, 0, 0};
        by_pixel[o] = false;
    }
    pending_count = byte_count = 0;
    if (!sink) return;
    for (int c = 0; c < 16; c++)
        if (fill[c] > start[c]) sink->points(c, batch + start[c], fill[c] - start[c]);
}

void XlibDrawByte(int offset, uint8_t old_byte, uint8_t new_byte, int which) {
    unsigned mask = old_byte ^ new_byte;
    if (!mask || unsigned(offset) >= 6144) return;
    const ScreenByteSpot &spot = tables.screen[offset];
    int ink, paper;
    CellColours(attrib48[spot.attr], ink, paper);
    if (which == kInkOnly)
        mask &= new_byte;
    else if (which == kPaperOnly)
        mask &= ~unsigned(new_byte);
    if (!mask) return; // (a listed byte always has pixels waiting)
    const uint32_t leftmost = uint32_t(spot.y) * 320 + spot.x;
    // A 1 in the new byte takes the ink.
    const unsigned on = mask & new_byte, off = mask & ~unsigned(new_byte);
    BytePending &b = byte_pending[offset];
    if (by_pixel[offset]) {
        MarkPixels(leftmost, on, uint8_t(ink));
        MarkPixels(leftmost, off, uint8_t(paper));
    } else if (!(b.ink_mask | b.paper_mask)) {
        b = BytePending{uint8_t(on), uint8_t(off), uint8_t(ink), uint8_t(paper)};
        byte_list[byte_count++] = uint16_t(offset);
    } else if (b.ink == ink && b.paper == paper) {
        b.ink_mask = uint8_t((b.ink_mask & ~mask) | on);
        b.paper_mask = uint8_t((b.paper_mask & ~mask) | off);
    } else { // other colours than what waits: pixel by pixel from now on
        by_pixel[offset] = true;
        MarkPixels(leftmost, b.ink_mask & ~mask, b.ink);
        MarkPixels(leftmost, b.paper_mask & ~mask, b.paper);
        b.ink_mask = b.paper_mask = 0; // stays listed, so that the flush resets by_pixel
        MarkPixels(leftmost, on, uint8_t(ink));
        MarkPixels(leftmost, off, uint8_t(paper));
    }
    if (!batching) XlibFlush();
}

namespace {

// Holds a cell's bytes for one flush when no frame does.
struct CellBatch {
    bool was = batching;
    CellBatch() { batching = true; }
    ~CellBatch() {
        batching = was;
        if (!was) XlibFlush();
    }
};

} // namespace

void XlibDrawCell(int cell, uint8_t old_attr, uint8_t new_attr) {
    if (old_attr == new_attr || cell < 0 || cell >= 768) return;
    CellBatch hold;
    const uint16_t *bytes = tables.attrib[cell];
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
    CellBatch hold;
    FillBorder();
    border_drawn_ms = now_ms;
    for (int c = 0; c < 768; c++)
        XlibDrawCell(c, uint8_t(~attrib48[c]), attrib48[c]);
}

void XlibDrawFlashed() {
    CellBatch hold;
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

// Nothing waiting to be drawn, no sink, not batching (tests).
void XlibDrawReset() {
    sink = nullptr;
    XlibBorderReset();
    for (uint8_t &c : pending_colour)
        c = kNone;
    pending_count = byte_count = 0;
    for (BytePending &b : byte_pending)
        b = BytePending{0, 0, 0, 0};
    for (bool &b : by_pixel)
        b = false;
    batching = false;
}
