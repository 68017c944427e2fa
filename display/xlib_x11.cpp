// The Xlib display mode on the X server: the changes of the displayed
// screen memory are drawn with XDrawPoints in their cells' colours, a frame's
// worth at its end (one batch a colour), the border with one XFillRectangles
// of four rectangles (display/xlib_draw.cpp decides what). The 16 colours are allocated in the default
// colormap; on a TrueColor visual they are asked for with the channel levels of the shared-memory palettes of
// the depth, so that both modes show the same pixel values. A colour the colormap refuses takes the nearest
// cell. For tests, MORVELIN_X_REQUEST_LOG names a file that gets one line per frame: the X requests the
// program sent since the last frame, and the points and rectangles drawn; it changes nothing of what is
// drawn. Ways in: InitScreenXLib, XlibFrameStart/XlibFrameDone, the seam's Draw8Pix, Draw64Pix,
// reDrawFlashed, reDrawAllScreen, DrawBorder.
#include "display/xlib_x11.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/memory.h"
#include "core/ui.h"
#include "display/colour_match.h"
#include "display/display_x11.h"
#include "display/palette.h"
#include "display/xlib_draw.h"
#include "frontend/mainwindow_motif.h"

namespace {

// The Xlib mode's colours in 8-bit components (bit 0 blue, bit 1 red, bit 2
// green, bit 3 BRIGHT); a row of -1 ends the table.
const int PaletteMW[17][3] = {
    {0, 0, 0},   {0, 0, 191},   {191, 0, 0},   {191, 0, 191},   // black, blue, red, magenta
    {0, 191, 0}, {0, 191, 191}, {191, 191, 0}, {191, 191, 191}, // green, cyan, yellow, white
    {0, 0, 0},   {0, 0, 255},   {255, 0, 0},   {255, 0, 255},   // the same, BRIGHT
    {0, 255, 0}, {0, 255, 255}, {255, 255, 0}, {255, 255, 255}, {-1, -1, -1},
};

GC gcMW = nullptr;
unsigned long paletteMW[16];
unsigned long foreground = ~0ul; // the pixel gcMW draws in, as we last set it

// What the request log counts.
FILE *request_log = nullptr;
bool request_log_tried = false;
unsigned long last_request = 0, points_drawn = 0, rectangles_drawn = 0;

int64_t MonotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// 16-bit X channel values for colour i: the shared-memory palette's levels
// on TrueColor depths, PaletteMW otherwise.
void ColourFor(int i, int visual_class, int d, XColor &c) {
    auto scale = [](unsigned v, unsigned max) { return (unsigned short)(v * 65535u / max); };
    if (visual_class == TrueColor && d == 24) {
        uint32_t v = XColors32[size_t(i)];
        c.red = scale(v >> 16 & 0xFF, 255), c.green = scale(v >> 8 & 0xFF, 255),
        c.blue = scale(v & 0xFF, 255);
    } else if (visual_class == TrueColor && d == 16) {
        uint16_t v = XColors16[size_t(i)];
        c.red = scale(v >> 11 & 31, 31), c.green = scale(v >> 5 & 63, 63), c.blue = scale(v & 31, 31);
    } else if (visual_class == TrueColor && d == 15) {
        uint16_t v = XColors15[size_t(i)];
        c.red = scale(v >> 10 & 31, 31), c.green = scale(v >> 5 & 31, 31), c.blue = scale(v & 31, 31);
    } else {
        c.red = (unsigned short)(PaletteMW[i][0] * 256);
        c.green = (unsigned short)(PaletteMW[i][1] * 256);
        c.blue = (unsigned short)(PaletteMW[i][2] * 256);
    }
    c.flags = DoRed | DoGreen | DoBlue;
}

// A colour the colormap cannot give: the nearest cell it has.
unsigned long NearestPixel(Colormap map, Visual *visual, int colour) {
    static XColor cells[256];
    static CellColour channels[256];
    int n = visual->map_entries > 256 ? 256 : visual->map_entries;
    for (int i = 0; i < n; i++)
        cells[i].pixel = unsigned(i);
    if (n > 0) XQueryColors(display, map, cells, n);
    for (int i = 0; i < n; i++)
        channels[i] = CellColour{cells[i].red, cells[i].green, cells[i].blue};
    return unsigned(NearestCell(channels, n, colour));
}

void SetColour(int colour) {
    unsigned long pixel = paletteMW[colour & 15];
    if (pixel != foreground) {
        XSetForeground(display, gcMW, pixel);
        foreground = pixel;
    }
}

void DrawPointsX(int colour, const XlibPoint *points, int count) {
    SetColour(colour);
    static_assert(sizeof(XlibPoint) == sizeof(XPoint), "the same layout as XPoint");
    XDrawPoints(display, ScreenWindow(), gcMW, reinterpret_cast<XPoint *>(const_cast<XlibPoint *>(points)), count,
                CoordModeOrigin);
    points_drawn += unsigned(count);
}

void FillRectanglesX(int colour, const XlibRect *rects, int count) {
    SetColour(colour);
    static_assert(sizeof(XlibRect) == sizeof(XRectangle), "the same layout as XRectangle");
    XFillRectangles(display, ScreenWindow(), gcMW, reinterpret_cast<XRectangle *>(const_cast<XlibRect *>(rects)), count);
    rectangles_drawn += unsigned(count);
}

const XlibSink kXSink = {DrawPointsX, FillRectanglesX};

} // namespace

