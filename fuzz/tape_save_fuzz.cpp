// The tape writers over whatever the TZX reader makes of arbitrary bytes:
// the tape saved as TZX and read back gives the same blocks (one version
// block more when the tape had none first); saved as TAP and read back, its
// ROM blocks; saved as WAV, a file whose header announces exactly the data
// it holds. No writer may read outside a block or claim a failure.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "tape/writers.h"

static std::string in, tzx, tap, wav;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("save");
    in = FuzzPath("in.tzx");
    tzx = FuzzPath("out.tzx");
    tap = FuzzPath("out.tap");
    wav = FuzzPath("out.wav");
    return 0;
}

using Block = std::vector<uint8_t>; // kind, params, data

static std::vector<Block> Store() {
    std::vector<Block> v;
    for (TapeBlock *p = tape_store.first; p; p = p->next) {
        Block b{p->kind};
        const uint8_t *params = static_cast<const uint8_t *>(p->params);
        b.insert(b.end(), params, params + p->params_length);
        b.insert(b.end(), p->data, p->data + p->length);
        v.push_back(b);
    }
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(in, data, size);
    ReadTZX(in.c_str());
    if (!tape_store.first) return 0;
    const bool own_version = tape_store.first->kind == 0x5A;
    std::vector<Block> roms;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        if (p->kind == 0x10 && p->length > 0) roms.push_back(Block(p->data, p->data + p->length));
    std::vector<Block> before = Store();
    long long total = 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        total += p->length;

    if (SaveTZX(tzx.c_str()) != 0) abort();
    ReadTZX(tzx.c_str());
    if (!own_version) before.insert(before.begin(), Block{0x5A, 1, 13});
    if (Store() != before) abort();

    if (SaveTAP(tap.c_str()) != 0) abort();
    ReadTAP(tap.c_str());
    std::vector<Block> back;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        back.push_back(Block(p->data, p->data + p->length));
    if (back != roms) abort();

    // The WAV of a short tape (a long one only takes long to synthesise).
    ReadTZX(in.c_str());
    if (total > 256 || !TapeWritableAsWav()) return 0;
    int blocks = 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        blocks++;
    if (blocks > 4) return 0;
    if (SaveWAV(wav.c_str()) != 0) abort();
    std::vector<uint8_t> file;
    FILE *f = fopen(wav.c_str(), "rb");
    if (!f) abort();
    int c;
    while ((c = fgetc(f)) != EOF)
        file.push_back(uint8_t(c));
    fclose(f);
    if (file.size() < 45) abort();
    auto u32 = [&](size_t at) {
        return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24);
    };
    const uint32_t announced = u32(40);
    if (u32(4) != file.size() - 8 || 44 + announced + (announced & 1) != file.size()) abort();
    return 0;
}
