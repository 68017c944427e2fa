// The arithmetic behind the emulator speed and the fast-loading clock: the
// frame period and the sound samples per frame for a speed in percent, and
// the host's fast-loading clock measured from its BogoMIPS rating.
// Ways in: SetEmulatorSpeed (the speed control, the configuration),
// CalculateMaxZ80Spd (the configuration, with "/proc/cpuinfo").
#pragma once

// Largest sample count of one frame; the sound buffers are sized for it.
constexpr int MAX_SOUND_TICKS_PER_FRAME = 10000;

// emulator_speed = percent; timeout = 1900 / percent ms; the three sample
// counts scaled by timeout / 19, truncated and limited. A percent below 1
// is taken as 1 (the callers never give one).
void SetEmulatorSpeed(int percent);

// z80_speed_calculated = a quarter of the first "bogomips" value in the
// file (any letter case), truncated; 0 with a message when the file, the
// key or its colon is missing.
void CalculateMaxZ80Spd(const char *path);
