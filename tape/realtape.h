// A real cassette recorder on the sound card input, three ways: the Tape
// Recovery Tool records in the background and recovers ROM blocks from each
// burst of signal (trying stronger smoothing and the inverted signal until
// the checksums come right); Direct Recording keeps the input bit for bit as
// one direct-recording block; Direct Tape feeds the input straight to the
// emulated EAR, a frame of samples at a time, which paces the emulation.
// The first two run on worker threads that only record and decode: their
// blocks and their input levels reach the main thread through a queue and a
// wake-up pipe, and the main thread appends them (RealTapeDeliver).
// Ways in: tape_sc_ROM_begin, Direct, direct_tape_start (the toggles),
// tape_DirectRecordingRead (tape tick), RealTapeDeliver (main loop),
// RealTapeShutdown (exit), RecoveryTape.
#pragma once
#include <cstdint>

#include "core/ui.h"
#include "tape/capture.h"
#include "tape/tape.h"

// ---- The toggles ----------------------------------------------------------

// " Tape Recovery Tool ", " Direct Recording " and the toolbar's Direct Tape.
extern UiObject tape_sc_ROMb, tape_sc_rec, Direct_TB;

void tape_sc_ROM_begin(int on);
void Direct(int on);
void direct_tape_start(int on);

// The device set-ups of the recovery (16-bit stereo, 22,050 Hz), Direct Tape
// (8-bit mono, 44,100 Hz, fragments) and Direct Recording (8-bit mono,
// 44,100 Hz): 0, or -1 after the message of the failed step.
int RecordingInit();
int RecordingInit3();
int RecordingInit4();

// ---- The recovery ---------------------------------------------------------

constexpr uint32_t RECOVERY_SAMPLES = 8 * 1024 * 1024; // 8-bit samples at 22,050 a second
constexpr int QUIET_LEVEL = 30;                        // an input level below this ends a burst

// Recovers the ROM blocks of `count` 8-bit samples; the blocks go to `emit`
// (the queue when null). Leaves verdict_style and howmuch as its final decode used them.
void RecoveryTape(uint32_t count, const uint8_t *samples, DecodedBlockEmit emit = nullptr);
// One pass of the [1 2 1] / 4 smoothing in place; the first two samples stay.
void SmoothSamples(uint8_t *samples, uint32_t count);
// The level of a stretch of new samples: maximum - minimum of every fifth.
int InputLevel(const uint8_t *samples, int count);

// ---- Direct Recording -----------------------------------------------------

constexpr uint32_t DIRECT_RECORDING_BITS = 16777216; // one-bit samples at 44,100 a second
constexpr int DIRECT_READ_BYTES = 8820;              // 0.2 s a read
uint32_t DirectRecordedBits();

// ---- Direct Tape ----------------------------------------------------------

// How long a frame's read waits for the device before the frame goes on
// with what came (the rest repeats the last level).
constexpr int DIRECT_TAPE_WAIT_MS = 500;
// A tape tick while Direct Tape is on, `tstates` after the last. The current
// sample follows the emulated time at 44,100 samples a second (a tick comes
// every 82 or more T-states, not at the sample rate): 882 samples are
// 70,000 T-states, after which the next frame of samples is read.
constexpr uint32_t DIRECT_TAPE_FRAME_TSTATES = 70000;
void DirectTapeTick(int tstates);
void DirectTapeNextFrame(); // the frame of samples is used up: read the next
// Reads the next 882 samples of the real tape (the frame's wait).
void tape_DirectRecordingRead();
// The EAR input while Direct Tape is on: bit 7 of the sample the emulated
// time has reached (44,100 x T-states / 3,500,000 = T-states x 63 / 5,000).
int DirectTapeEarLevel();

// ---- The hand-off to the main thread --------------------------------------

// The read end of the wake-up pipe: readable when a block or a level waits.
int RealTapeWakeFd();
// On the main thread: appends the waiting blocks to the tape (the SIGUSR1
// callback's work) and returns how many.
int RealTapeTakeBlocks();
// On the main thread: the newest input level not yet shown, -1 for none.
int RealTapeTakeLevel();
// Empties the wake-up pipe, appends the blocks and shows the newest level.
void RealTapeDeliver();

// The meter of the tape window (defined by the front end and the headless
// seam): draws a level 0-255, or clears the meter.
void tape_show_rec_vol(int level);
void tape_ClearRecVol();
// The meter's colour for a level: 0 grey, 1 blue, 2 the middle band, 3 red.
int RecLevelColour(int level);

// 1 while the recovery or Direct Recording records.
int RecoveryOn();
int DirectRecordingOn();
// 1 once a read found the input at its end (a file read through, a FIFO's
// writer gone) since the last of the three was switched on.
int RealTapeInputEnded();

// Stops the workers for good (joins them) and closes the devices; the exit
// handler calls it. The state goes back to the start: also for tests.
void RealTapeShutdown();
