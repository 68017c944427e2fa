// The tape window's list without a window: the lines as the core made them,
// the top visible line, the selection and every selection in order.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> &HeadlessTapeList();
std::vector<int> &HeadlessTapeSelections();
extern int headless_tape_top;      // first visible line
extern int headless_tape_visible;  // visible lines (10, as the window has)
extern int headless_tape_selected; // 0 = none
// Empties the list and the record of selections.
void HeadlessTapeReset();
