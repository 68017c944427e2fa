// Tape playback: the tick that moves the signal with emulated time (a
// sample every 82 or more T-states), the level heard through the beeper,
// the move to the next run when one is used up, the ROM load and save
// traps, the Play, Pause and Stop buttons and the loading-method arrows.
// The load trap takes only what the ROM would load anyway: the standard
// block that is playing (before its closing pause), or the one after a
// stretch of silence; a signal already under way is left for the ROM to read, and a
// block with another flag byte than the ROM asks for is passed over as the
// ROM passes it over.
// The tape ticks only while it needs to: a signal playing, Direct Tape
// reading the real tape, Direct MIC recording. Otherwise it sets the
// processor no deadline (the MIC capture follows the T-states by itself).
// Ways in: tapeF (after every processor run), TapeTStatesToNextTick (its
// deadline), TapeEarLevel, TapeIsPlaying, TapeStatus, the traps, the buttons.
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/ui.h"
#include "core/z80.h"
#include "core/msgbox.h"
#include "sound/sound.h"
#include "tape/capture.h"
#include "tape/deck.h"
#include "tape/realtape.h"
#include "tape/tape.h"

namespace {
int tape_traps = 1; // the ROM traps on (the setting "Tape_traps")
}
int TapeTraps() { return tape_traps; }
void SetTapeTraps(int on) { tape_traps = on; }
int *TapeTrapsStorage() { return &tape_traps; }
TapeDeck tape_deck;
unsigned char tape_signal[TAPE_BUFFER_BYTES];

int TapeNextKind() { return tape_store.current ? tape_store.current->kind : 0; }

void tapeTick() {
    const int since_last = 79 - int16_t(tape_deck.tick_countdown); // T-states since the last tick
    tape_deck.tick_countdown = 79;
    MicCaptureTick(TapeOutLevel());
    if (tape_deck.direct_tape == 1) {
        DirectTapeTick(since_last);
        return;
    }
    if (tape_deck.pos >= tape_deck.len || tape_deck.paused == 1) return;
    tape_deck.pos++;
    SoundTapeLevel(TapeSignalLevel());
    if (tape_deck.pos >= tape_deck.len && !TapeRunOver()) tapeFill_tape(0);
}

constexpr uint16_t kLoadTrapPoint = 0x0556; // LD-BYTES: the trap there may start the tape

int TapeTStatesToNextTick() {
    if (TapeNeedsTicks()) return int16_t(tape_deck.tick_countdown) + 3;
    // A run stops before the load trap's point; the trap may start the tape
    // without ending the run, so that run is kept to one instruction and
    // the next one has the tape's deadline.
    return pz80.PC == kLoadTrapPoint ? 1 : kNoTapeTick;
}

int TapeEarLevel() { return tape_deck.direct_tape ? DirectTapeEarLevel() : TapeSignalLevel(); }
int TapeIsPlaying() { return tape_deck.pos < tape_deck.len && !tape_deck.paused; }
int TapePaused() { return tape_deck.paused; }
int DirectTapeOn() { return tape_deck.direct_tape; }

TapeStatusLine TapeStatus() {
    const TapeStatusLine line{tape_deck.paused, tape_deck.show_status, tape_deck.pos, tape_deck.len};
    if (tape_deck.paused == 0 && tape_deck.show_status == 1) tape_deck.show_status = 0;
    return line;
}

int TapeRunOver() {
    if (tape_deck.run_last) tape_store.current = tape_deck.run_last;
    tape_deck.run_last = nullptr;
    if (TapeNextNext() == 1) {
        tape_SetActiveAndPause(tape_store.first);
        FastLoadingStop();
        return 1;
    }
    return 0;
}

int TapeNextNext() {
    if (!tape_store.first) {
        tape_store.current = nullptr;
        return 1;
    }
    TapeBlock *const from = tape_store.current;
    TapeBlock *p = from ? from->next : tape_store.first;
    bool wrapped = false;
    for (;;) {
        if (!p) {
            if (wrapped) return 1; // no candidate at all
            wrapped = true;
            p = tape_store.first;
        }
        if (p == from) return 1;
        if (p->list_position != 0 && !IsSkippedTapeBlock(p)) break;
        p = p->next;
    }
    tape_store.current = p;
    EnsureVisibleAndSelect(p->list_position);
    return wrapped ? 1 : 0;
}

int TapeTrapAllowed() {
    if (TrdosPaged() || !tape_store.current) return 0;
    if (IsSkippedTapeBlock(tape_store.current)) TapeNextNext();
    return IsStandardRomBlock(tape_store.current);
}

// The ROM loads `block` at once: its bytes when its flag is the one asked
// for (A), else nothing and the carry clear, as LD-BYTES returns from a
// block of another kind. Then the next block plays.
static void TakeBlock(TapeBlock *block) {
    tape_store.current = block;
    if (block->data[0] == pz80.AF.b.h)
        TapeTrapLoadBytes(pz80.IX.w, pz80.DE.w);
    else
        pz80.AF.b.l &= uint8_t(~FLAG_C);
    TapeSignalCut();
    tape_deck.show_status = 1;
    tape_deck.pending_pause_ms = TapeParams<RomBlockParams>(block).pause;
    tape_deck.run_last = nullptr;
    tape_deck.len = tape_deck.pos = 0;
    if (TapeNextNext() == 1) { // that was the last block
        tape_SetActiveAndPause(tape_store.first);
        FastLoadingStop();
        return;
    }
    tapeFill_tape(0);
}

