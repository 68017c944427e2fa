// The trainer store: the list of trainers with their pokes, newest first,
// with the list positions the editor maps its selected lines through; the
// bank and address rules; and the writes of a poke's byte or its original
// into RAM, into the bank the poke names whether or not it is paged in.
// Not here: the POK format (pok_file.cpp), the window (the editor).
// Ways in: poke/poke.h.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/msgbox.h"
#include "poke/poke.h"
#include "poke/poke_ui.h"
#include "poke/store_detail.h"

namespace {

struct Store {
    Trainer *trainers = nullptr; // head: the top line of the trainer list
};
Store store;

// The editor's lists, named once and filled by the front end; the store's
// reset leaves them alone.
struct ListWidgets {
    UiObject trainer_list{"trainers_list", nullptr};
    UiObject poke_list{"poke_list", nullptr};
};
ListWidgets lists;

void CopyName(char *dst, const char *name) {
    snprintf(dst, TRAINER_NAME_MAX + 1, "%s", name ? name : "");
}

void FreePokes(Poke *p) {
    while (p) {
        Poke *next = p->next;
        delete p;
        p = next;
    }
}

// Where a bank and address land inside the bank's 16 KiB, or -1 for a pair
// the rules refuse (so that no combination can reach outside the bank).
int BankOffset(int bank, uint16_t address) {
    if (bank == 2) {
        if (address >= 0xC000) return address - 0xC000;
        if (address >= 0x8000) return address - 0x8000;
        return -1;
    }
    if (bank == 5) {
        if (address >= 0xC000) return address - 0xC000;
        if (address >= 0x4000 && address < 0x8000) return address - 0x4000;
        return -1;
    }
    return address >= 0xC000 ? address - 0xC000 : -1;
}

// Writes a byte where the poke's bank and address reach. A bank that is
// mapped in is written through the map, so that the incremental screen
// drawing sees a change to the displayed screen.
void WriteTarget(uint8_t bank, uint16_t address, uint8_t byte) {
    if (bank >= 8) {
        WriteByte(address, byte);
        return;
    }
    int offset = BankOffset(bank, address);
    if (offset < 0) return;
    uint8_t *storage = RamBank(bank);
    if (bank == 5)
        WriteByte(uint16_t(0x4000 + offset), byte);
    else if (bank == 2)
        WriteByte(uint16_t(0x8000 + offset), byte);
    else if (storage == ram_at_c000)
        WriteByte(uint16_t(0xC000 + offset), byte);
    else if (XLib == 1 && storage == screen48 && offset < 6912) {
        // Bank 7 shown as the screen without being paged in.
        uint8_t old = storage[offset];
        storage[offset] = byte;
        if (offset < 6144)
            Draw8Pix(offset, old, byte, 0);
        else
            Draw64Pix(offset - 6144, old, byte);
    } else {
        storage[offset] = byte;
    }
}

} // namespace

UiObject &TrainerListWidget() { return lists.trainer_list; }
UiObject &PokeListWidget() { return lists.poke_list; }

Trainer *FirstTrainer() { return store.trainers; }

uint8_t StoredBank(int bank) { return uint8_t(bank > 255 ? 255 : bank < 0 ? 0 : bank); }

void IncrementTrainersPositionValues() {
    for (Trainer *t = store.trainers; t; t = t->next)
        t->position++;
}

void IncrementPOKEsPositionValues(Poke *first) {
    for (Poke *p = first; p; p = p->next)
        p->position++;
}

void DecrementTrainersPosition(Trainer *t) {
    for (; t; t = t->next)
        t->position--;
}

void DecrementPokesPosition(Poke *p) {
    for (; p; p = p->next)
        p->position--;
}

Trainer *AddTrainer(const char *name) {
    Trainer *t = new Trainer{};
    CopyName(t->name, name);
    IncrementTrainersPositionValues();
    t->position = 1;
    t->next = store.trainers;
    store.trainers = t;
    ListAddItem(TrainerListWidget(), t->name, 1);
    return t;
}

void PokeListLine(const Poke *p, char *line, int size) {
    snprintf(line, size_t(size), "%2d %5d %3d %3d", p->bank & 0x0F, p->address, p->value, p->original);
}

Poke *AddPOKE(Trainer *t, int bank, int address, int value, int original, int show) {
    if (!t) return nullptr;
    Poke *p = new Poke{};
    p->bank = StoredBank(bank);
    p->address = uint16_t(address);
    p->value = uint16_t(value);
    p->original = uint8_t(original);
    IncrementPOKEsPositionValues(t->pokes);
    p->position = 1;
    p->next = t->pokes;
    t->pokes = p;
    if (show) {
        char line[32];
        PokeListLine(p, line, sizeof line);
        ListAddItem(PokeListWidget(), line, 1);
    }
    return p;
}

Trainer *FindTrainer(int position) {
    for (Trainer *t = store.trainers; t; t = t->next)
        if (t->position == position) return t;
    printf("FindTrainer failed. This is bug. Report it.\n");
    return nullptr;
}

