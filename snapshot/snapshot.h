// Snapshots: loading .sna (48K and 128K) and .z80 (versions 1 to 3, 48K,
// 128K and our own Scorpion layout), saving version 3 .z80 with raw pages.
// The Motif dialogs stay in the front end; they call the plain functions
// below. Ways in: OpenSnapshotFile (the open dialog), Loadz80 (also F3),
// SaveSnapshotFile (the save dialog), saveIt (its overwrite answer),
// SaveZ80 (also F2).
#pragma once
#include <cstddef>
#include <cstdint>

// Largest .z80 we read: the Scorpion layout with sixteen raw pages.
constexpr size_t Z80_MAX_FILE = 87 + 16 * (3 + 16384);

// Loaders: 0 after loading, -1 when the file cannot be opened or its
// format is refused (a refusal may already have loaded the registers).
int Load48snap(const char *path);
int Load128_131103_snap(const char *path);
int Loadz80(const char *path);

// What the open dialog's OK does with the chosen path: returns 1 and sets
// *warning when the path is refused (nothing is touched; the dialog shows
// the warning and stays open), else prepares the machine, runs the loader
// that fits the extension and size, and returns its result.
int OpenSnapshotFile(const char *path, const char **warning);

// Expand .z80 data into `destination`, reading at most `available` bytes of
// `source` and writing at most 16384 or 49152 bytes. A page length of
// 0xFFFF means 16384 raw bytes. Both return the number of bytes produced and
// report "DecompressPage failed !" when that is not exactly a page or 48K.
int DecompressPage(const uint8_t *source, uint16_t length, uint8_t *destination, size_t available);
int Decompress48k(const uint8_t *source, uint8_t *destination, size_t available);

// The path being saved, kept between the save dialog and the overwrite question.
const char *SnapshotSavePath();

// Writes the machine state as a version 3 .z80; 0 on success, -1 after an
// error box. The old file at `path` survives any failure.
int SaveZ80(const char *path);

// What the save dialog's OK does with the chosen path: returns 1 with
// *warning set for a directory (dialog stays open), 2 when the path exists
// and the overwrite question must be asked (answer "Overwrite" = saveIt),
// else the result of SaveZ80 on it.
int SaveSnapshotFile(const char *path, const char **warning);
// The overwrite answer: saves that path and gives the keyboard back to the
// drawing area (the front end unmanages the dialog).
int saveIt();