void InitScreenXLib() {
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    if (gcMW) XFreeGC(display, gcMW);
    XGCValues values;
    values.foreground = BlackPixel(display, screen);
    values.background = WhitePixel(display, screen);
    values.graphics_exposures = False;
    gcMW = XCreateGC(display, root, GCForeground | GCBackground | GCGraphicsExposures, &values);
    foreground = values.foreground;

    Colormap map = DefaultColormap(display, screen);
    Visual *visual = DefaultVisual(display, screen);
    int d = DefaultDepth(display, screen);
    for (int i = 0; PaletteMW[i][0] >= 0; i++) {
        XColor c;
        ColourFor(i, visual->c_class, d, c);
        if (XAllocColor(display, map, &c)) {
            paletteMW[i] = c.pixel;
        } else {
            printf("Cannot allocate colour %d, using the nearest one.\n", i);
            paletteMW[i] = NearestPixel(map, visual, i);
        }
    }
    XlibBorderReset();
    SetXlibSink(&kXSink);
}

void XlibFrameStart() { XlibBatch(true); }

void XlibFrameDone(bool frame_ran) {
    if (XlibDrawing() == 1) XlibBorderAtFrameEnd(MonotonicMs());
    XlibBatch(false);
    if (!request_log_tried) {
        request_log_tried = true;
        const char *path = getenv("MORVELIN_X_REQUEST_LOG");
        if (path && *path) {
            int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) request_log = fdopen(fd, "w");
            if (!request_log) perror(path);
        }
        last_request = NextRequest(display);
        points_drawn = rectangles_drawn = 0;
        return;
    }
    if (!request_log || !frame_ran) return;
    unsigned long next = NextRequest(display);
    fprintf(request_log, "requests %lu points %lu rectangles %lu\n", next - last_request, points_drawn,
            rectangles_drawn);
    fflush(request_log);
    last_request = next;
    points_drawn = rectangles_drawn = 0;
}

// The seam (core/ui.h), called by the memory, port and frame code in Xlib mode.
void Draw8Pix(int offset, uint8_t old_byte, uint8_t new_byte, int which) {
    XlibDrawByte(offset, old_byte, new_byte, which);
}
void Draw64Pix(int offset, uint8_t old_attr, uint8_t new_attr) { XlibDrawCell(offset, old_attr, new_attr); }
void reDrawFlashed() { XlibDrawFlashed(); }
void reDrawAllScreen() { XlibDrawAll(MonotonicMs()); }
void DrawBorder() { XlibBorderRequest(MonotonicMs()); }
