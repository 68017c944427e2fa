// Writing the virtual tape out as a file, and the part of " Save as " that
// is not widgets: which formats the tape allows, the target name, and the
// save that follows the file dialog or the overwrite question.
// Every writer writes a hidden temporary beside the target and renames it
// over the target only when all of it was written: a failure shows its
// error box, leaves the old file as it was and the store untouched.
// Ways in: SaveTAP, SaveTZX, SaveWAV; TapeSaveFormatAllowed,
// TapeSaveChosen and tape_SaveIt for the dialogs.
#pragma once

// 0 on success and for an empty tape (nothing is written), -1 after an error box.
int SaveTAP(const char *path);
int SaveTZX(const char *path);
int SaveWAV(const char *path);

// " Save as " on an empty tape: the error box "Nothing to save !" and 0;
// else 1 (the format dialog may open).
int TapeSaveAsAllowed();
// Whether the button of a format ("tzx", "tap", "wav") is sensitive.
int TapeSaveFormatAllowed(const char *format);
// The writer of a format: 0 / -1 as the writers, -1 for an unknown format.
int TapeSaveAs(const char *path, const char *format);
// The file dialog's OK with the selected path: 1 with *warning set for a
// directory (the dialog stays), 2 when the target exists and the overwrite
// question must be asked, else the writer's result.
int TapeSaveChosen(const char *path, const char *format, const char **warning);
// The target of the last TapeSaveChosen: the path, with "." and the format
// appended unless it ends with them.
const char *TapeSaveTarget();
// "Overwrite": saves the kept target with the format's writer.
int tape_SaveIt(const char *format);
