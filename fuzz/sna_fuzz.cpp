// The .sna loaders over arbitrary bytes: the file as it is, handed straight
// to both loaders (short and odd sizes), and padded with zeros to the size
// open_file accepts next, through the dialog's path. Afterwards the machine
// must still be one the processor can run.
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

static std::string raw_path, sna_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("sna");
    raw_path = FuzzPath("raw");
    sna_path = FuzzPath("f.sna");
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

// Each input also picks the model it is loaded on, which changes the paging.
static void PickModel(size_t size) {
    static const char *const models[] = {"48", "128", "Pentagon", "Scorpion"};
    SetModelName(models[size % 4]);
    SetPagingActive(1);
    SetPagingLatches(uint8_t(size >> 2), uint8_t(size & 0x10));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(raw_path, data, size);
    PickModel(size);
    Load48snap(raw_path.c_str());
    CheckMachine();
    PickModel(size + 1);
    Load128_131103_snap(raw_path.c_str());
    CheckMachine();

    size_t padded = size <= 49179 ? 49179 : size <= 131103 ? 131103 : 147487;
    if (size <= padded) {
        std::vector<uint8_t> file(data, data + size);
        file.resize(padded, 0);
        FuzzWrite(sna_path, file.data(), file.size());
        PickModel(size + 2);
        const char *warning;
        if (OpenSnapshotFile(sna_path.c_str(), &warning) == 1) abort(); // a size it accepts
        CheckMachine();
    }
    return 0;
}