int TapeLoadTrap() {
    if (tape_deck.direct_tape || tape_deck.paused) return 0; // a paused tape waits for Play
    if (tape_deck.pos < tape_deck.len) {
        if (!tape_traps || TrdosPaged()) return 0;
        if (TapeBlock *block = TapeRunTakeable()) {
            TakeBlock(block);
            return 1;
        }
        // The ROM reads a signal under way; silence it would only wait through.
        if (!TapeRunQuiet()) return 0;
        if (TapeRunOver()) return 0; // the end of the tape
        if (!TapeTrapAllowed()) {
            tapeFill_tape(0);
            return 0;
        }
    } else if (!TapeTrapAllowed()) {
        tapeFill_tape(1);
        return 0;
    }
    TakeBlock(tape_store.current);
    return 1;
}

void TapeTrapLoadBytes(uint16_t ix, uint16_t de) {
    const TapeBlock *block = tape_store.current;
    if (!block || block->length < 1) return;
    // A shorter block than DE asks for leaves the rest of the memory alone.
    const uint32_t have = uint32_t(block->length) - 1;
    const uint32_t n = de < have ? de : have;
    for (uint32_t i = 0; i < n; i++)
        WriteByte(uint16_t(ix + i), block->data[1 + i]);
}

void TapeTrapSave() {
    static uint8_t block[65537];
    const uint16_t ix = pz80.IX.w, de = pz80.DE.w;
    uint8_t x = pz80.AF.b.h;
    block[0] = x;
    for (uint32_t i = 0; i < de; i++) {
        const uint8_t v = ReadByte(uint16_t(ix + i));
        block[1 + i] = v;
        x ^= v;
    }
    block[de + 1] = x;
    RomBlockParams p{1000, uint16_t(de + 2)};
    AddTapeBlock("", 0x10, int32_t(de) + 2, block, sizeof p, &p, 1);
    tape_deck.show_status = 1;
}

void tape_playF(void *, void *, void *) {
    if (tape_deck.direct_tape == 1) {
        MessageBoxErr("Can't play. Emulator uses real tape.");
        return;
    }
    if (tape_deck.paused == 1) {
        tape_deck.paused = 0;
        EnableWidget(tape_stop);
        EnableWidget(tape_pause);
        DisableWidget(tape_play);
        FastLoadingStart();
        if (tape_deck.pos < tape_deck.len) return;
        // Go on after the block that stopped the run; a tape rewound while
        // paused starts at its current block.
        if (tape_deck.run_last) {
            tape_store.current = tape_deck.run_last;
            tape_deck.run_last = nullptr;
            TapeNextNext();
        }
    }
    tapeFill_tape(1);
}

void tape_pauseF(void *, void *, void *) {
    tape_deck.paused = 1;
    EnableWidget(tape_stop);
    DisableWidget(tape_pause);
    EnableWidget(tape_play);
    SetLabelText(tape_status, "TAPE PAUSED");
    SetTapeStatusShown(1);
    FastLoadingStop();
}

void tape_stopF(void *, void *, void *) {
    // A stopped block is not played again; a rewound tape has none.
    if (tape_deck.pos < tape_deck.len || tape_deck.run_last) TapeNextNext();
    TapeSignalCut();
    tape_deck.run_last = nullptr;
    tape_deck.len = tape_deck.pos = 0;
    tape_deck.show_status = 0;
    tape_IsPlayable(tape_store.current);
    DisableWidget(tape_stop);
    DisableWidget(tape_pause);
    tape_deck.paused = 0;
    FastLoadingStop();
}

void tape_SetActiveAndPause(TapeBlock *block) {
    if (!block) return;
    EnsureVisibleAndSelect(GetTapePos(block));
    tape_store.current = block;
    tape_deck.run_last = nullptr;
    tape_IsPlayable(block);
    DisableWidget(tape_pause);
    // A paused tape stays paused, and Stop or Play leave that state.
    if (tape_deck.paused)
        EnableWidget(tape_stop);
    else
        DisableWidget(tape_stop);
    tape_deck.len = tape_deck.pos = 0;
    TapeSignalRewind();
    tape_deck.show_status = 0;
}

void tape_ShowLoadingMethod() {
    SetTextFieldText(tape_q, TapeLoadingMethod() == 1 ? "Fast loading" : "Slow loading");
}

void tape_loading_methodDecrease(void *, void *, void *) {
    if (TapeLoadingMethod() == 0) return;
    SetTapeLoadingMethod(TapeLoadingMethod() - 1);
    tape_ShowLoadingMethod();
}

void tape_loading_methodIncrease(void *, void *, void *) {
    if (TapeLoadingMethod() == 1) return;
    SetTapeLoadingMethod(TapeLoadingMethod() + 1);
    tape_ShowLoadingMethod();
}

// The whole tape deck as at start-up: the store and the signal empty,
// playback stopped with the traps on, the captures empty (tests).
void TapeReset() {
    TapeStoreReset();
    TapeSignalReset();
    tape_traps = 1;
    tape_deck = TapeDeck{};
    ResetMicCapture();
    ResetDecoder();
}
