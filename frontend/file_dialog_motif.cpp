// The file dialogs' shared steps; see file_dialog_motif.h.
#include "frontend/file_dialog_motif.h"

#include <cstdio>

#include "core/msgbox.h"
#include "core/ui.h"
#include "frontend/mainwindow_motif.h"

char *TextOf(XmString s) {
    // Even the empty text is a heap copy, so callers can pass the result to XtFree without asking
    // which case they got.
    if (!s) return XtNewString("");
    return static_cast<char *>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
}

void RememberDirectory(XmFileSelectionBoxCallbackStruct *cbs, FileDialogKind kind) {
    // The copy lives only for this call, so SetDialogDirectory must not hold on to the pointer.
    char *dir = TextOf(cbs->dir);
    SetDialogDirectory(kind, dir);
    XtFree(dir);
}

Widget NewFileDialog(const char *title, XtCallbackProc ok) {
    XmString xtitle = XmStringCreateLocalized(const_cast<char *>(title));
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogTitle, xtitle), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    // The dialog is created unmanaged and stays invisible until ShowFileDialog manages it; the
    // caller keeps the returned widget for reuse.
    Widget dialog = XmCreateFileSelectionDialog(first_window, const_cast<char *>(title), args, n);
    XmStringFree(xtitle);
    XtAddCallback(dialog, XmNokCallback, ok, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, cancel_open_file, nullptr);
    return dialog;
}

void ShowFileDialog(Widget dialog, const char *directory) {
    XmString dir = XmStringCreateLocalized(const_cast<char *>(directory));
    XtVaSetValues(dialog, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    // Needed on each showing, since a reused dialog would otherwise list the files found last
    // time.
    XmFileSelectionDoSearch(dialog, nullptr);
    XtManageChild(dialog);
}

void CloseFileDialog(Widget dialog) {
    XtUnmanageChild(dialog);
    ui_FocusDrawingArea();
}

void WarnKeepingDialog(Widget dialog, const char *warning) {
    // Ties the dialog to the message box before the box is put up; the dialog itself stays managed
    // here.
    CloseWithMessageBox(dialog);
    MessageBoxEx(warning);
}
