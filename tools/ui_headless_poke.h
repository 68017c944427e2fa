// The trainer editor's lists and value question without a window: each
// list keeps its lines and its selection so tests can select a line as a
// user would, and the question is answered at once with a text set here.
#pragma once
#include <string>
#include <vector>

#include "core/ui.h"

struct HeadlessList {
    std::vector<std::string> lines;
    std::vector<int> selected; // positions, 1-based
};
// The lines and selection behind TrainerListWidget() or PokeListWidget().
HeadlessList &HeadlessListOf(UiObject &list);
// Selects one line (0 = none), as a click in the list does; the trainer
// list's selection callback (my_proc) is the caller's to run.
void HeadlessListSelect(UiObject &list, int position);

// The value question's answer: the text typed before "  Ok  "; null
// presses "Cancel" (the default). Each question is recorded in the log as
// "AskPokeValue NAME : POKE ADDRESS,".
extern const char *headless_poke_value_answer;
// Empties both lists and sets the answer back to Cancel.
void HeadlessPokeReset();
