// The message boxes without a window: each is a line in the headless log
// (and its text a line on standard error when the runner asks for that),
// and a question is answered at once with the reply the caller set.
#include "tools/ui_headless_msgbox.h"

#include <cstdio>
#include <string>

#include "core/ui.h"
#include "core/msgbox.h"
#include "tools/ui_headless.h"

bool headless_answer_yes = false;
OverwriteAnswer headless_overwrite_answer = OverwriteAnswer::Cancel;
bool headless_boxes_on_stderr = false;
long headless_error_boxes = 0;

static void Record(const std::string &line) {
    if (headless_ui_record) HeadlessUiLog().push_back(line);
}

// A box's text as the user would read it.
static void Show(const char *text) {
    if (headless_boxes_on_stderr) fprintf(stderr, "%s\n", text ? text : "");
}

void MessageBoxErr(const char *text) {
    headless_error_boxes++;
    Show(text);
    Record(std::string("MessageBoxErr ") + (text ? text : ""));
}
void MessageBoxInfo(const char *text) {
    Show(text);
    Record(std::string("MessageBoxInfo ") + (text ? text : ""));
}
void MessageBoxEx(const char *text) {
    Show(text);
    Record(std::string("MessageBoxEx ") + (text ? text : ""));
}

void MessageBoxOkCan(MessageBoxAction yes_action, MessageBoxAction no_action, const char *text) {
    Show(text);
    Record(std::string("MessageBoxOkCan ") + (text ? text : "") +
           (headless_answer_yes ? " -> Yes" : " -> No"));
    MessageBoxAction action = headless_answer_yes ? yes_action : no_action;
    if (action) action();
}

// The question itself is not printed: the runner overwrites what it is told to.
void MessageBoxOverwrite(MessageBoxSaveAction save_action, void *data) {
    switch (headless_overwrite_answer) {
    case OverwriteAnswer::ChooseAnother: Record("MessageBoxOverwrite -> Choose another"); break;
    case OverwriteAnswer::Overwrite:
        Record("MessageBoxOverwrite -> Overwrite");
        if (save_action) save_action(data);
        break;
    case OverwriteAnswer::Cancel:
        Record("MessageBoxOverwrite -> Cancel");
        cancel_selected_in_message_box();
        break;
    }
}

void cancel_selected_in_message_box() {
    Record("cancel_selected_in_message_box");
    ui_FocusDrawingArea();
}

// Every question answered with its default again, nothing counted.
void HeadlessMessageBoxReset() {
    headless_answer_yes = false;
    headless_overwrite_answer = OverwriteAnswer::Cancel;
    headless_boxes_on_stderr = false;
    headless_error_boxes = 0;
}
