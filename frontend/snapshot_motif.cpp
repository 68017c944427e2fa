// The snapshot file dialogs: "Open snapshot" and "Save snapshot", Motif file
// selection dialogs over the main window. Each is built the first time it is
// asked for and then kept, managed to show it and unmanaged to hide it; both
// start in the snapshot directory, which every OK moves to the directory the user
// was in. Choosing the loader, preparing the machine, naming the saved file
// and noticing an existing one are the core's (snapshot/snapshot.h); this
// file turns their answers into warnings, the overwrite question and closed
// dialogs. Ways in: open_sn_h, save_sn_h (toolbar), cancel_open_file (the
// Cancel of any file dialog).
#include <Xm/FileSB.h>
#include <Xm/Xm.h>
#include <cstdio>

#include "frontend/config.h"
#include "frontend/file_dialog_motif.h"
#include "frontend/mainwindow_motif.h"
#include "core/msgbox.h"
#include "snapshot/snapshot.h"

namespace {

Widget open_dialog = nullptr, save_dialog = nullptr;

void open_file(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *path = TextOf(cbs->value);
    RememberDirectory(cbs, FileDialogKind::Snapshots);
    const char *warning = nullptr;
    OpenSnapshotFile(path, &warning);
    XtFree(path);
    if (warning)
        WarnKeepingDialog(dialog, warning);
    else
        CloseFileDialog(dialog);
}

// "Overwrite": the question has closed itself; the save dialog that asked
// closes now, before a failed write can show its error box.
void OverwriteAnswered(void *) {
    Widget dialog = TakeDialogToClose();
    if (dialog) XtUnmanageChild(dialog);
    saveIt();
}

void save_file(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *path = TextOf(cbs->value);
    RememberDirectory(cbs, FileDialogKind::Snapshots);
    const char *warning = nullptr;
    int result = SaveSnapshotFile(path, &warning);
    XtFree(path);
    if (warning) {
        WarnKeepingDialog(dialog, warning);
    } else if (result == 2) {
        CloseWithMessageBox(dialog);
        MessageBoxOverwrite(OverwriteAnswered, nullptr);
    } else {
        CloseFileDialog(dialog);
    }
}

} // namespace

void cancel_open_file(Widget dialog, XtPointer, XtPointer) { CloseFileDialog(dialog); }

void open_sn_h() {
    if (!open_dialog) open_dialog = NewFileDialog("Open snapshot", open_file);
    ShowFileDialog(open_dialog, CurrentConfig().start_directory);
}

void save_sn_h() {
    if (!save_dialog) save_dialog = NewFileDialog("Save snapshot", save_file);
    ShowFileDialog(save_dialog, CurrentConfig().start_directory);
}
