// The tape deck's own state: where the head is in the synthesised signal,
// the level synthesis carries on from, the play/pause state, the tick's
// countdown and the Direct Tape input. It is shared by the tape's own files
// (store, signal, playback, real tape) and by the tape's white-box tests;
// the rest of the emulator reaches it only through tape/tape.h's functions
// (TapeEarLevel, tapeF, TapeIsPlaying, TapeTStatesToNextTick, TapeStatus,
// DirectTapeOn, TapePaused).
#pragma once
#include <cstdint>

#include "tape/tape.h"

constexpr uint32_t DIRECT_TAPE_SAMPLES = 882; // a frame of Direct Tape input at 44,100 a second

struct TapeDeck {
    uint32_t pos = 0;              // sample under the head (tape_pos)
    uint32_t len = 0;              // valid samples of the playing run (tape_len)
    uint8_t level = 0;             // level of the next pulse, kept from block to block and run to run
    uint16_t pending_pause_ms = 0; // ms a trap-loaded block still owes as silence
    int paused = 0;                // Pause was pressed (tape_paused)
    int show_status = 0;           // status line: 0 none, 1 show once, 2 show with progress (showQTape)
    uint16_t tick_countdown = 0;   // T-states to the next tick, as a signed 16-bit count (tape_rew_counter)
    TapeBlock *run_last = nullptr; // last block of the playing run
    int direct_tape = 0;           // 1 while a real tape feeds the EAR input (direct_recording)
    uint8_t direct_samples[DIRECT_TAPE_SAMPLES] = {}; // the frame of real-tape samples being played
    int direct_sample = 0;                            // the one last heard
    uint32_t direct_tape_tstates = 0;                 // T-states into that frame
};
// The one deck; the tape's files share it (nothing outside tape/ writes it).
extern TapeDeck deck;
// The signal that plays: one sample a bit, the first of a byte in its top
// bit. Apart from the deck because a 20 MiB struct cannot be reset by value.
extern unsigned char tape_signal[TAPE_BUFFER_BYTES];

// The sample of the synthesised signal under the head (1 = high).
inline int TapeSignalLevel() { return deck.pos < TAPE_SAMPLES ? b2bget(tape_signal, deck.pos) : 0; }
