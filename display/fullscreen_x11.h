// Full-screen mode (XFree86 video-mode extension) and the way back.
// Ways in: FullScreen (the toolbar toggle's value-changed callback),
// BackToWindowedMode (F5: leaves full screen, or enters it).
#pragma once
#include <X11/Intrinsic.h>

void FullScreen(Widget w, XtPointer client, XtPointer call);
void BackToWindowedMode();
// The two delayed steps of entering (Xt timeouts, 250 ms apart): the window
// moved so that the picture's corner is at the origin, then the mode
// switched, the viewport locked, the pointer grabbed and hidden.
void FSProc(XtPointer client, XtIntervalId *id);
void FSProc1(XtPointer client, XtIntervalId *id);
bool InFullScreen();
