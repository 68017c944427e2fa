// The sound dump: every frame's 44100 Hz stereo samples appended to a RIFF
// WAVE file while the toolbar's dump toggle is on, whether or not the sound
// device is open. The file is written beside its target under a hidden
// temporary name and takes the target's name only when it is complete, so a
// failed dump never destroys an older file of that name; a full disk ends
// the dump early with what was recorded kept.
// Ways in: DumpAudioSelectedName / DumpIt (the file dialog), DumpAudioStop
// (the toggle released), DumpAudioAtExit (the exit handler), DumpAudioFrame
// (the synthesis).
#pragma once
#include <cstdint>

#include "core/ui.h"

constexpr int WAV_HEADER_SIZE = 44;

// True while a dump runs (the synthesis hands it every frame).
bool DumpAudioRunning();
// The file being written, or the last one.
const char *DumpAudioFile();
// The front end fills these in: the status icon, the toolbar toggle and the
// dump's file selection dialog.
UiObject &DumpAudioStatusIcon();
UiObject &DumpAudioToggleButton();
UiObject &DumpAudioFileDialog();

// The file dialog's OK with its selection (the caller has the message box close the
// dialog first). A name ending in "/" is refused ("Directory selected !");
// ".wav" is appended unless the last three letters are "wav" in any case; an
// existing file is asked about (MessageBoxOverwrite with DumpIt), any other
// starts the dump and closes the dialog. 0 started (or failed with its box),
// 1 asked, -1 refused.
int DumpAudioSelectedName(const char *name);
// The overwrite question's action: start the dump, close the dialog.
void DumpIt(void *);
// Creates the dump of the chosen name with a header of sizes 0; the status
// icon and the toggle show it. 0, or -1 with "DumpAudioBegin : can't create %s".
int DumpAudioBegin();
// Ends the dump: the header gets the sizes of the file, which then replaces
// the target. Toggle and icon off. -1 with an error box when that failed,
// or when the dump had already ended on a failed write.
int DumpAudioStop();
// The last dump ended early because a write failed (its box said so).
bool DumpAudioWasCutShort();
// The same for the exit handler, without touching the user interface.
void DumpAudioAtExit();
// No dump running or remembered; an unfinished one is dropped (tests).
void SoundDumpReset();
// Appends a frame of sample pairs (the synthesis calls it while a dump runs).
// A write that fails ends the dump there: the whole frames written so far
// become the file, the toggle and icon go off, and the error box says the
// dump was cut short.
void DumpAudioFrame(const uint16_t *samples, int pairs);
