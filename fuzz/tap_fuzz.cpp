// The TAP reader over arbitrary bytes: whatever it reads is one list of ROM
// blocks in step with its lines, each as long as its record said, and a
// block the trap loads is copied without reading past it.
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
    FuzzSetUp("tap");
    path = FuzzPath("f.tap");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(path, data, size);

    ReadTAP(path.c_str());
    int lines = 0;
    size_t at = 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next) {
        if (p->kind != 0x10 || p->list_position != ++lines) abort();
        // Each block is the next non-empty record of the file.
        while (at + 2 <= size && (data[at] | data[at + 1] << 8) == 0)
            at += 2;
        const size_t n = at + 2 <= size ? size_t(data[at] | data[at + 1] << 8) : 0;
        if (size_t(p->length) != n || TapeParams<RomBlockParams>(p).length != n || at + 2 + n > size) abort();
        at += 2 + n;
        Details(p->kind, p->params_length, p->params, p->length, p->data);
        tape_store.current = p;
        TapeTrapLoadBytes(0x8000, 0xFFFF);
    }
    if (size_t(lines) != HeadlessTapeList().size()) abort();
    return 0;
}
