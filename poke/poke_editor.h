// What the trainer editor's buttons do, without the widgets: every refusal
// in its order with its message, and the action behind it. The Motif window
// (frontend/poke_motif.cpp) reads its text fields, calls these and pops its
// dialogs up or down by their answers; tests call them with the headless
// lists. "One trainer" / "one poke" is exactly one selected line of the
// trainer list / poke list.
// Ways in: the functions below, one per button.
#pragma once
#include "poke/poke.h"

// my_proc: the poke list shows the one selected trainer's pokes, else nothing.
void TrainerSelectionChanged();

// "Edit trainer": the trainer to fill the dialog with, or null after the box.
Trainer *TrainerToEdit();
// The Add trainer dialog's "Add trainer": an empty name is "Untitled".
void AddTrainerNamed(const char *text);
// The Edit trainer dialog's "  OK  ": 0 (pop the dialog down) or -1.
int RenameSelectedTrainer(const char *text);
void DeleteSelectedTrainer();
void ApplySelectedTrainer();
void RemoveSelectedTrainer();
void ApplyAllTrainers();
void RemoveAllTrainers();

// "Add POKE": 1 when the Adding POKE dialog may open, 0 after the box.
int CanAddPoke();
// "Edit POKE": the poke to fill the dialog with, or null after the box.
Poke *PokeToEdit();
void DeleteSelectedPoke();
void ApplySelectedPoke();
void RemoveSelectedPoke();

// The texts of the Adding POKE / Edit POKE dialog's four fields.
struct PokeFields {
    const char *bank, *address, *value, *original;
};
// "Get": 0 with the byte the bank and address reach now, or -1 after the box.
int GetOriginalForFields(const char *bank, const char *address, int *byte);
// " Add " (apply 0) and " Apply " (apply 1) of Adding POKE: 0 when added
// (pop the dialog down), -1 after the box.
int AddPokeFromFields(const PokeFields &fields, int apply);
// "  OK  " (apply 0) and " Apply " (apply 1) of Edit POKE: as above.
int EditPokeFromFields(const PokeFields &fields, int apply);

// " Load "'s OK: returns 1 with *warning set when the path is refused (the
// file dialog stays), else empties the poke list, replaces the store with
// the file (LoadPokReplacing) and returns its result (the dialog closes).
int OpenPokFile(const char *path, const char **warning);
// " Save ": 1 when the save dialog may open, 0 after the box.
int CanSavePokes();
// " Save "'s OK: 1 with *warning for a directory; 2 when the file (with
// ".pok" added when missing) exists and the overwrite question must be
// asked (its "Overwrite" = SavePokChosen); else SavePok's result.
int SavePokFile(const char *path, const char **warning);
int SavePokChosen();
// The path SavePokFile chose.
const char *PokSavePath();
// " Delete ": asks, and clears the store on " Yes ".
void DeleteAllTrainersAsked();
// " Check original values " and " Get original values ".
void CheckOriginalValues();
void GetOriginalValues();
// No save waiting for the overwrite question (tests).
void PokeEditorReset();
