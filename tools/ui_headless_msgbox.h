// How the headless message boxes answer: a question gets the button set
// here, without anyone pressing it. Each box is also recorded in
// HeadlessUiLog() (tools/ui_headless.h), one line a box, and, for the
// headless runner, printed on standard error as the window would show it.
#pragma once

// Every message box's text also goes to standard error, a line a box.
extern bool headless_boxes_on_stderr;
// Error boxes shown so far, recorded or not: a runner step failed when this grew.
extern long headless_error_boxes;

// MessageBoxOkCan: true presses " Yes ", false " No " (the default).
extern bool headless_answer_yes;

// MessageBoxOverwrite's three buttons; Cancel is the default.
enum class OverwriteAnswer { ChooseAnother, Overwrite, Cancel };
extern OverwriteAnswer headless_overwrite_answer;
// Every answer its default again, nothing counted.
void HeadlessMessageBoxReset();
