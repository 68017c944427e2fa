// The POK reader over arbitrary bytes. After every load the store must be
// consistent (positions 1.. in list order, the trainer list in step, names
// of at most 30 characters, every poke within the bank rules); applying
// and removing every poke must stay inside emulated RAM (the sanitizers
// watch the writes); and a save and a load, twice, must give back what was
// read (each round trip reverses both orders; trainers without pokes go).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "fuzz/fuzz_input.h"
#include "poke/poke.h"
#include "poke/poke_ui.h"
#include "tools/ui_headless_poke.h"

static std::string in_path, out_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("pok");
    in_path = FuzzPath("in.pok");
    out_path = FuzzPath("out.pok");
    headless_poke_value_answer = "0x5A";
    return 0;
}

// The store as text, trainers without pokes left out; aborts on an
// inconsistency.
static std::string StoreText() {
    std::string s;
    int tpos = 1;
    for (Trainer *t = FirstTrainer(); t; t = t->next, tpos++) {
        if (t->position != tpos || strlen(t->name) > size_t(TRAINER_NAME_MAX)) abort();
        if (!t->pokes) continue;
        s += std::string(t->name) + ":";
        int ppos = 1;
        for (Poke *p = t->pokes; p; p = p->next, ppos++) {
            if (p->position != ppos || CheckBankAddrValueOld(p->bank, p->address, p->value, p->original)) abort();
            char line[64];
            snprintf(line, sizeof line, " %d/%d/%d/%d", p->bank, p->address, p->value, p->original);
            s += line;
        }
        s += "\n";
    }
    if (ListItemCount(TrainerListWidget()) != tpos - 1) abort();
    return s;
}

static void RoundTrip() {
    if (SavePok(out_path.c_str()) != 0) abort();
    ClearAllTrainers();
    if (LoadPok(out_path.c_str()) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(in_path, data, size);
    snprintf(Mode, sizeof Mode, "%s", size & 1 ? "128" : "Scorpion");
    Port7ffdOut(uint8_t(size >> 1) & 0x17);
    ClearAllTrainers();
    LoadPok(in_path.c_str());
    std::string read = StoreText();
    for (Trainer *t = FirstTrainer(); t; t = t->next)
        for (Poke *p = t->pokes; p; p = p->next) {
            ApplyPoke(p, t);
            RemovePoke(p);
        }
    if (!read.empty()) {
        RoundTrip();
        RoundTrip();
        if (StoreText() != read) abort();
    }
    ClearAllTrainers();
    return 0;
}
