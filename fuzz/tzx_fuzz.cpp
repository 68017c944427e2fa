// The TZX reader over arbitrary bytes, then what the tape does with the
// blocks it read: the list texts, the View texts, the trap's copy and the
// signal of the first runs. The store must stay one list in step with its
// lines, and no run may leave the signal buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/memory.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "fuzz/fuzz_input.h"
#include "tools/ui_headless.h"
#include "tools/ui_headless_tape.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("tzx");
    path = FuzzPath("f.tzx");
    return 0;
}

static void CheckStore() {
    int lines = 0;
    bool next_found = tape_store.current == nullptr;
    for (TapeBlock *p = tape_store.first; p; p = p->next) {
        if (p->length < 0 || !p->data || !p->params) abort();
        if (p->list_position != 0 && p->list_position != ++lines) abort();
        next_found |= p == tape_store.current;
    }
    if (!next_found || size_t(lines) != HeadlessTapeList().size()) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(path, data, size);

    SetTapeTraps(int(size & 1));
    ReadTZX(path.c_str());
    CheckStore();
    for (TapeBlock *p = tape_store.first; p; p = p->next) {
        Details(p->kind, p->params_length, p->params, p->length, p->data);
        const char *title = nullptr;
        free(TapeViewText(p, &title));
    }
    if (!tape_store.first) return 0;
    // A block of many kilobytes only makes a long signal, slowly.
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->length > 4096) return 0;

    tape_store.current = tape_store.first;
    if (TapeTrapAllowed()) TapeTrapLoadBytes(0x8000, 0xFFFF);
    tape_store.current = tape_store.first;
    for (int run = 0; run < 6 && tape_store.current; run++) {
        tapeFill_tape(run == 0);
        if (tape_deck.len > TAPE_SAMPLES || tape_deck.pos > tape_deck.len) abort();
        if (tape_deck.paused)
            tape_playF();
        else if (tape_deck.len == 0 || TapeRunOver())
            break;
    }
    CheckStore();
    // Deleting every block one by one keeps the lines in step.
    while (tape_store.first) {
        TapeDeleteBlock(tape_store.current ? tape_store.current : tape_store.first);
        CheckStore();
    }
    return 0;
}
