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

int z80_speed_saved = 0;
int z80_max_spd = 0;
int z80_speed_calculated = 0;
int emulator_speed = 100;
int tape_loading_method = 0;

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
    if (z80_max_spd != 0) return z80_max_spd;
    return z80_speed_calculated;
}

void FastLoadingStart() {
    if (tape_loading_method != 1) return;
    int clock = FastLoadingClock();
    if (clock != 0) setZ80spd_100(nullptr, clock, nullptr);
}

void FastLoadingStop() {
    if (tape_loading_method == 1 && z80_speed_saved != 0) setZ80spd_100(nullptr, z80_speed_saved, nullptr);
}

// The speed settings as at start-up, before a configuration is applied (tests).
void SpeedReset() {
    z80_speed_saved = z80_max_spd = z80_speed_calculated = 0;
    emulator_speed = 100;
    tape_loading_method = 0;
}
