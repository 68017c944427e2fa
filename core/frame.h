// The frame loop: the timing table of each model, running the processor for
// a budget of T-states with one interrupt offer per frame, the per-frame
// function timerfunc, the pacing rule of the work procedure, pause and
// resume, the register dump and the fatal-error exit.
// Ways in: timerfunc(), RunTStates(), video()/VideoAt(), Set_z80times_per_line().
#pragma once
#include <cstdint>

extern int t_top;      // T-states from the interrupt to the first displayed line
extern int t_left;      // T-states of a line before its first displayed pixel
extern int t_right;      // T-states of a line after its last displayed pixel
extern int t_bottom;      // T-states after the last displayed line to the interrupt
extern int t_frame; // T-states of the whole frame
extern int z80_spd_new;  // clock of the table, in 100 kHz units (35 = 3.5 MHz)
// Clocks the table is computed for; others are taken as the nearest. The top
// keeps clock x frame length inside 32 bits with room to spare.
constexpr int kClockMin = 1, kClockMax = 10000; // 0.1 MHz .. 1 GHz
constexpr int ClampClock(int clock) {
    return clock < kClockMin ? kClockMin : clock > kClockMax ? kClockMax : clock;
}

extern int Z80NTtodo;  // T-state balance carried between runs (at most 3; below 2.5 MHz a drawn
                       // frame leaves the T-states its beam ran ahead as a negative balance)
extern int tcounter;   // T-states since the sound last consumed the frame's events
extern int last_step_tstates;  // T-states of the instruction just executed
extern int ready;      // frames run only while 1
extern unsigned long wpid; // registered work procedure, 0 = none
extern int emu_paused;
extern int timeout;    // ms between frames when nothing else paces the loop
extern int64_t otime, ntime;
extern int not_draw, not_draw_start;
extern int flashcounter; // 0..32; attributes with FLASH are inverted above 15
extern int tape_status_shown;
extern char tstring[300];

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
