#include "tools/ui_headless.h"

#include <cstdio>

#include "core/ui.h"
#include "tools/ui_headless_msgbox.h"
#include "tools/ui_headless_poke.h"
#include "tools/ui_headless_tape.h"

bool headless_ui_record = true;
long headless_draw8_calls = 0, headless_draw64_calls = 0;
long headless_frames_shown = 0;
static unsigned long next_work_proc = 1;

std::vector<std::string> &HeadlessUiLog() {
    static std::vector<std::string> log;
    return log;
}

static void Record(const std::string &line) {
    if (headless_ui_record) HeadlessUiLog().push_back(line);
}

void SetIconOnButton(UiObject &pixmap, UiObject &button) {
    Record("SetIconOnButton " + std::string(pixmap.name) + " " + button.name);
}
void SetToggleQuietly(UiObject &toggle, int state) {
    Record("SetToggleQuietly " + std::string(toggle.name) + " " + std::to_string(state));
}
void EnableWidget(UiObject &w) { Record("EnableWidget " + std::string(w.name)); }
void DisableWidget(UiObject &w) { Record("DisableWidget " + std::string(w.name)); }
void ManageWidget(UiObject &w) { Record("ManageWidget " + std::string(w.name)); }
void UnmanageWidget(UiObject &w) { Record("UnmanageWidget " + std::string(w.name)); }
void SetLabelText(UiObject &label, const char *text) {
    Record("SetLabelText " + std::string(label.name) + " " + text);
}
void SetScaleValue(UiObject &scale, int value) {
    Record("SetScaleValue " + std::string(scale.name) + " " + std::to_string(value));
}

unsigned long ui_AddVideoWorkProc() {
    Record("AddWorkProc video");
    return next_work_proc++;
}
void ui_RemoveWorkProc(unsigned long id) { Record("RemoveWorkProc " + std::to_string(id)); }
void ui_FocusDrawingArea() { Record("FocusDrawingArea"); }
void ui_ShowFrame() { headless_frames_shown++; }

void Draw8Pix(int, uint8_t, uint8_t, int) { headless_draw8_calls++; }
void Draw64Pix(int, uint8_t, uint8_t) { headless_draw64_calls++; }
void reDrawFlashed() { Record("reDrawFlashed"); }
void reDrawAllScreen() { Record("reDrawAllScreen"); }
void DrawBorder() {}
void UpdateLeds() {}

// The whole headless side as at start-up: recording on and empty, work
// procedures numbered from 1, nothing drawn or shown, the message boxes'
// answers, the tape list and the trainer editor's lists back to theirs.
void HeadlessUiReset() {
    HeadlessMessageBoxReset();
    HeadlessTapeReset();
    headless_tape_visible = 10;
    HeadlessPokeReset();
    headless_ui_record = true;
    HeadlessUiLog().clear();
    headless_draw8_calls = headless_draw64_calls = 0;
    headless_frames_shown = 0;
    next_work_proc = 1;
}
