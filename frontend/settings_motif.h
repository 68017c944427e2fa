// The settings dialog (settings_motif.cpp).
#pragma once
#include <X11/Intrinsic.h>

// The toolbar's "Settings": builds the dialog at the first call, then pops
// it up without a grab, raised, its height fixed.
void settings_h(Widget w, XtPointer client, XtPointer call);
