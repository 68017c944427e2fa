// The list seam of poke/poke_ui.h on plain vectors of lines, as XmList
// behaves: adding or deleting a line moves the selection with its line,
// a deleted selected line is no longer selected.
#include "tools/ui_headless_poke.h"

#include "poke/poke.h"
#include "poke/poke_ui.h"
#include "tools/ui_headless.h"

const char *headless_poke_value_answer = nullptr;

HeadlessList &HeadlessListOf(UiObject &list) {
    static HeadlessList trainers, pokes;
    return &list == &TrainerListWidget() ? trainers : pokes;
}

void HeadlessListSelect(UiObject &list, int position) {
    HeadlessList &l = HeadlessListOf(list);
    l.selected.clear();
    if (position >= 1 && size_t(position) <= l.lines.size()) l.selected.push_back(position);
}

void HeadlessPokeReset() {
    ListDeleteAll(TrainerListWidget());
    ListDeleteAll(PokeListWidget());
    headless_poke_value_answer = nullptr;
}

void ListAddItem(UiObject &list, const char *line, int position) {
    HeadlessList &l = HeadlessListOf(list);
    if (position < 1 || size_t(position) > l.lines.size()) position = int(l.lines.size()) + 1;
    l.lines.insert(l.lines.begin() + (position - 1), line);
    for (int &s : l.selected)
        if (s >= position) s++;
}

void ListReplaceItem(UiObject &list, int position, const char *line) {
    HeadlessList &l = HeadlessListOf(list);
    if (position >= 1 && size_t(position) <= l.lines.size()) l.lines[size_t(position - 1)] = line;
}

void ListDeleteItem(UiObject &list, int position) {
    HeadlessList &l = HeadlessListOf(list);
    if (position < 1 || size_t(position) > l.lines.size()) return;
    l.lines.erase(l.lines.begin() + (position - 1));
    std::vector<int> kept;
    for (int s : l.selected)
        if (s != position) kept.push_back(s > position ? s - 1 : s);
    l.selected = kept;
}

void ListDeleteAll(UiObject &list) {
    HeadlessList &l = HeadlessListOf(list);
    l.lines.clear();
    l.selected.clear();
}

int ListItemCount(UiObject &list) { return int(HeadlessListOf(list).lines.size()); }

int ListSelection(UiObject &list, int *first) {
    HeadlessList &l = HeadlessListOf(list);
    *first = l.selected.empty() ? 0 : l.selected.front();
    return int(l.selected.size());
}

void AskPokeValue(const Poke &poke, const char *trainer_name) {
    if (headless_ui_record)
        HeadlessUiLog().push_back("AskPokeValue " + std::string(trainer_name) + " : POKE " +
                                  std::to_string(poke.address) + ",");
    if (!headless_poke_value_answer) return;
    Poke copy = poke;
    copy.next = nullptr;
    ApplyEnteredPokeValue(&copy, headless_poke_value_answer);
}
