// The picture's way to the X server in shared-memory mode: a System V
// segment in the server's pixel format (1 byte a pixel at depth 8, 2 at 15
// and 16, 4 at 24) made into a pixmap that is the drawing area's window
// background, so that one XClearWindow shows a frame. Depth 8 matches the
// 16 colours to the default colormap without allocating any. The segment is
// private to the user (0600) and marked for removal as soon as the server
// has attached it, so that a killed process leaks nothing. In the Xlib mode
// the set-up is InitScreenXLib's (display/xlib_x11.cpp) and every expose
// repaints the whole picture.
// A frame is shown (ui_ShowFrame) only when its image differs from the one
// last shown, kept as a copy: an idle screen costs the server nothing, and
// a frame the beam drew no line of costs no compare either. An
// expose needs nothing from us: the server paints the window's background,
// the image as it stands.
// Ways in: drawing_events, TryInitScreen, ReleaseImage, ui_ShowFrame, toggled*.
#include "display/display_x11.h"

#include <X11/extensions/XShm.h>
#include <Xm/DrawingA.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ui.h"
#include "display/colour_match.h"
#include "display/palette.h"
#include "display/render.h"
#include "display/xlib_x11.h"
#include "frontend/config.h"
#include "frontend/mainwindow_motif.h"

namespace {
Window screen_window = 0;
}
Window ScreenWindow() { return screen_window; }
int screen_created = 0;
char *videomemory = nullptr;
Pixmap pixmap = 0;
static XShmSegmentInfo *shmseginfo = nullptr;

const char *const ERR_XI_STR[12] = {
    "X initialisation OK!",
    "No Shared Memory available",
    "cannot open Display",
    "bad color depth",
    "can't create Window",
    "can't alloc memory for virtual screen",
    "cannot create XImage",
    "can't alloc memory for Shared memory segment info",
    "cannot create Shared Memory XImage",
    "Shared memory segment info error",
    "Shared memory virtual screen allocation failed",
    "cannot attach Shared Memory segment to display",
};

namespace {

constexpr int kSingle = 320 * 240, kDouble = 640 * 480;

// The image as the window last showed it.
struct ShownFrame {
    std::vector<char> image; // a copy of the segment at the last XClearWindow, its size
    bool stale = true;       // the copy says nothing: show the next frame whatever it holds
};
ShownFrame shown;

int PixelBytes(int d) { return d == 8 ? 1 : d == 24 ? 4 : 2; }

// An attach the server refuses arrives as an X error, not as a result.
bool attach_failed = false;
int AttachError(Display *, XErrorEvent *) {
    attach_failed = true;
    return 0;
}

// Each colour's cell at depth 8, from the default colormap as it stands.
void MatchColours8(uint8_t cells[16]) {
    int screen = DefaultScreen(display);
    int entries = DefaultVisual(display, screen)->map_entries;
    if (entries > 256) entries = 256;
    XColor map[256];
    CellColour channels[256];
    for (int i = 0; i < entries; i++)
        map[i].pixel = unsigned(i);
    if (entries > 0) XQueryColors(display, DefaultColormap(display, screen), map, entries);
    for (int i = 0; i < entries; i++)
        channels[i] = CellColour{map[i].red, map[i].green, map[i].blue};
    for (int c = 0; c < 16; c++)
        cells[c] = uint8_t(NearestCell(channels, entries, c));
}

// The frame loop's one stop.
void StopFrames() { clear_timer(); }

} // namespace

