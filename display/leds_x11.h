// The indicator lamps' area at the right of the status bar (the X side).
// Ways in: SetUpLeds, drawing_events_leds, ShowHideLeds; UpdateLeds is in core/ui.h.
#pragma once
#include <X11/Intrinsic.h>

// Gives a new lamp area its expose callback; the first call also makes the
// graphics context and allocates the lamp colours.
void SetUpLeds(Widget area);
void drawing_events_leds(Widget area, XtPointer client, XtPointer call);
// F6: the lamps off or on again, the area cleared at once.
void ShowHideLeds();