Poke *FindPoke(Poke *first, int position) {
    for (Poke *p = first; p; p = p->next)
        if (p->position == position) return p;
    printf("FindPoke failed. This is bug. Report it.\n");
    return nullptr;
}

const char *CheckBankAddrValueOld(int bank, int address, int value, int original) {
    if (bank < 0) return "Invalid value of memory bank. Must be 0-8.";
    if (address < 16384 || address > 65535) return "Invalid value of address. Must be 16384-65535.";
    if (value < 0 || value > 256) return "Invalid poke value. Must be 0-256.";
    if (original < 0 || original > 255) return "Invalid poke original value. Must be 0-255.";
    if (bank >= 8) return nullptr;
    if (bank == 2 && address < 32768)
        return "Improper using of memory bank and address. While bank==2 address must be >= 32768.";
    if (bank == 5 && address >= 32768 && address < 49152)
        return "Improper using of memory bank and address. While bank==5 address must be < 32768 or >= 49152.";
    if (bank != 2 && bank != 5 && address < 49152)
        return "Improper using of memory bank and address. While bank==0,1,3,4,6,7 address must be >= 49152.";
    return nullptr;
}

const char *CheckBankAddr(int bank, int address) { return CheckBankAddrValueOld(bank, address, 0, 0); }

uint8_t ReadPokeTarget(int bank, uint16_t address) {
    uint8_t stored = StoredBank(bank);
    if (stored >= 8) return ReadByte(address);
    int offset = BankOffset(stored, address);
    return offset < 0 ? 0 : RamBank(stored)[offset];
}

void ApplyPoke1(const Poke *p) { WriteTarget(p->bank, p->address, uint8_t(p->value)); }

void RemovePoke(const Poke *p) { WriteTarget(p->bank, p->address, p->original); }

void ApplyPoke(Poke *p, Trainer *t) {
    if (p->value != POKE_ASK_VALUE) {
        ApplyPoke1(p);
        return;
    }
    AskPokeValue(*p, t ? t->name : "");
}

int ReadFieldNumber(const char *text) {
    if (!text) return 0;
    errno = 0;
    long long v = strtoll(text, nullptr, 0);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

int ApplyEnteredPokeValue(Poke *copy, const char *text) {
    int v = ReadFieldNumber(text);
    if (v < 0 || v > 255) {
        MessageBoxErr("Invalid value entered. Must be >=0 and <=255.");
        return -1;
    }
    copy->value = uint16_t(v);
    ApplyPoke1(copy);
    return 0;
}

Poke *DeletePokeFromRAM(Trainer *t, Poke *p) {
    Poke **link = t ? &t->pokes : nullptr;
    while (link && *link && *link != p)
        link = &(*link)->next;
    if (!link || !*link || !p) {
        MessageBoxErr("DeletePokeFromRAM : pp==NULL. This is bug. Report it.");
        return nullptr;
    }
    Poke *next = p->next;
    *link = next;
    delete p;
    return next;
}

void DeleteTrainer(Trainer *t) {
    Trainer **link = &store.trainers;
    while (*link && *link != t)
        link = &(*link)->next;
    if (!*link) return;
    Trainer *next = t->next;
    *link = next;
    FreePokes(t->pokes);
    delete t;
    DecrementTrainersPosition(next);
}

void RenameTrainer(Trainer *t, const char *name) {
    if (t) CopyName(t->name, name);
}

void ShowPokes(Trainer *t) {
    ListDeleteAll(PokeListWidget());
    if (!t) return;
    char line[32];
    for (Poke *p = t->pokes; p; p = p->next) {
        PokeListLine(p, line, sizeof line);
        ListAddItem(PokeListWidget(), line, 0);
    }
}

void ClearAllTrainers() {
    Trainer *t = store.trainers;
    while (t) {
        Trainer *next = t->next;
        FreePokes(t->pokes);
        delete t;
        t = next;
    }
    store.trainers = nullptr;
    ListDeleteAll(PokeListWidget());
    ListDeleteAll(TrainerListWidget());
}

void ResetTrainerStore() { ClearAllTrainers(); }

Trainer *PushTrainerQuietly(const char *name) {
    Trainer *t = new Trainer{};
    CopyName(t->name, name);
    t->next = store.trainers;
    store.trainers = t;
    return t;
}

Poke *PushPokeQuietly(Trainer *t, int bank, int address, int value, int original) {
    Poke *p = new Poke{};
    p->bank = StoredBank(bank);
    p->address = uint16_t(address);
    p->value = uint16_t(value);
    p->original = uint8_t(original);
    p->next = t->pokes;
    t->pokes = p;
    return p;
}

void RenumberAndShowTrainers() {
    ListDeleteAll(TrainerListWidget());
    int n = 1;
    for (Trainer *t = store.trainers; t; t = t->next, n++) {
        t->position = n;
        int k = 1;
        for (Poke *p = t->pokes; p; p = p->next)
            p->position = k++;
        ListAddItem(TrainerListWidget(), t->name, 0);
    }
}
