// The tape signal and its playback over random block sequences: the input
// is a list of blocks of every kind with arbitrary parameters and data,
// then a list of steps (a new run, the end of a run, the load trap at some
// point of a run, Play, Pause, Stop, a rewind). No run may leave the
// signal buffer or fail to end, and the playing position stays inside the
// run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/z80.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "fuzz/fuzz_input.h"

namespace {

// The input, read a byte or a few at a time; zeros once it is used up.
struct Cursor {
    const uint8_t *p;
    size_t left;
    uint8_t Byte() {
        if (!left) return 0;
        left--;
        return *p++;
    }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
};

// Kinds and their parameter sizes as the readers store them.
struct Kind {
    uint8_t id;
    uint8_t params;
} const kKinds[] = {
    {0x10, 4}, {0x11, 18}, {0x12, 4}, {0x13, 0}, {0x14, 10}, {0x15, 8}, {0x20, 2},
    {0x21, 0}, {0x22, 0},  {0x23, 2}, {0x24, 2}, {0x25, 0},  {0x30, 0},
};

void AddBlock(Cursor &in) {
    const Kind &k = kKinds[in.Byte() % (sizeof kKinds / sizeof kKinds[0])];
    const int listed = in.Byte() & 1 ? 0 : 1;
    uint8_t params[18];
    for (int i = 0; i < k.params; i++)
        params[i] = in.Byte();
    uint8_t data[64];
    const int n = in.Byte() % (sizeof data + 1);
    for (int i = 0; i < n; i++)
        data[i] = in.Byte();
    // Make the odd standard block whose flag the ROM saves.
    if (k.id == 0x10 && n > 0 && (data[0] & 0x7F) == 0) data[0] = data[0] ? 0xFF : 0x00;
    AddTapeBlock("", k.id, n, data, k.params, params, listed);
}

void Check() {
    if (tape_deck.len > TAPE_SAMPLES || tape_deck.pos > tape_deck.len) abort();
    if (tape_store.first && !tape_store.current) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("tape-signal");
    // A bare 48K memory map for the trap's copy.
    SetModelName("48");
    SetRomAt0000(RamBank(0));
    SetRamAtC000(RamBank(1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    Cursor in{bytes, size};
    FreeTape();
    tape_deck.paused = 0;
    tape_deck.pos = tape_deck.len = 0;
    tape_deck.pending_pause_ms = 0;
    SetTrdosPaged(0);
    tape_deck.direct_tape = 0;
    SetTapeTraps(in.Byte() & 1);
    const int blocks = 1 + in.Byte() % 12;
    for (int i = 0; i < blocks; i++)
        AddBlock(in);
    tape_SetActiveAndPause(tape_store.first);
    Check();
    for (int step = 0; step < 24 && in.left; step++) {
        switch (in.Byte() % 8) {
        case 0: tapeFill_tape(in.Byte() & 1); break;
        case 1: // the run plays to its end
            if (tape_deck.pos < tape_deck.len && !tape_deck.paused) {
                tape_deck.pos = tape_deck.len - 1;
                tapeTick();
            }
            break;
        case 2: { // the ROM enters LD-BYTES somewhere in the run
            if (tape_deck.len) tape_deck.pos = uint32_t((uint64_t(in.Word()) * tape_deck.len) >> 16);
            pz80.AF.w = in.Word();
            pz80.IX.w = in.Word();
            pz80.DE.w = in.Word();
            TapeLoadTrap();
            break;
        }
        case 3: tape_playF(); break;
        case 4:
            if (tape_deck.pos < tape_deck.len) tape_pauseF();
            break;
        case 5: tape_stopF(); break;
        case 6: tape_SetActiveAndPause(tape_store.first); break;
        case 7: // a few ticks
            for (int i = in.Byte(); i > 0; i--)
                tapeTick();
            break;
        }
        Check();
    }
    FreeTape();
    return 0;
}
