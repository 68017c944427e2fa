// The speed controls' Motif callbacks: each takes the value from the scale's
// callback record (or the button's client data) and calls the core.
#include "frontend/speed_motif.h"

#include <Xm/Scale.h>
#include <cstdint>

#include "core/speed.h"

namespace {

// The scale's new value; false when called without a scale record.
bool ScaleValue(XtPointer call, int &value) {
    auto *cbs = static_cast<XmScaleCallbackStruct *>(call);
    if (!cbs) return false;
    value = cbs->value;
    return true;
}

} // namespace

void setZ80spd(Widget, XtPointer, XtPointer call) {
    int v;
    if (ScaleValue(call, v)) ClockFromMhzControl(v);
}

void setZ80spd_ps(Widget, XtPointer, XtPointer call) {
    int p;
    if (ScaleValue(call, p)) ClockFromPercentControl(p);
}

void set_emulator_spd(Widget, XtPointer, XtPointer call) {
    int s;
    if (ScaleValue(call, s)) EmulatorSpeedFromControl(s);
}

void PredefinedSpeedCB(Widget, XtPointer client, XtPointer) {
    setZ80spd_100(nullptr, int(reinterpret_cast<intptr_t>(client)), nullptr);
}
