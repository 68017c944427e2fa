// The indicator lamps on the X server: three bars 3 pixels high in the
// small drawing area at the right of the status bar, purple for a channel
// on the envelope and green for a fixed volume (display/leds.cpp decides
// their lengths). F6 and the Leds setting switch them off and on.
// Ways in: UpdateLeds (the seam, once a frame), SetUpLeds (by SetStatusBar),
// drawing_events_leds (the area's expose), ShowHideLeds (F6).
#include "display/leds_x11.h"

#include <Xm/Xm.h>

#include "display/leds.h"
#include "frontend/config.h"
#include "frontend/mainwindow_motif.h"
#include "sound/sound.h"

namespace {

Window ledsWindow = 0; // the lamp area's window, from its expose
int ledsY = 0;         // top of bar A: the model icon's offset within the status bar
GC gcleds = nullptr;
unsigned long paletteleds[3]; // purple, green, then "LightGrey"

void Paletteleds() {
    int screen = DefaultScreen(display);
    Colormap map = DefaultColormap(display, screen);
    static const unsigned short kLamp[2][3] = {{128, 0, 128}, {0, 128, 0}}; // envelope, fixed volume
    for (int i = 0; i < 2; i++) {
        XColor c;
        c.red = (unsigned short)(kLamp[i][0] * 256);
        c.green = (unsigned short)(kLamp[i][1] * 256);
        c.blue = (unsigned short)(kLamp[i][2] * 256);
        c.flags = DoRed | DoGreen | DoBlue;
        paletteleds[i] = XAllocColor(display, map, &c) ? c.pixel : BlackPixel(display, screen);
    }
    XColor grey, exact;
    paletteleds[2] =
        XAllocNamedColor(display, map, "LightGrey", &grey, &exact) ? grey.pixel : WhitePixel(display, screen);
}

void ClearLeds() {
    if (ledsWindow) XClearWindow(display, ledsWindow);
    LedsCleared();
}

} // namespace

void SetUpLeds(Widget area) {
    XtAddCallback(area, XmNexposeCallback, drawing_events_leds, nullptr);
    ledsWindow = 0; // the new area's window comes with its expose
    if (gcleds) return;
    int screen = DefaultScreen(display);
    XGCValues values;
    values.foreground = BlackPixel(display, screen);
    values.background = WhitePixel(display, screen);
    gcleds = XCreateGC(display, RootWindow(display, screen), GCForeground | GCBackground, &values);
    Paletteleds();
}

void drawing_events_leds(Widget area, XtPointer, XtPointer) {
    Widget icon = AsWidget(show_mode);
    if (icon && status_bar && XtWindow(icon) && XtWindow(status_bar)) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, XtWindow(icon), XtWindow(status_bar), 0, 0, &x, &y, &child);
        ledsY = y;
    }
    // The three bars take 9 rows: an icon lower in the status bar than the
    // area leaves room for would push the last bars out of sight.
    Dimension height = 0;
    XtVaGetValues(area, XmNheight, &height, nullptr);
    if (ledsY > int(height) - 9) ledsY = int(height) - 9;
    if (ledsY < 0) ledsY = 0;
    ledsWindow = XtWindow(area);
    ClearLeds();
}

void ShowHideLeds() {
    SetLedsShown(1 - CurrentConfig().leds_global);
    ClearLeds();
}

void UpdateLeds() {
    LedsDrawing d = LedsStep(CurrentConfig().leds_global, SoundOn());
    if (d.action == LedsDrawing::kNothing || !ledsWindow || !gcleds) return;
    XClearWindow(display, ledsWindow);
    if (d.action != LedsDrawing::kBars) return;
    for (int i = 0; i < 3; i++) {
        if (d.length[i] == 0) continue;
        XSetForeground(display, gcleds, paletteleds[d.colour[i] & 1]);
        XFillRectangle(display, ledsWindow, gcleds, 0, ledsY + 3 * i, unsigned(d.length[i]), 3);
    }
}
