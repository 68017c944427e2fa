// Helpers shared by the unit tests.
#pragma once
#include <string>
#include <vector>

// What the headless user-interface seam was asked to do, one line a call.
std::vector<std::string> &UiLog();
// Puts the machine into a known state: model, memory map, reset.
// Returns the result of Spectrum_Init().
int BootModel(const char *model);
// Every subsystem as at start-up; runs before every test.
void ResetEverySubsystem();
// A bare 64 KiB of RAM, no ROM, no traps: for instruction tests.
void BareZ80();
// The line a missing data file adds after its message: where it was looked for.
std::string SearchedLine(const char *relative);
