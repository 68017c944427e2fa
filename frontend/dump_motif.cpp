// The sound dump's side of the window: the toolbar's dump toggle and the
// file selection dialog that names the dump. Setting the toggle only asks
// for a name (it springs back until the dump really starts); releasing it
// ends the dump. Which name is taken, the overwrite question and the file
// itself are sound/dump.h's. The dialog is built at its first use and kept.
// Ways in: Dump_Audio_dialog_create (the toggle's value-changed callback).
#include <Xm/FileSB.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include "frontend/mainwindow_motif.h"
#include "sound/dump.h"

namespace {

// The dialog's OK. It stays open when the name is refused or asked about;
// the warning's Cancel and the question's "Cancel" close it (CloseWithMessageBox).
void DumpAudioSelected(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *name = cbs->value ? static_cast<char *>(XmStringUnparse(cbs->value, nullptr, XmCHARSET_TEXT,
                                                                  XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                            : nullptr;
    CloseWithMessageBox(dialog);
    DumpAudioSelectedName(name ? name : "");
    XtFree(name);
}

void DumpAudioCancel(Widget dialog, XtPointer, XtPointer) {
    XtUnmanageChild(dialog);
    ui_FocusDrawingArea();
}

Widget DumpDialog() {
    static Widget dialog = nullptr;
    if (dialog) return dialog;
    // The shell's title would otherwise be the widget's generated name.
    XmString title = XmStringCreateLocalized(const_cast<char *>("Dump sound into file"));
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++; // a refused name keeps the dialog
    dialog = XmCreateFileSelectionDialog(first_window, const_cast<char *>(""), args, n);
    XmStringFree(title);
    XtAddCallback(dialog, XmNokCallback, DumpAudioSelected, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, DumpAudioCancel, nullptr);
    DumpAudioFileDialog().native = dialog;
    return dialog;
}

} // namespace

void Dump_Audio_dialog_create(Widget toggle, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(call);
    if (!cbs->set) {
        DumpAudioStop();
        return;
    }
    // Off until DumpAudioBegin has a file to show for it.
    XmToggleButtonSetState(toggle, False, False);
    Widget dialog = DumpDialog();
    // The directory is read afresh (an earlier dump may be in it now), and
    // the selection offers the directory again, not the last name.
    XmFileSelectionDoSearch(dialog, nullptr);
    XtManageChild(dialog);
}
