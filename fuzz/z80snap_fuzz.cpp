// The .z80 loader over arbitrary bytes (versions 1 to 3, every hardware
// mode, page blocks whose lengths run past the data), and both
// decompressors on a copy of exactly the input's size, so that a read past
// the end is caught. Afterwards the machine must still be one the processor
// can run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory.h"
#include "core/z80.h"
#include "snapshot/snapshot.h"
#include "fuzz/fuzz_input.h"
#include "tools/ui_headless.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("z80");
    path = FuzzPath("f.z80");
    return 0;
}

static void CheckMachine() {
    if (pz80.IM > 2) abort();
    bool bank = false;
    for (int b = 0; b < 16; b++)
        bank |= memory_map.ram_at_c000 == RamBank(b);
    if (!bank) abort();
    if (memory_map.screen48 != memory_map.ram_4000_bfff + 0x4000 && memory_map.screen48 != RamBank(7)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(path, data, size);

    // The model the file is loaded on changes the paging it starts from.
    static const char *const models[] = {"48", "128", "Pentagon", "Scorpion"};
    SetModelName(models[size % 4]);
    SetPagingActive(1);
    SetPagingLatches(uint8_t(size >> 2), uint8_t(size & 0x10));
    const char *warning;
    if (size & 1)
        OpenSnapshotFile(path.c_str(), &warning);
    else
        Loadz80(path.c_str());
    CheckMachine();

    std::vector<uint8_t> exact(data, data + size);
    static uint8_t page[16384], mem48[49152];
    uint16_t length = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
    int produced = DecompressPage(exact.data(), length, page, exact.size());
    if (produced < 0 || produced > 16384) abort();
    produced = Decompress48k(exact.data(), mem48, exact.size());
    if (produced < 0 || produced > 49152) abort();
    return 0;
}
