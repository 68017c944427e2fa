// The processor clock as the reset and the tape change it.
#include "core/speed.h"

#include "core/frame.h"
#include "core/ui.h"

int z80_speed_saved = 0;
int z80_max_spd = 0;
int z80_speed_calculated = 0;
int emulator_speed = 100;
int tape_loading_method = 0;

void setZ80spd_100(void *, int clock, void *) {
    SetScaleValue(scale, clock);
    SetScaleValue(scale1, clock * 1000 / 35);
    Set_z80times_per_line(clock);
}

void MaxSpeenND_Start() {
    if (tape_loading_method != 1) return;
    if (z80_max_spd != 0) setZ80spd_100(nullptr, z80_max_spd, nullptr);
    else if (z80_speed_calculated != 0) setZ80spd_100(nullptr, z80_speed_calculated, nullptr);
}

void MaxSpeenND_Stop() {
    if (tape_loading_method == 1 && z80_speed_saved != 0) setZ80spd_100(nullptr, z80_speed_saved, nullptr);
}
