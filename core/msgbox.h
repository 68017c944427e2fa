// The message boxes that user actions answer with: errors, information,
// warnings, a Yes/No question and the overwrite question of the save
// dialogs. Plain types only, so that any part of the program may call them;
// the Motif front end shows them, the headless library records them.
#pragma once

// An action of a question's button.
typedef void (*MessageBoxAction)();
// The save action of the overwrite question, given the data it was asked with.
typedef void (*MessageBoxSaveAction)(void *data);

void MessageBoxErr(const char *text);
void MessageBoxInfo(const char *text);
// A warning with "Retry" (only closes) and Cancel.
void MessageBoxEx(const char *text);
// " Yes " runs yes_action, " No " runs no_action; either may be null.
void MessageBoxOkCan(MessageBoxAction yes_action, MessageBoxAction no_action, const char *text);
// "Choose another" only closes, "Overwrite" runs save_action(data), "Cancel"
// closes the question and the dialog that asked (tounmanage).
void MessageBoxOverwrite(MessageBoxSaveAction save_action, void *data);
// Closes the dialogs a Cancel must close and gives the keys back to the screen.
void cancel_selected_in_message_box();
