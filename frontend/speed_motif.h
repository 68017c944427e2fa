// The Motif callbacks of the speed controls: the settings dialog's two clock
// scales, its emulator speed scale and its predefined-speed push buttons
// (client data: the clock in 0.1 MHz). They hand the scale's value to the
// core (core/speed.h).
#pragma once
#include <X11/Intrinsic.h>

// Value-changed and drag callbacks of the scale "Z80 Speed in Mhz".
void setZ80spd(Widget w, XtPointer client, XtPointer call);
// Value-changed and drag callbacks of the scale "Z80 Speed, %".
void setZ80spd_ps(Widget w, XtPointer client, XtPointer call);
// Value-changed and drag callbacks of the emulator speed scale.
void set_emulator_spd(Widget w, XtPointer client, XtPointer call);
// Activate callback of a "%1.1f Mhz" button; client data is its clock
// (XtPointer(intptr_t(clock))).
void PredefinedSpeedCB(Widget w, XtPointer client, XtPointer call);
