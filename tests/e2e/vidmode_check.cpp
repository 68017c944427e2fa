// What the window tests read from a server with the video-mode extension:
//   e2e-vidmode mode      -> "WIDTHxHEIGHT" of the mode in effect
//   e2e-vidmode viewport  -> "X Y" of the viewport
//   e2e-vidmode modes     -> one "WIDTHxHEIGHT" line per mode of the server
//   e2e-vidmode grabbed   -> exit 0 when another client holds the pointer grab
//   e2e-vidmode origin ID -> "X Y", the root position of window ID's corner
// Exit 2 when the display or the extension is missing.
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    Display *d = XOpenDisplay(nullptr);
    if (!d) return 2;
    int screen = DefaultScreen(d), ev = 0, err = 0;
    const char *what = argv[1];
    if (!strcmp(what, "origin") && argc == 3) {
        Window win = Window(strtoul(argv[2], nullptr, 0)), child;
        int x = 0, y = 0;
        XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        printf("%d %d\n", x, y);
        return 0;
    }
    if (!strcmp(what, "grabbed")) {
        int r = XGrabPointer(d, DefaultRootWindow(d), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                             CurrentTime);
        if (r == GrabSuccess) XUngrabPointer(d, CurrentTime);
        XCloseDisplay(d);
        return r == AlreadyGrabbed ? 0 : 1;
    }
    if (!XF86VidModeQueryExtension(d, &ev, &err)) return 2;
    if (!strcmp(what, "mode")) {
        int dotclock = 0;
        XF86VidModeModeLine line;
        if (!XF86VidModeGetModeLine(d, screen, &dotclock, &line)) return 1;
        printf("%dx%d\n", line.hdisplay, line.vdisplay);
    } else if (!strcmp(what, "viewport")) {
        int x = 0, y = 0;
        if (!XF86VidModeGetViewPort(d, screen, &x, &y)) return 1;
        printf("%d %d\n", x, y);
    } else if (!strcmp(what, "modes")) {
        int n = 0;
        XF86VidModeModeInfo **modes = nullptr;
        if (!XF86VidModeGetAllModeLines(d, screen, &n, &modes)) return 1;
        for (int i = 0; i < n; i++)
            printf("%dx%d\n", modes[i]->hdisplay, modes[i]->vdisplay);
        XFree(modes);
    } else {
        return 2;
    }
    XCloseDisplay(d);
    return 0;
}
