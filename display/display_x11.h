// The X side of the picture: the shared-memory image behind the drawing
// area's window, its set-up at the first expose and its release, and the
// display-mode, size, filter and scan switches. Ways in: drawing_events (the
// expose callback), TryInitScreen, ReleaseImage, toggled*.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

Window ScreenWindow(); // the drawing area's window, 0 before it is realised
extern int screen_created; // 0 until the current drawing area's first expose set the image up
extern char *videomemory;  // the attached segment, null when none
extern Pixmap pixmap;      // the shared-memory pixmap made from it

// Result codes of the set-up, with their texts.
extern const char *const ERR_XI_STR[12];

int TryInitScreen();
// Detaches and removes the image; nothing when none is set up.
void ReleaseImage();

void drawing_events(Widget w, XtPointer client, XtPointer call);
// Settings toggles: client data 1-4 = 50, 25, 16, 8 frames a second in
// shared-memory mode, 5 = Xlib mode.
void toggled(Widget w, XtPointer client, XtPointer call);
// Settings toggles "Single size" (client data 1) and "Double size" (2), and
// the full-screen switch with no call data: a new size recreates the
// drawing area and restarts the frames at its first expose.
void toggled_sz(Widget w, XtPointer size, XtPointer call);
void toggled_interpolation(Widget w, XtPointer client, XtPointer call);
void toggled_scan(Widget w, XtPointer client, XtPointer call);
