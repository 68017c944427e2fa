// The Tape Recovery Tool over an arbitrary recording: the input is a raw
// capture (16-bit unsigned stereo) read through the file backend as the
// worker reads it, its 8-bit samples recovered with every trial; every block
// found is whole (its bytes, a summary, the pause) and lands on the tape as
// one listed ROM block with its " Pa=" text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sound/capture.h"
#include "tape/deck.h"
#include "tape/realtape.h"
#include "tape/tape.h"
#include "tools/ui_headless_tape.h"

static std::string path;
static std::vector<DecodedBlock> found;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("recovery");
    path = FuzzPath("rec.raw");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(path, data, size);
    CaptureDevice device;
    if (device.Open(path.c_str(), {"RecordingInit", 16, 2, 22050, true, false}) != 0) abort();
    std::vector<uint8_t> samples;
    uint8_t raw[4000];
    bool ended = false;
    while (!ended) {
        const int got = device.Read(raw, sizeof raw, -1, &ended);
        if (got % 4 || got > int(sizeof raw)) abort();
        for (int k = 0; k < got / 4; k++)
            samples.push_back(uint8_t((raw[4 * k + 1] + raw[4 * k + 3]) / 2));
    }
    if (samples.size() != size / 4) abort();
    found.clear();
    RecoveryTape(uint32_t(samples.size()), samples.data(), [](const DecodedBlock &b) { found.push_back(b); });
    FreeTape();
    HeadlessTapeReset();
    for (const DecodedBlock &b : found) {
        if (b.bytes.size() < 2 || b.bytes.size() > 65535 || b.summary.empty() || b.pause != 1000) abort();
        AddDecodedBlock(b);
    }
    size_t n = 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next, n++)
        if (p->kind != 0x10 || size_t(p->length) != found[n].bytes.size()) abort();
    if (n != found.size() || HeadlessTapeList().size() != n) abort();
    for (const std::string &line : HeadlessTapeList())
        if (line.find(" Pa=1000") == std::string::npos) abort();
    FreeTape();
    return 0;
}
