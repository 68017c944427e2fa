// Trainers: named sets of pokes that change a running game, kept in memory
// newest first, read from and written to POK files, checked against the
// memory map's bank rules and written into emulated RAM (apply) or back to
// their original bytes (remove). The editor window (frontend/poke_motif.cpp,
// its logic in poke/poke_editor.h) drives all of it; the two list widgets it
// shows are kept in step through the seam of poke/poke_ui.h.
// Not here: ROM or I/O pokes (every write lands in RAM, 16384-65535).
// Ways in: LoadPok, SavePok, AddTrainer, AddPOKE, ApplyPoke, RemovePoke,
// ClearAllTrainers; ResetTrainerStore for tests.
#pragma once
#include <cstdint>

// Largest POK file read: real ones are a few KiB; anything this big is not
// a trainer file and would only fill the lists.
constexpr long long POK_MAX_FILE = 1024 * 1024;
constexpr int TRAINER_NAME_MAX = 30;
constexpr int POKE_ASK_VALUE = 256; // value that asks the user for the byte

struct Poke {
    uint8_t bank;     // 0-7 a 128K RAM bank; 8 and above: as the address maps now
    uint16_t address; // 16384-65535
    uint16_t value;   // 0-255 the byte; 256 asks the user
    uint8_t original; // the byte removing the poke writes back
    Poke *next;
    int position; // 1-based line in the poke list while its trainer is shown
};

struct Trainer {
    char name[32]; // at most 30 characters
    Poke *pokes;   // newest first; null when none
    Trainer *next;
    int position; // 1-based line in the trainer list
};

// The head of the store (the top line of the trainer list); null when empty.
Trainer *FirstTrainer();

// Appends a POK file's trainers to the store. 0, or -1 after the error box;
// what was read before an error stays.
int LoadPok(const char *path);
// Empties the store and loads the file, as the editor's " Load " does; but a
// file that cannot be read at all leaves the store as it was.
int LoadPokReplacing(const char *path);
// Writes the whole store (trainers without pokes are skipped). The old file
// survives any failure. 0, or -1 after the error box.
int SavePok(const char *path);

// A new trainer (name cut to 30 characters) at the top of the trainer list.
Trainer *AddTrainer(const char *name);
// A new poke at the head of t's list; with `show` its line also goes to the
// top of the poke list. The caller has checked the values. A bank above 255
// is kept as 255 (still "as the address maps"), never wrapped into 0-7.
Poke *AddPOKE(Trainer *t, int bank, int address, int value, int original, int show);

// The record at a list position; null after the "This is bug" line.
Trainer *FindTrainer(int position);
Poke *FindPoke(Poke *first, int position);
void IncrementTrainersPositionValues();
void IncrementPOKEsPositionValues(Poke *first);
// Subtract 1 from the position of the record given and of every later one.
void DecrementTrainersPosition(Trainer *t);
void DecrementPokesPosition(Poke *p);

// The first rule the poke breaks, or null.
const char *CheckBankAddrValueOld(int bank, int address, int value, int original);
// Only the bank and address rules (value and original not checked).
const char *CheckBankAddr(int bank, int address);
// The bank as a Poke keeps it.
uint8_t StoredBank(int bank);

// The byte a bank and address reach now (bank 8 and above through the
// current map). The pair must pass CheckBankAddr; otherwise 0.
uint8_t ReadPokeTarget(int bank, uint16_t address);
// Applies a poke; a value of 256 asks for the byte first (AskPokeValue).
void ApplyPoke(Poke *p, Trainer *t);
// Writes the low 8 bits of value, or the original byte.
void ApplyPoke1(const Poke *p);
void RemovePoke(const Poke *p);
// The value question's answer: a number 0-255 (as ReadFieldNumber reads
// it) is written into the copy and applied: 0. Otherwise the error box: -1.
int ApplyEnteredPokeValue(Poke *copy, const char *text);

// Unlinks and frees p from t's list; returns the poke that followed it.
// When p is not in the list: the error box, nothing changes, null.
Poke *DeletePokeFromRAM(Trainer *t, Poke *p);
// Unlinks and frees a trainer with its pokes, renumbering those after it.
void DeleteTrainer(Trainer *t);
// Renames a trainer (cut to 30 characters).
void RenameTrainer(Trainer *t, const char *name);
// Fills the poke list with t's pokes in list order (emptied first).
void ShowPokes(Trainer *t);
// Frees every trainer and poke; empties both lists.
void ClearAllTrainers();
// The line of a poke in the poke list: "%2d %5d %3d %3d".
void PokeListLine(const Poke *p, char *line, int size);

// Reads a text field as an integer literal: decimal, 0x hex, leading-0
// octal; text that is not a number reads as 0; clamped to int.
int ReadFieldNumber(const char *text);

// Empties the store (as ClearAllTrainers) for a test.
void ResetTrainerStore();
