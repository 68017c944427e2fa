// The file dialogs' shared steps; see file_dialog_motif.h.
#include "frontend/file_dialog_motif.h"

#include <cstdio>

#include "core/msgbox.h"
#include "core/ui.h"
#include "frontend/mainwindow_motif.h"

char *TextOf(XmString s) {
    if (!s) return XtNewString("");
    return static_cast<char *>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
}

void RememberDirectory(XmFileSelectionBoxCallbackStruct *cbs, FileDialogKind kind) {
    char *dir = TextOf(cbs->dir);
    SetDialogDirectory(kind, dir);
    XtFree(dir);
}

void CloseFileDialog(Widget dialog) {
    XtUnmanageChild(dialog);
    ui_FocusDrawingArea();
}

void WarnKeepingDialog(Widget dialog, const char *warning) {
    tounmanage = dialog;
    MessageBoxEx(warning);
}
