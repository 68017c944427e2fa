// The trainer editor's logic: the checks behind each button in the order the
// user meets them, the messages they answer with, and the store operations
// they run. The selected lines come from the list seam (poke/poke_ui.h).
// Not here: widgets, text fields, the file dialogs' directories.
// Ways in: poke/poke_editor.h.
#include "poke/poke_editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/msgbox.h"
#include "poke/poke_ui.h"

namespace {

struct EditorState {
    char save_path[4096] = ""; // the POK being saved, kept across the overwrite question
};
EditorState editor;

// The position of the one selected line of a list, or 0.
int OneSelected(UiObject &list) {
    int first = 0;
    return ListSelection(list, &first) == 1 ? first : 0;
}

Trainer *SelectedTrainer() {
    int position = OneSelected(TrainerListWidget());
    return position ? FindTrainer(position) : nullptr;
}

bool OnePoke() { return OneSelected(PokeListWidget()) != 0; }

Poke *SelectedPokeOf(Trainer *t) {
    int position = OneSelected(PokeListWidget());
    return t && position ? FindPoke(t->pokes, position) : nullptr;
}

bool EndsWithNoCase(const char *s, const char *tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcasecmp(s + n - m, tail) == 0;
}

struct Fields {
    int bank, address, value, original;
};
Fields Read(const PokeFields &f) {
    return {ReadFieldNumber(f.bank), ReadFieldNumber(f.address), ReadFieldNumber(f.value),
            ReadFieldNumber(f.original)};
}

// Shows the first rule the fields break; true when they pass.
bool Valid(const Fields &f) {
    const char *rule = CheckBankAddrValueOld(f.bank, f.address, f.value, f.original);
    if (rule) MessageBoxErr(rule);
    return !rule;
}

void ForEachPoke(Trainer *t, void (*action)(const Poke *)) {
    for (Poke *p = t->pokes; p; p = p->next)
        action(p);
}

void ApplyEach(Trainer *t) {
    for (Poke *p = t->pokes; p; p = p->next)
        ApplyPoke(p, t);
}

} // namespace

void TrainerSelectionChanged() {
    Trainer *t = SelectedTrainer();
    if (t)
        ShowPokes(t);
    else
        ListDeleteAll(PokeListWidget());
}

Trainer *TrainerToEdit() {
    Trainer *t = SelectedTrainer();
    if (!t) MessageBoxErr("No trainer(s) selected. Please select trainer for editing.");
    return t;
}

void AddTrainerNamed(const char *text) { AddTrainer(text && *text ? text : "Untitled"); }

int RenameSelectedTrainer(const char *text) {
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("No trainer(s) selected. Please select trainer for editing.");
        return -1;
    }
    RenameTrainer(t, text && *text ? text : "Untitled");
    ListReplaceItem(TrainerListWidget(), t->position, t->name);
    return 0;
}

void DeleteSelectedTrainer() {
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("No trainers seleceted. Nothing to delete.");
        return;
    }
    ListDeleteItem(TrainerListWidget(), t->position);
    DeleteTrainer(t);
    ListDeleteAll(PokeListWidget());
}

void ApplySelectedTrainer() {
    Trainer *t = SelectedTrainer();
    if (!t)
        MessageBoxErr("Nothing to apply. No trainer(s) selected.");
    else if (!t->pokes)
        MessageBoxErr("No POKEs in selected trainer. Nothing to apply.");
    else
        ApplyEach(t);
}

void RemoveSelectedTrainer() {
    Trainer *t = SelectedTrainer();
    if (!t)
        MessageBoxErr("Nothing to remove. No trainer(s) selected.");
    else if (!t->pokes)
        MessageBoxErr("No POKEs in selected trainer. Nothing to remove.");
    else
        ForEachPoke(t, RemovePoke);
}

