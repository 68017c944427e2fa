// The file named on the command line, opened as a user would open it: a
// snapshot as the open dialog loads it, a tape onto the virtual tape and
// then loaded by typing what this ROM wants for LOAD "", a disk image into
// drive A and TR-DOS booted from it. No widget here:
// failures go to the message boxes of the seam.
// Ways in: OpenCommandLineFile(), TapeLoadKeys().
#pragma once
#include <string>

// 0 when the file was loaded (a tape: read, and its loading typed), -1 after
// the reader's message box (the machine runs on as it was).
int OpenCommandLineFile(const char *path);

// What to type, in ParseKeyText's notation, to load a tape on the ROM in
// the machine now, and after how many frames of booting. The Sinclair 48K
// ROM takes keywords as keys (J is LOAD); the 128K menu has "Tape Loader"
// first; OpenSE BASIC takes the word typed letter by letter.
std::string TapeLoadKeys(long *boot_frames);
// The same for booting drive A's "boot" under TR-DOS (Pentagon, Scorpion):
// the Scorpion's first menu entry does it; elsewhere BASIC enters TR-DOS
// with RANDOMIZE USR 15616 and RUN starts "boot".
std::string TrdosBootKeys(long *boot_frames);
