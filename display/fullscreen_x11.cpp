// Full-screen mode through the XFree86 video-mode extension: the server is
// switched to a 320x240 or 640x480 mode, the main window moved so that the
// drawing area's corner sits at the screen origin, the viewport locked
// there, the pointer confined to the picture and hidden. Going back restores
// the mode, the window size and position, the viewport and the pointer.
// A server without the extension (Xvfb, Xwayland) has no usable mode: the
// error box, and nothing changes. A request the server refuses is caught,
// never the end of the program. Leaving the program in full screen puts
// the desktop's mode back.
// Ways in: FullScreen (the toolbar toggle), BackToWindowedMode (F5).
#include "display/fullscreen_x11.h"

#include <X11/extensions/xf86vmode.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msgbox.h"
#include "display/display_x11.h"
#include "display/fullscreen_mode.h"
#include "display/render.h"
#include "frontend/mainwindow_motif.h"

namespace {

constexpr int kStepMs = 250; // between the steps of entering, so the window manager keeps up

// What going back needs.
struct WindowedModeStorage {
    int full_screen;            // 1 while in full-screen mode
    unsigned char size;         // screen_size before entering
    short x, y;                 // the main window's position before entering
    XF86VidModeModeInfo mode;   // the video mode before entering
    int viewport_x, viewport_y; // the viewport before entering
};

struct FullScreenState {
    WindowedModeStorage saved;
    bool exit_hook;                // RestoreModeAtExit registered
    XF86VidModeModeInfo foundmode; // the mode chosen for full screen
    Cursor blank_cursor;           // made at the first use
    XtIntervalId step_timer;       // FSProc or FSProc1 pending
};
FullScreenState fs = {};

// The two 2x2 bitmaps of the invisible cursor.
const char up_bits[] = {0x00, 0x00};
const char blank_cursor_mask[] = {0x00, 0x00};

int ScreenNumber() { return DefaultScreen(display); }

// Errors of the requests in between are counted instead of ending the program.
int caught_errors = 0;
int CountError(Display *, XErrorEvent *) {
    caught_errors++;
    return 0;
}
struct CatchErrors {
    XErrorHandler previous;
    CatchErrors() {
        XSync(display, False);
        caught_errors = 0;
        previous = XSetErrorHandler(CountError);
    }
    ~CatchErrors() {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
};

bool HaveVidMode() {
    int event_base = 0, error_base = 0;
    return XF86VidModeQueryExtension(display, &event_base, &error_base);
}

Widget DrawingArea() { return AsWidget(drawing_a); }

// The drawing area's corner in root coordinates.
void AreaOrigin(Position &x, Position &y) {
    x = y = 0;
    if (DrawingArea()) XtTranslateCoords(DrawingArea(), 0, 0, &x, &y);
}

Cursor BlankCursor() {
    if (fs.blank_cursor) return fs.blank_cursor;
    Window root = DefaultRootWindow(display);
    Pixmap source = XCreateBitmapFromData(display, root, up_bits, 2, 2);
    Pixmap mask = XCreateBitmapFromData(display, root, blank_cursor_mask, 2, 2);
    XColor white = {};
    XParseColor(display, DefaultColormap(display, ScreenNumber()), "white", &white);
    fs.blank_cursor = XCreatePixmapCursor(display, source, mask, &white, &white, 0, 0);
    XFreePixmap(display, source);
    XFreePixmap(display, mask);
    return fs.blank_cursor;
}

void FocusPicture() {
    Window top = XtWindow(XtParent(main_window));
    XRaiseWindow(display, top);
    XSetInputFocus(display, top, RevertToParent, CurrentTime);
    if (DrawingArea()) XmProcessTraversal(DrawingArea(), XmTRAVERSE_CURRENT);
}

void CancelSteps() {
    if (fs.step_timer) XtRemoveTimeOut(fs.step_timer);
    fs.step_timer = 0;
}

// The mode in effect, as a mode-info record SwitchToMode takes.
XF86VidModeModeInfo CurrentMode() {
    XF86VidModeModeInfo info = {};
    int dotclock = 0;
    XF86VidModeModeLine line = {};
    if (XF86VidModeGetModeLine(display, ScreenNumber(), &dotclock, &line)) {
        info.dotclock = unsigned(dotclock);
        info.hdisplay = line.hdisplay;
        info.hsyncstart = line.hsyncstart;
        info.hsyncend = line.hsyncend;
        info.htotal = line.htotal;
        info.hskew = line.hskew;
        info.vdisplay = line.vdisplay;
        info.vsyncstart = line.vsyncstart;
        info.vsyncend = line.vsyncend;
        info.vtotal = line.vtotal;
        info.flags = line.flags;
        // The private data is the server's; a switch needs none.
        if (line.privsize > 0 && line.c_private) XFree(line.c_private);
    }
    return info;
}

// The program ending in full-screen mode (F10, a fatal error) gives the
// desktop its mode and viewport back; the server would keep them.
void RestoreModeAtExit() {
    if (!fs.saved.full_screen || !display) return;
    fs.saved.full_screen = 0;
    XUngrabPointer(display, CurrentTime);
    XSetErrorHandler(CountError); // the connection may be half gone
    XF86VidModeSwitchToMode(display, ScreenNumber(), &fs.saved.mode);
    XF86VidModeSetViewPort(display, ScreenNumber(), fs.saved.viewport_x, fs.saved.viewport_y);
    XSync(display, False);
}

} // namespace

void FSProc(XtPointer, XtIntervalId *) {
    fs.step_timer = 0;
    if (!fs.saved.full_screen) return;
    Position x, y;
    AreaOrigin(x, y);
    XMoveWindow(display, XtWindow(Dialog), -x, -y);
    XSync(display, False);
    fs.step_timer = XtAppAddTimeOut(app_context, kStepMs, FSProc1, nullptr);
}

void FSProc1(XtPointer, XtIntervalId *) {
    fs.step_timer = 0;
    if (!fs.saved.full_screen) return;
    CatchErrors catching;
    XF86VidModeSwitchToMode(display, ScreenNumber(), &fs.foundmode);
    XSync(display, False);
    Position x, y;
    AreaOrigin(x, y);
    FocusPicture();
    Window area = XtWindow(DrawingArea());
    XGrabPointer(display, area, True, 0, GrabModeAsync, GrabModeAsync, area, None, CurrentTime);
    Window root = DefaultRootWindow(display);
    XWarpPointer(display, None, root, 0, 0, 0, 0, 0, 0);
    XF86VidModeSetViewPort(display, ScreenNumber(), x, y);
    XWarpPointer(display, None, root, 0, 0, 0, 0, 1, 1);
    XDefineCursor(display, area, BlankCursor());
    XmToggleButtonSetState(FullScreenB, True, False);
}

void FullScreen(Widget, XtPointer, XtPointer) {
    // Already there (the toggle is off screen then, F5 leaves): it stays on.
    XmToggleButtonSetState(FullScreenB, fs.saved.full_screen ? True : False, False);
    if (fs.saved.full_screen) return;

    VideoModeSize sizes[64];
    XF86VidModeModeInfo **modes = nullptr;
    int count = 0;
    if (HaveVidMode()) {
        CatchErrors catching;
        if (!XF86VidModeGetAllModeLines(display, ScreenNumber(), &count, &modes)) count = 0;
        if (caught_errors) count = 0;
    }
    int listed = count < 64 ? count : 64;
    for (int i = 0; i < listed; i++)
        sizes[i] = VideoModeSize{modes[i]->hdisplay, modes[i]->vdisplay};
    FullScreenChoice choice = ChooseFullScreenMode(sizes, listed, ScanLines() != 0 || Smoothing() != 0);
    if (choice.effects_denied) {
        printf("Effects requires 640x480 resolution !\n");
        fflush(stdout);
    }
    if (choice.index < 0) {
        if (modes) XFree(modes);
        MessageBoxErr(
            "Video mode not found. Please define modeline for resolution 320x240 or 640x480 in XF86Config.");
        return;
    }
    fs.foundmode = *modes[choice.index];
    // The private data stays with the list, which goes now.
    fs.foundmode.privsize = 0;
    fs.foundmode.c_private = nullptr;
    XFree(modes);

    Position x = 0, y = 0;
    XtVaGetValues(Dialog, XmNx, &x, XmNy, &y, nullptr);
    {
        CatchErrors catching;
        fs.saved.mode = CurrentMode();
        fs.saved.viewport_x = fs.saved.viewport_y = 0;
        XF86VidModeGetViewPort(display, ScreenNumber(), &fs.saved.viewport_x, &fs.saved.viewport_y);
    }
    fs.saved.full_screen = 1;
    if (!fs.exit_hook) fs.exit_hook = atexit(RestoreModeAtExit) == 0;
    fs.saved.size = static_cast<unsigned char>(ScreenSize());
    fs.saved.x = x;
    fs.saved.y = y;

    toggled_sz(nullptr, reinterpret_cast<XtPointer>(intptr_t(choice.size)), nullptr);
    XtVaSetValues(Dialog, XmNx, 0, XmNy, 0, nullptr);
    CancelSteps();
    fs.step_timer = XtAppAddTimeOut(app_context, kStepMs, FSProc, nullptr);
}

void BackToWindowedMode() {
    if (!fs.saved.full_screen) {
        FullScreen(nullptr, nullptr, nullptr);
        return;
    }
    CancelSteps();
    fs.saved.full_screen = 0;
    CatchErrors catching;
    XF86VidModeSwitchToMode(display, ScreenNumber(), &fs.saved.mode);
    toggled_sz(nullptr, reinterpret_cast<XtPointer>(intptr_t(fs.saved.size)), nullptr);

    Window area = XtWindow(DrawingArea());
    if (area) XUndefineCursor(display, area);
    XUngrabPointer(display, CurrentTime);

    XtVaSetValues(Dialog, XmNx, fs.saved.x, XmNy, fs.saved.y, nullptr);
    XMoveWindow(display, XtWindow(Dialog), fs.saved.x, fs.saved.y);
    // Warped after the move (the Part warps before it) and kept inside the
    // picture, so that the pointer is over it where the window is now and
    // the keys reach the machine.
    if (area) {
        const int right = 320 * ScreenSize() - 1, bottom = 240 * ScreenSize() - 1;
        XWarpPointer(display, None, area, 0, 0, 0, 0,
                     fs.saved.viewport_x < right ? fs.saved.viewport_x : right,
                     fs.saved.viewport_y < bottom ? fs.saved.viewport_y : bottom);
    }
    XRaiseWindow(display, XtWindow(XtParent(main_window)));
    XF86VidModeSetViewPort(display, ScreenNumber(), fs.saved.viewport_x, fs.saved.viewport_y);
    FocusPicture();
    XmToggleButtonSetState(FullScreenB, False, False);
}

bool InFullScreen() { return fs.saved.full_screen != 0; }
