// What every file dialog of the window does the same way: read the chosen
// name, remember the directory for the next opening, close, and warn while
// staying open for another try.
#pragma once
#include <Xm/FileSB.h>
#include <Xm/Xm.h>
#include <cstddef>

#include "frontend/config.h"

// The text of a callback's compound string; "" for none. Free with XtFree.
char *TextOf(XmString s);
// The next dialog of this kind opens where this one was left.
void RememberDirectory(XmFileSelectionBoxCallbackStruct *cbs, FileDialogKind kind);
// A file dialog of the given title whose OK runs `ok` and whose Cancel
// closes it. Buttons do not close it on their own: a warning must leave it
// open.
Widget NewFileDialog(const char *title, XtCallbackProc ok);
// Shows a kept dialog in `directory`, read afresh (files come and go
// between uses), offering the directory again, not the last name chosen.
void ShowFileDialog(Widget dialog, const char *directory);
// Hides the dialog and gives the keys back to the screen.
void CloseFileDialog(Widget dialog);
// A refused name: the dialog stays; the warning's Cancel closes it too.
void WarnKeepingDialog(Widget dialog, const char *warning);
