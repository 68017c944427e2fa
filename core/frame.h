// The frame loop: the timing table of each model, running the processor for
// a budget of T-states with one interrupt offer per frame, the per-frame
// function timerfunc with the drawn frame's beam walk (RunBeamFrame), the
// pacing rule of the work procedure, pause and resume, the register dump
// and the fatal-error exit.
// Ways in: timerfunc(), RunTStates(), RunBeamFrame(), video()/VideoAt(),
// Set_z80times_per_line(), the frame clock.
#pragma once
#include <cstdint>

// The frame's clock: the timing table of the model at its clock, the sound
// clock and the balance. It is the one exported frame-loop state because
// the processor's run loop advances the sound clock on every run and the
// renderer reads the table on every line; only this file and the run loop
// (core/z80.cpp) write it, everyone else through the functions below.
struct FrameClock {
    int t_top = 8960;     // T-states from the interrupt to the first displayed line
    int t_left = 8;       // T-states of a line before its first displayed pixel
    int t_right = 56;     // T-states of a line after its last displayed pixel
    int t_bottom = 7168;  // T-states after the last displayed line to the interrupt
    int t_frame = 69888;  // T-states of the whole frame
    int clock = 35;       // clock of the table, in 100 kHz units (35 = 3.5 MHz)
    int tcounter = 0;     // sound clock: T-states since the sound last consumed the frame's events
    int last_step_tstates = 0; // T-states of the instruction just executed
    // T-state balance carried between runs (at most 3; below 2.5 MHz a drawn
    // frame leaves the T-states its beam ran ahead as a negative balance)
    int balance = 0;
};
extern FrameClock frame_clock;
inline int SoundClock() { return frame_clock.tcounter; }
inline int FrameBalance() { return frame_clock.balance; }
inline int ProcessorClock() { return frame_clock.clock; }
// The sound restarts its clock each frame; tests set it.
void SetSoundClock(int tstates);
void SetFrameBalance(int tstates);

// Clocks the table is computed for; others are taken as the nearest. The top
// keeps clock x frame length inside 32 bits with room to spare.
constexpr int kClockMin = 1, kClockMax = 10000; // 0.1 MHz .. 1 GHz
constexpr int ClampClock(int clock) {
    return clock < kClockMin ? kClockMin : clock > kClockMax ? kClockMax : clock;
}

// The loop's running state and pace.
// Frames run only while running (init_timer/clear_timer; tests).
bool FramesRunning();
void SetFramesRunning(bool running);
// The registered work procedure, 0 = none.
unsigned long FrameWorkProc();
// Registers the video work procedure unless one is (the start-up).
void EnsureFrameWorkProc();
bool EmulatorPaused();
// ms between frames when nothing else paces the loop.
int FramePeriodMs();
void SetFramePeriodMs(int ms);
// When the last frame ran (ms, GetCurrentTime's clock).
void SetLastFrameTime(int64_t ms);
// Frames are drawn every `n`th (1 = all); FramesUntilDrawn counts down to the next.
void SetDrawEvery(int n);
int DrawEvery();
int FramesUntilDrawn();
// 0..32; attributes with FLASH are inverted above 15.
int FlashPhase();
void SetFlashPhase(int phase);
// Whether the tape status line shows a text (the frame loop clears it once).
int TapeStatusShown();
void SetTapeStatusShown(int shown);

// The beam's frame: 240 image lines (24 of border, 192 of picture, 24 of
// border), each with 160 visible T-states between t_left and t_right.
constexpr int kBeamLines = 240, kBeamLineSteps = 160;

void Set_z80times_per_line(int clock);
// T-states the renderer's beam passes in a drawn frame: its lines always
// spend 160 T-states on the visible pixels, whatever the clock.
int DrawnFrameTStates();
int RunTStates(int budget, int interrupt);
// Runs the processor while more than 3 T-states of `budget` are left, the
// tape ticking between instructions as it always does; returns the balance.
int RunProcessor(int budget);
void timerfunc();
int video();
// The pacing rule with the clock given: runs a frame when due, returns 1 if it did.
int VideoAt(int64_t now);
// When, in ms, the next frame is due without sound (for waiting without spinning).
int64_t NextFrameDue();
// Whether the pace is set by a blocking device rather than the clock.
bool PacedByDevice();
void init_timer();
void clear_timer();
// Every frame-loop variable back to its start-up value (tests).
void FrameLoopReset();
void emu_go_pause_h();
int64_t GetCurrentTime();
void PrintSpInfo();
[[noreturn]] void ExitWithError(int status, const char *text);

// Whether timerfunc draws its frames (when an image is attached; else they
// run undrawn).
void SetFrameDrawing(bool on);
// A frame drawn by the renderer's beam (display/render.h), its variant
// chosen: the processor runs each image line to its end, then the beam
// draws it. The T-states are DrawnFrameTStates().
void RunBeamFrame();
