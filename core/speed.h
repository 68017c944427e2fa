// The two speeds of the emulation. The processor clock (0.1 MHz units, 35 =
// 3.5 MHz) sets how many T-states a frame gets; the emulator speed (percent)
// sets how fast the frames follow each other. Fast loading raises the clock
// while a tape plays through the signal and brings it back to the saved
// clock afterwards. The settings dialog's scales and buttons call the
// control functions below through their Motif callbacks
// (frontend/speed_motif.h); the reset, F12 and the tape call setZ80spd_100.
// Ways in: setZ80spd_100, ClockFromMhzControl, ClockFromPercentControl,
// EmulatorSpeedFromControl, PredefinedSpeeds, PredefinedSpeedLabel,
// FastLoadingStart, FastLoadingStop, FastLoadingClock.
#pragma once
#include <cstddef>

// Settings handed over by the configuration (keys Emulator_Speed,
// TapeLoadingMethod, Z80_Max_Spd) and what applying it measured.
// The clock fast loading returns to (35 once the configuration is applied).
int SavedClock();
void SetSavedClock(int clock);
// The fast-loading clock in 0.1 MHz; 0 = the measured one.
int FastLoadingMaxClock();
void SetFastLoadingMaxClock(int clock);
// The measured fast-loading clock in 0.1 MHz; 0 = none.
int MeasuredClock();
void SetMeasuredClock(int clock);
// The frame pace in percent, as set (SetEmulatorSpeed applies it).
int EmulatorSpeedPercent();
void SetEmulatorSpeedPercent(int percent);
// 0 "Slow loading", 1 "Fast loading".
int TapeLoadingMethod();
void SetTapeLoadingMethod(int method);
// Their storage, for the configuration reader that fills it in place.
int *EmulatorSpeedStorage();
int *TapeLoadingMethodStorage();
int *FastLoadingMaxClockStorage();

// Ranges of the two clock controls and the speed control.
constexpr int kClockControlMin = 3, kClockControlMax = 700;         // 0.3 - 70.0 MHz
constexpr int kPercentControlMin = 100, kPercentControlMax = 20000; // 10.0 - 2000.0 %
constexpr int kEmulatorSpeedMin = 10, kEmulatorSpeedMax = 200;      // percent
constexpr int kMaxPredefinedSpeeds = 9;

// The clock as a value of the percent control (0.1 % of 3.5 MHz) and back,
// both in integer division.
constexpr int ClockToPercent(int clock) { return clock * 1000 / 35; }
constexpr int PercentToClock(int percent) { return percent * 35 / 1000; }

// Sets the clock and moves both clock controls (where they exist) to it.
void setZ80spd_100(void *w, int clock, void *call);
// The MHz control moved to v (0.1 MHz): the percent control follows, the clock is v.
void ClockFromMhzControl(int v);
// The percent control moved to p (0.1 %): the MHz control and the clock follow.
void ClockFromPercentControl(int p);
// The emulator speed control moved to s percent: the frame period and the
// sound samples per frame follow.
void EmulatorSpeedFromControl(int s);

// Up to nine clocks above 0 read from a Predefined_Z80_Speeds text (blank
// separated whole numbers; reading stops at the first word that is not one).
// Returns how many were stored in clocks.
int PredefinedSpeeds(const char *text, int clocks[kMaxPredefinedSpeeds]);
// The button label of a clock: "%1.1f Mhz" of clock / 10.
void PredefinedSpeedLabel(int clock, char *out, size_t size);

// The clock fast loading uses: Z80_Max_Spd, else the measured one, else 0
// (the clock stays).
int FastLoadingClock();
// A tape starts playing through the signal: with "Fast loading", the clock
// goes to FastLoadingClock().
void FastLoadingStart();
// The tape stops, pauses or hands over to a trap: with "Fast loading", the
// clock goes back to the saved one.
void FastLoadingStop();
// The settings above as at start-up (tests).
void SpeedReset();