void ApplyAllTrainers() {
    if (!FirstTrainer()) {
        MessageBoxErr("No trainer(s).");
        return;
    }
    for (Trainer *t = FirstTrainer(); t; t = t->next) {
        if (!t->pokes) printf("Because trainer %s contains no POKEs it can't be applyed.\n", t->name);
        ApplyEach(t);
    }
}

void RemoveAllTrainers() {
    if (!FirstTrainer()) {
        MessageBoxErr("No trainer(s).");
        return;
    }
    for (Trainer *t = FirstTrainer(); t; t = t->next) {
        if (!t->pokes) printf("Because trainer %s contains no POKEs it can't be removed.\n", t->name);
        ForEachPoke(t, RemovePoke);
    }
}

int CanAddPoke() {
    if (SelectedTrainer()) return 1;
    MessageBoxErr("Can't add POKE. Please select trainer for POKE.");
    return 0;
}

Poke *PokeToEdit() {
    if (!OnePoke()) {
        MessageBoxErr("Nothing to edit. Please select POKE for editing.");
        return nullptr;
    }
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("Please select valid trainer.");
        return nullptr;
    }
    return SelectedPokeOf(t);
}

void DeleteSelectedPoke() {
    if (!OnePoke()) {
        MessageBoxErr("Nothing to delete. Please select POKE for deleting.");
        return;
    }
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("Please select trainer.");
        return;
    }
    Poke *p = SelectedPokeOf(t);
    if (!p) return;
    int position = p->position;
    DecrementPokesPosition(DeletePokeFromRAM(t, p));
    ListDeleteItem(PokeListWidget(), position);
}

void ApplySelectedPoke() {
    if (!OnePoke()) {
        MessageBoxErr("Can't apply POKE. Please select POKE from POKEs list.");
        return;
    }
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("Can't apply POKE. Please select trainer from trainers list.");
        return;
    }
    if (Poke *p = SelectedPokeOf(t)) ApplyPoke(p, t);
}

void RemoveSelectedPoke() {
    if (!OnePoke()) {
        MessageBoxErr("Nothing to remove. Please select POKE from POKEs list.");
        return;
    }
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("Can't remove POKE. Please select trainer from trainers list.");
        return;
    }
    if (Poke *p = SelectedPokeOf(t)) RemovePoke(p);
}

int GetOriginalForFields(const char *bank_text, const char *address_text, int *byte) {
    int bank = ReadFieldNumber(bank_text), address = ReadFieldNumber(address_text);
    if (const char *rule = CheckBankAddr(bank, address)) {
        MessageBoxErr(rule);
        return -1;
    }
    *byte = ReadPokeTarget(bank, uint16_t(address));
    return 0;
}

int AddPokeFromFields(const PokeFields &fields, int apply) {
    Fields f = Read(fields);
    if (!Valid(f)) return -1;
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr(apply ? "Can't apply POKE. Please select trainer for POKE."
                            : "Can't add POKE. Please select trainer for POKE.");
        return -1;
    }
    Poke *p = AddPOKE(t, f.bank, f.address, f.value, f.original, 1);
    if (apply) ApplyPoke(p, t);
    return 0;
}

int EditPokeFromFields(const PokeFields &fields, int apply) {
    Fields f = Read(fields);
    if (!Valid(f)) return -1;
    Trainer *t = SelectedTrainer();
    if (!t) {
        MessageBoxErr("Unable to change POKE values. Please select trainer for POKE.");
        return -1;
    }
    if (!OnePoke()) {
        MessageBoxErr("Unable to change POKE values. Please select POKE for editing.");
        return -1;
    }
    Poke *p = SelectedPokeOf(t);
    if (!p) return -1;
    p->value = uint16_t(f.value);
    p->address = uint16_t(f.address);
    p->bank = StoredBank(f.bank);
    p->original = uint8_t(f.original);
    char line[32];
    PokeListLine(p, line, sizeof line);
    ListReplaceItem(PokeListWidget(), p->position, line);
    if (apply) ApplyPoke(p, t);
    return 0;
}

