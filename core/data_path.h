// Where the program finds the data files it reads at run time (the ROM
// images under resources/, the icons under icons/): in the working directory
// first, as the program always has, then in the installed data directory, so
// that an installed program runs from anywhere.
#pragma once
#include <string>

// The installed data directory: $MORVELIN_DATADIR when set (a relocated or
// staged install), else the one chosen when the program was built.
const char *InstalledDataDir();

// The path to open for a data file named relative to the data directory
// ("resources/48.rom"): the relative name when it exists in the working
// directory, else the installed one when that exists, else the relative
// name again (so the open fails and the caller's message names it).
std::string DataFilePath(const char *relative);

// Prints on standard output the two places a missing data file was looked for.
void PrintDataFileSearched(const char *relative);
