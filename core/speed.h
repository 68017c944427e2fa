// The emulated processor clock and the frame pace.
#pragma once

extern int z80_speed_saved; // clock that fast loading returns to
extern int z80_max_spd;
extern int z80_speed_calculated;
extern int emulator_speed;  // percent
extern int tape_loading_method;

void setZ80spd_100(void *w, int clock, void *call);
void MaxSpeenND_Start();
void MaxSpeenND_Stop();