int TryInitScreen() {
    if (XlibDrawing()) {
        InitScreenXLib();
        return 0;
    }

    videomemory = nullptr;
    SetImageDepth(DefaultDepth(display, DefaultScreen(display)));
    if (CurrentImage().depth != 8 && CurrentImage().depth != 15 && CurrentImage().depth != 16 &&
        CurrentImage().depth != 24) {
        printf("Support for screen color depth = %d not completed yet. Switch to another color depth.\n",
               CurrentImage().depth);
        ExitWithError(255, "");
    }
    int major = 0, minor = 0;
    Bool shared_pixmaps = False;
    // A server without the extension (a remote display) cannot share memory.
    if (!XShmQueryVersion(display, &major, &minor, &shared_pixmaps)) return 1;
    if (!shared_pixmaps) return 8;

    shmseginfo = static_cast<XShmSegmentInfo *>(calloc(1, sizeof *shmseginfo));
    if (!shmseginfo) return 7;
    size_t size = size_t(PixelBytes(CurrentImage().depth)) * (ScreenSize() == 2 ? kDouble : kSingle);
    shmseginfo->shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmseginfo->shmid < 0) {
        free(shmseginfo);
        shmseginfo = nullptr;
        return 9;
    }
    void *address = shmat(shmseginfo->shmid, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(shmseginfo->shmid, IPC_RMID, nullptr);
        free(shmseginfo);
        shmseginfo = nullptr;
        return 9;
    }
    shmseginfo->shmaddr = static_cast<char *>(address);
    shmseginfo->readOnly = False;
    videomemory = shmseginfo->shmaddr;

    XSync(display, False);
    attach_failed = false;
    XErrorHandler previous = XSetErrorHandler(AttachError);
    Status attached = XShmAttach(display, shmseginfo);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Attached or not, the segment goes when its last user detaches.
    shmctl(shmseginfo->shmid, IPC_RMID, nullptr);
    shmseginfo->shmid = -1;
    if (!attached || attach_failed) {
        shmdt(shmseginfo->shmaddr);
        free(shmseginfo);
        shmseginfo = nullptr;
        videomemory = nullptr;
        return 11;
    }

    int width = ScreenSize() == 2 ? 640 : 320, height = ScreenSize() == 2 ? 480 : 240;
    pixmap = XShmCreatePixmap(display, screen_window, videomemory, shmseginfo, unsigned(width),
                              unsigned(height), unsigned(CurrentImage().depth));
    XSetWindowBackgroundPixmap(display, screen_window, pixmap);

    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool packed24 = false;
    for (int i = 0; i < count; i++)
        if (formats[i].bits_per_pixel == 24) packed24 = true;
    if (formats) XFree(formats);
    if (packed24) {
        printf("24bpp mode not supported. Switch to 16 or 32 bpp.\n");
        ExitWithError(255, "");
    }

    uint8_t cells[16] = {};
    if (CurrentImage().depth == 8) MatchColours8(cells);
    FillPalettes(CurrentImage().depth, cells);
    shown.image.assign(size, 0);
    shown.stale = true;
    return 0;
}

void ReleaseImage() {
    if (!shmseginfo) return;
    // The window lets go of the pixmap and the pixmap of the segment, so
    // the server detaches it now and not only when the connection closes.
    if (screen_window) XSetWindowBackground(display, screen_window, BlackPixel(display, DefaultScreen(display)));
    if (pixmap) XFreePixmap(display, pixmap);
    pixmap = 0;
    XShmDetach(display, shmseginfo);
    XSync(display, False);
    if (shmseginfo->shmaddr) shmdt(shmseginfo->shmaddr);
    if (shmseginfo->shmid >= 0) shmctl(shmseginfo->shmid, IPC_RMID, nullptr);
    free(shmseginfo);
    shmseginfo = nullptr;
    videomemory = nullptr;
    shown = ShownFrame{};
    AttachImage(nullptr);
}

void drawing_events(Widget, XtPointer, XtPointer call) {
    // In Xlib mode a series of exposes is repainted once, at its last.
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    bool last = !cbs || !cbs->event || cbs->event->type != Expose || cbs->event->xexpose.count == 0;
    if (screen_created) {
        if (XlibDrawing() && last) reDrawAllScreen();
        shown.stale = true; // the server repaints from the background; one frame more is shown all the same
        return;
    }
    Widget da = AsWidget(drawing_a);
    screen_window = XtWindow(da);
    int result = TryInitScreen();
    if (result != 0) {
        printf("\nX initialisation error: %s\n", ERR_XI_STR[result]);
        ExitWithError(255, "");
    }
    AttachImage(videomemory);
    SetFrameDrawing(true);
    XmProcessTraversal(da, XmTRAVERSE_CURRENT);
    init_timer(); // the frames begin
    screen_created = 1;
    if (XlibDrawing()) reDrawAllScreen();
}

void toggled(Widget, XtPointer client, XtPointer call) {
    auto *state = static_cast<XmToggleButtonCallbackStruct *>(call);
    if (!state || !state->set) return;
    int choice = int(reinterpret_cast<intptr_t>(client));
    static const int rates[] = {50, 25, 16, 8};
    if (choice < 1 || choice > 5) return;
    bool crossing = (XlibDrawing() && choice != 5) || (!XlibDrawing() && choice == 5);
    if (crossing) {
        StopFrames();
        if (!XlibDrawing()) ReleaseImage();
    }
    SetXlibDrawing(choice == 5 ? 1 : 0);
    if (choice != 5) SetRefreshRate(rates[choice - 1]);
    if (crossing) {
        XtUnmanageChild(AsWidget(drawing_a));
        XtUnmanageChild(status_bar);
        XtUnmanageChild(leds);
        CreateDrawingArea();
        SetStatusBar();
        screen_created = 0;
    }
    if (!XlibDrawing()) SetDrawEvery(50 / CurrentConfig().refresh_fr);
}

