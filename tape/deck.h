// The tape's state that its own files share (store, readers, writers,
// signal, playback, captures, real tape) beside the deck (tape/tape.h,
// which tapeF reads inline): the signal buffer, the block list's ends and
// the ROM block summary's work area. Only tape/ and the tape's white-box tests
// include this header; the rest of the emulator goes through tape/tape.h's
// functions (TapeEarLevel, tapeF, TapeIsPlaying, TapeTStatesToNextTick,
// TapeStatus, DirectTapeOn, TapePaused, TapeFirstBlock, TapeCurrentBlock).
#pragma once
#include <cstdint>

#include "tape/tape.h"

// The signal that plays: one sample a bit, the first of a byte in its top
// bit. Apart from the deck because a 20 MiB struct cannot be reset by value.
extern unsigned char tape_signal[TAPE_BUFFER_BYTES];

// The sample of the synthesised signal under the head (1 = high).
inline int TapeSignalLevel() { return tape_deck.pos < TAPE_SAMPLES ? b2bget(tape_signal, tape_deck.pos) : 0; }

// The block list (tape/store.cpp).
struct TapeStore {
    TapeBlock *first = nullptr;     // none when no tape is loaded (tapes)
    TapeBlock *current = nullptr;   // the block played or trapped next, its line selected (tape_next)
    TapeBlock *last = nullptr;      // the end, for appending
    TapeBlock *to_delete = nullptr; // the block the delete question is about (todelete)
    int list_lines = 0;             // lines in the tape list
};
extern TapeStore tape_store;

// The ROM block summary's work area (tape/store.cpp), also the captures'.
// Each thread has its own, so that a real-tape capture decoding on its
// worker thread and the list lines built on the main thread never share one.
struct SummaryWork {
    uint8_t tmpblock[65540] = {}; // length (2 bytes), then the block bytes
    uint32_t bytecounter = 0;     // block bytes in tmpblock
    uint8_t verdict_style = 6;    // which verdict texts Crc_Info uses (6 = list lines)
    uint8_t crc = 0;              // last verdict: 1 bad, 0 good
    int32_t good_checksums = 0;   // verdicts counted by Crc_Info
    int32_t bad_checksums = 0;    //
    int32_t recovery_passes = 0;  // pass count of the real-tape recovery (howmuch)
    char info_text[256] = "";     // Info()'s text (infobuffer)
    char msg[100] = "";           // Crc_Info()'s text
};
extern thread_local SummaryWork rom_summary;
