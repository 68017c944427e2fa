// The processor clock and the emulator speed as the controls, the reset, the
// tape and the configuration change them. The clock goes to the frame loop's
// timing table (Set_z80times_per_line); the speed to the frame period and
// the sound samples per frame (SetEmulatorSpeed). No widgets here: the
// controls are reached through the UI seam's handles scale and scale1, which
// are null until the settings dialog exists.
#include "core/speed.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/frame.h"
#include "core/speed_calc.h"
#include "core/ui.h"

namespace {
// The speed settings.
struct SpeedSettings {
    int z80_speed_saved = 0;      // clock fast loading returns to, 0.1 MHz
    int z80_max_spd = 0;          // fast-loading clock, 0.1 MHz; 0 = the measured one
    int z80_speed_calculated = 0; // measured fast-loading clock, 0.1 MHz; 0 = none
    int emulator_speed = 100;     // frame pace, percent
    int tape_loading_method = 0;  // 0 slow, 1 fast loading
};
SpeedSettings speed;
} // namespace

int SavedClock() { return speed.z80_speed_saved; }
void SetSavedClock(int clock) { speed.z80_speed_saved = clock; }
int FastLoadingMaxClock() { return speed.z80_max_spd; }
void SetFastLoadingMaxClock(int clock) { speed.z80_max_spd = clock; }
int MeasuredClock() { return speed.z80_speed_calculated; }
void SetMeasuredClock(int clock) { speed.z80_speed_calculated = clock; }
int EmulatorSpeedPercent() { return speed.emulator_speed; }
void SetEmulatorSpeedPercent(int percent) { speed.emulator_speed = percent; }
int TapeLoadingMethod() { return speed.tape_loading_method; }
void SetTapeLoadingMethod(int method) { speed.tape_loading_method = method; }
int *EmulatorSpeedStorage() { return &speed.emulator_speed; }
int *TapeLoadingMethodStorage() { return &speed.tape_loading_method; }
int *FastLoadingMaxClockStorage() { return &speed.z80_max_spd; }

void setZ80spd_100(void *, int clock, void *) {
    clock = ClampClock(clock); // Z80_Max_Spd or a host's rating may be anything
    SetScaleValue(scale, clock);
    SetScaleValue(scale1, ClockToPercent(clock));
    Set_z80times_per_line(clock);
}

void ClockFromMhzControl(int v) {
    SetScaleValue(scale1, ClockToPercent(v));
    Set_z80times_per_line(v);
}

void ClockFromPercentControl(int p) {
    SetScaleValue(scale, PercentToClock(p));
    Set_z80times_per_line(PercentToClock(p));
}

void EmulatorSpeedFromControl(int s) { SetEmulatorSpeed(s); }

int PredefinedSpeeds(const char *text, int clocks[kMaxPredefinedSpeeds]) {
    int found = 0;
    const char *p = text;
    // Nine numbers read as a scanf would: the first thing that is not a
    // number ends the list; zero, negative and out-of-range ones take a
    // place but make no button.
    for (int read = 0; read < kMaxPredefinedSpeeds; read++) {
        char *end = nullptr;
        errno = 0;
        long v = strtol(p, &end, 10);
        if (end == p) break;
        p = end;
        if (errno == 0 && v > 0 && v <= INT_MAX) clocks[found++] = int(v);
    }
    return found;
}

void PredefinedSpeedLabel(int clock, char *out, size_t size) {
    snprintf(out, size, "%1.1f Mhz", clock / 10.0);
}

int FastLoadingClock() {
    if (speed.z80_max_spd != 0) return speed.z80_max_spd;
    return speed.z80_speed_calculated;
}

void FastLoadingStart() {
    if (speed.tape_loading_method != 1) return;
    int clock = FastLoadingClock();
    if (clock != 0) setZ80spd_100(nullptr, clock, nullptr);
}

void FastLoadingStop() {
    if (speed.tape_loading_method == 1 && speed.z80_speed_saved != 0)
        setZ80spd_100(nullptr, speed.z80_speed_saved, nullptr);
}

// The speed settings as at start-up, before a configuration is applied (tests).
void SpeedReset() { speed = SpeedSettings{}; }
