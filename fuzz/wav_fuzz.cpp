// The WAV reader over arbitrary bytes: at most one direct-recording block,
// whose length and used bits agree with its parameters, and whose signal
// stays in the buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tape/deck.h"
#include "tape/tape.h"
#include "fuzz/fuzz_input.h"
#include "tools/ui_headless.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("wav");
    path = FuzzPath("f.wav");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(path, data, size);

    ReadWAV(path.c_str());
    if (!tape_store.first) return 0;
    if (tape_store.first->next || tape_store.first->kind != 0x15) abort();
    const DirectRecParams p = TapeParams<DirectRecParams>(tape_store.first);
    if (Get24(p.data_length) != uint32_t(tape_store.first->length) || p.used > 8) abort();
    if (p.tstates_per_sample != 79 && p.tstates_per_sample != 158) abort();
    // The samples are the data: at most the bytes after the 44-byte header, twice at 11025.
    if (size_t(tape_store.first->length) > (size > 44 ? size - 44 : 0) * 8 * 2 / 8 + 1) abort();
    uint32_t pos = 0;
    Fill(tape_signal, &pos, tape_store.first);
    if (pos > TAPE_SAMPLES) abort();
    return 0;
}