// The window's new size: the picture's area is made again at the new size
// (its first expose sets the image up and starts the frames) and the shell
// is sized to fit and held there.
void toggled_sz(Widget, XtPointer client, XtPointer call) {
    auto *state = static_cast<XmToggleButtonCallbackStruct *>(call);
    if (state && !state->set) return;
    int size = int(reinterpret_cast<intptr_t>(client));
    if ((size != 1 && size != 2) || size == ScreenSize()) return;

    // What the shell holds besides the picture stays: toolbar, status bar,
    // margins (the Part sums toolbar, status bar and 6 for the height,
    // which clips our status bar by its margins).
    Dimension dialog_w = 0, dialog_h = 0;
    XtVaGetValues(Dialog, XmNwidth, &dialog_w, XmNheight, &dialog_h, nullptr);
    int extra = int(dialog_w) - 320 * ScreenSize(), extra_h = int(dialog_h) - 240 * ScreenSize();

    StopFrames();
    if (!XlibDrawing()) ReleaseImage();
    SetScreenSize(size);

    // The old area, status bar and lamps go (the Part keeps them unmanaged;
    // destroyed, a user's many switches leave nothing behind).
    Widget old_area = AsWidget(drawing_a), old_status = status_bar, old_leds = leds;
    XtUnmanageChild(old_area);
    XtUnmanageChild(old_status);
    XtUnmanageChild(old_leds);
    screen_window = 0;
    CreateDrawingArea();
    SetStatusBar();
    XtDestroyWidget(old_area);
    XtDestroyWidget(old_status);
    XtDestroyWidget(old_leds);

    int width = extra + 320 * size, height = extra_h + 240 * size;
    XtVaSetValues(Dialog, XmNminWidth, 0, XmNminHeight, 0, XmNmaxWidth, 800, XmNmaxHeight, 800, nullptr);
    XtVaSetValues(Dialog, XmNwidth, Dimension(width), XmNheight, Dimension(height), nullptr);
    FixHeight(Dialog);
    FixWidth(Dialog);
    screen_created = 0;
}

// In double size the renderer leaves rows unwritten (scan lines) or draws
// into the filter's work image: clear what would otherwise show stale pixels.
static void ClearSkippedImage() {
    if (ScreenSize() != 2 || !videomemory) return;
    ImageWritten();
    switch (CurrentImage().depth) {
    case 8: memset(videomemory, 0, kDouble); break;
    case 15:
    case 16:
        if (Smoothing())
            memset(FilterImage16(), 0, kWorkImagePixels * sizeof *FilterImage16());
        else
            memset(videomemory, 0, kDouble * 2);
        break;
    case 24:
        if (Smoothing())
            memset(FilterImage32(), 0, kWorkImagePixels * sizeof *FilterImage32());
        else
            memset(videomemory, 0, kDouble * 4);
        break;
    }
}

void toggled_interpolation(Widget, XtPointer, XtPointer call) {
    auto *state = static_cast<XmToggleButtonCallbackStruct *>(call);
    SetSmoothing(state && state->set ? 1 : 0);
    ClearSkippedImage();
}

void toggled_scan(Widget, XtPointer, XtPointer call) {
    auto *state = static_cast<XmToggleButtonCallbackStruct *>(call);
    SetScanLines(state && state->set ? 1 : 0);
    ClearSkippedImage();
}

// Brings the copy up to date a stretch at a time, so that a small change
// (a cursor, a FLASH cell) copies little.
static void UpdateShownCopy(size_t size) {
    constexpr size_t kStretch = 4096;
    char *copy = shown.image.data();
    for (size_t at = 0; at < size; at += kStretch) {
        size_t n = size - at < kStretch ? size - at : kStretch;
        if (memcmp(videomemory + at, copy + at, n) == 0) continue;
        memcpy(copy + at, videomemory + at, n);
    }
}

void ui_ShowFrame() {
    if (!screen_window) return;
    size_t size = shown.image.size();
    if (videomemory && size) {
        if (!shown.stale && !BeamFrameChanged()) return; // as the last frame left it
        // One compare for the usual case, an unchanged picture.
        if (!shown.stale && memcmp(videomemory, shown.image.data(), size) == 0) return;
        UpdateShownCopy(size);
        shown.stale = false;
    }
    XClearWindow(display, screen_window); // the event loop flushes it before it waits
}
