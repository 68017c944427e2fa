// The seam of core/ui.h for the real window: handles become Widgets and
// Pixmaps. The frame engine's registration is the event loop's
// (frontend/main_loop_motif.cpp), the frame's way to the window the
// image's (display/display_x11.cpp); the incremental Xlib drawing
// (display/xlib_x11.cpp) and the lamps (display/leds_x11.cpp) define the
// seam's drawing calls.
#include "core/ui.h"

#include <Xm/Label.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "frontend/mainwindow_motif.h"

void SetIconOnButton(UiObject &pixmap, UiObject &button) {
    if (!button.native) return;
    Pixmap p = AsPixmap(pixmap);
    if (p != None) XtVaSetValues(AsWidget(button), XmNbackgroundPixmap, p, nullptr);
}

void SetToggleQuietly(UiObject &toggle, int state) {
    if (toggle.native) XmToggleButtonSetState(AsWidget(toggle), state ? True : False, False);
}

void EnableWidget(UiObject &w) {
    if (w.native) XtSetSensitive(AsWidget(w), True);
}
void DisableWidget(UiObject &w) {
    if (w.native) XtSetSensitive(AsWidget(w), False);
}
void ManageWidget(UiObject &w) {
    if (w.native) XtManageChild(AsWidget(w));
}
void UnmanageWidget(UiObject &w) {
    if (w.native) XtUnmanageChild(AsWidget(w));
}

void SetLabelText(UiObject &label, const char *text) {
    if (!label.native) return;
    XmString s = XmStringCreate(const_cast<char *>(text ? text : ""), const_cast<char *>("chset2"));
    XtVaSetValues(AsWidget(label), XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void SetScaleValue(UiObject &scale, int value) {
    if (!scale.native) return;
    int lo = 0, hi = 0;
    XtVaGetValues(AsWidget(scale), XmNminimum, &lo, XmNmaximum, &hi, nullptr);
    XmScaleSetValue(AsWidget(scale), value < lo ? lo : value > hi ? hi : value);
}

void ui_FocusDrawingArea() {
    if (drawing_a.native) XmProcessTraversal(AsWidget(drawing_a), XmTRAVERSE_CURRENT);
}