int OpenPokFile(const char *path, const char **warning) {
    size_t n = strlen(path);
    if (n && path[n - 1] == '/') {
        *warning = "Directory selected !";
        return 1;
    }
    if (n <= 4 || !EndsWithNoCase(path, "pok")) {
        *warning = "Unknown file type !";
        return 1;
    }
    int result = LoadPokReplacing(path);
    ListDeleteAll(PokeListWidget());
    return result;
}

int CanSavePokes() {
    if (FirstTrainer()) return 1;
    MessageBoxErr("No trainers - nothing to save.");
    return 0;
}

int SavePokFile(const char *path, const char **warning) {
    size_t n = strlen(path);
    if (n && path[n - 1] == '/') {
        *warning = "Directory selected !";
        return 1;
    }
    const char *format = EndsWithNoCase(path, ".pok") ? "%s" : "%s.pok";
    if (size_t(snprintf(editor.save_path, sizeof editor.save_path, format, path)) >= sizeof editor.save_path) {
        // A cut name would save somewhere the user did not choose.
        char text[256];
        snprintf(text, sizeof text, "Can't open %.200s... for writing.", path);
        MessageBoxErr(text);
        editor.save_path[0] = 0;
        return -1;
    }
    struct stat st;
    if (stat(editor.save_path, &st) == 0) return 2;
    return SavePok(editor.save_path);
}

int SavePokChosen() { return SavePok(editor.save_path); }

const char *PokSavePath() { return editor.save_path; }

void DeleteAllTrainersAsked() {
    if (!FirstTrainer()) {
        MessageBoxErr("No trainer(s).");
        return;
    }
    MessageBoxOkCan(ClearAllTrainers, nullptr, "This will clear all trainers. Are you sure ?");
}

void CheckOriginalValues() {
    if (!FirstTrainer()) {
        MessageBoxErr("No trainer(s).");
        return;
    }
    for (Trainer *t = FirstTrainer(); t; t = t->next)
        for (Poke *p = t->pokes; p; p = p->next) {
            if (const char *rule = CheckBankAddr(p->bank, p->address)) {
                MessageBoxErr(rule);
                return;
            }
            uint8_t now = ReadPokeTarget(p->bank, p->address);
            if (p->original != 0 && p->original != now) {
                char text[96];
                snprintf(text, sizeof text, "%s : POKE %d,%d - comparing failed.", t->name, p->address, p->value);
                MessageBoxInfo(text);
                return;
            }
        }
    MessageBoxInfo("No problems found.");
}

void GetOriginalValues() {
    if (!FirstTrainer()) {
        MessageBoxErr("No trainer(s).");
        return;
    }
    for (Trainer *t = FirstTrainer(); t; t = t->next)
        for (Poke *p = t->pokes; p; p = p->next) {
            if (const char *rule = CheckBankAddr(p->bank, p->address)) {
                MessageBoxErr(rule);
                return;
            }
            uint8_t now = ReadPokeTarget(p->bank, p->address);
            if (now != p->original)
                printf("%s : POKE %d,%d : Old value chaged.\n", t->name, p->address, p->value);
            p->original = now;
        }
    // The lists are refreshed by a save and a load, through a private file
    // (the round trip reverses both orders and drops trainers without pokes).
    const char *dir = getenv("TMPDIR");
    char temp[4096];
    snprintf(temp, sizeof temp, "%s/morvelin-pok-XXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(temp);
    if (fd < 0) {
        char text[4200];
        snprintf(text, sizeof text, "Can't open %s for writing.", temp);
        MessageBoxErr(text);
        return;
    }
    close(fd);
    if (SavePok(temp) == 0) {
        LoadPokReplacing(temp);
        ListDeleteAll(PokeListWidget());
    }
    unlink(temp);
}

// No save waiting for the overwrite question (tests).
void PokeEditorReset() { editor = EditorState{}; }
