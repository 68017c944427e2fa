// The tape list of core/ui.h without a window: kept as lines so that tests
// and the headless runner can read what the tape window would show. The
// loading-method field is recorded in HeadlessUiLog() like a label.
#include "tools/ui_headless_tape.h"

#include "core/ui.h"
#include "tools/ui_headless.h"

int headless_tape_top = 1;
int headless_tape_visible = 10;
int headless_tape_selected = 0;

std::vector<std::string> &HeadlessTapeList() {
    static std::vector<std::string> lines;
    return lines;
}

std::vector<int> &HeadlessTapeSelections() {
    static std::vector<int> selections;
    return selections;
}

void HeadlessTapeReset() {
    HeadlessTapeList().clear();
    HeadlessTapeSelections().clear();
    headless_tape_top = 1;
    headless_tape_selected = 0;
}

void TapeListAdd(const char *line) { HeadlessTapeList().push_back(line); }

void TapeListDelete(int position) {
    auto &lines = HeadlessTapeList();
    if (position < 1 || size_t(position) > lines.size()) return;
    lines.erase(lines.begin() + (position - 1));
    if (headless_tape_selected == position)
        headless_tape_selected = 0;
    else if (headless_tape_selected > position)
        headless_tape_selected--;
}

void TapeListDeleteAll() {
    HeadlessTapeList().clear();
    headless_tape_top = 1;
    headless_tape_selected = 0;
}

int TapeListTop() { return headless_tape_top; }
int TapeListVisible() { return headless_tape_visible; }
void TapeListSetTop(int position) { headless_tape_top = position; }

void TapeListSelect(int position) {
    headless_tape_selected = position;
    if (headless_ui_record) HeadlessTapeSelections().push_back(position);
}

void SetTextFieldText(UiObject &field, const char *text) {
    if (headless_ui_record)
        HeadlessUiLog().push_back("SetTextFieldText " + std::string(field.name) + " " + text);
}
