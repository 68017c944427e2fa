// The "Disk image selection" dialog: per drive A-D its image path (shown,
// not edited), a "Read only" toggle, "Select" (a file dialog that starts in
// disk_directory) and "Eject", and a Close button. Built on first use, then
// popped up and raised. The widgets only hand over to the drive logic of
// disk/drives.h, which sets the path fields and toggles through the seam.
// Ways in: disc_settings_h (toolbar).
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <cstdint>
#include <cstdio>

#include "core/msgbox.h"
#include "disk/drives.h"
#include "frontend/config.h"
#include "frontend/file_dialog_motif.h"
#include "frontend/mainwindow_motif.h"

namespace {

// Null until Build has run, and from then on the test for whether the dialog exists; it must not
// be destroyed while this pointer still names it.
Widget disk_shell = nullptr;
// One file dialog per drive, each null until that drive's first Select and then reused, so every
// drive keeps its own callback data.
Widget file_dialogs[kDriveCount];

// The drive index a callback was registered with.
int DriveOf(XtPointer client) { return int(reinterpret_cast<intptr_t>(client)); }
// Packs the index into the pointer value itself, so there is nothing to allocate or free. Drive 0
// becomes a null pointer, so a callback must not take null client data to mean that none was
// given.
XtPointer ForDrive(int drive) { return reinterpret_cast<XtPointer>(intptr_t(drive)); }

// OK of a drive's file dialog.
void FileChosen(Widget dialog, XtPointer client, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    // A heap copy, released before the outcome is handled; a warning returned by DiskFileChosen
    // must therefore not point into it.
    char *path = TextOf(cbs->value);
    RememberDirectory(cbs, FileDialogKind::Disks);
    bool keep_open = false;
    const char *warning = DiskFileChosen(DriveOf(client), path, &keep_open);
    XtFree(path);
    // Three outcomes: a warning leaves the dialog up behind a message box, keep_open without a
    // warning leaves it up as it is, and otherwise it closes and the keys return to the screen.
    if (warning) {
        WarnKeepingDialog(dialog, warning);
    } else if (!keep_open) {
        CloseFileDialog(dialog);
    }
}

void SelectCB(Widget, XtPointer client, XtPointer) {
    int drive = DriveOf(client);
    // A reference, so the widget created below is stored in the array and the next Select for this
    // drive skips the creation.
    Widget &dialog = file_dialogs[drive];
    if (!dialog) {
        static const char *const names[kDriveCount] = {
            "Image for disk A selection", "Image for disk B selection", "Image for disk C selection",
            "Image for disk D selection"};
        XmString title = XmStringCreateLocalized(const_cast<char *>(names[drive]));
        Arg args[2];
        Cardinal n = 0;
        XtSetArg(args[n], XmNdialogTitle, title), n++;
        // Without this Motif would unmanage the dialog on OK by itself, whatever FileChosen
        // decides about keeping it open.
        XtSetArg(args[n], XmNautoUnmanage, False), n++;
        dialog = XmCreateFileSelectionDialog(first_window, const_cast<char *>(names[drive]), args, n);
        XmStringFree(title);
        // Hands on the Select button's own packed drive, which FileChosen decodes again.
        // NewFileDialog registers null here, which would decode as drive 0 for all four dialogs.
        XtAddCallback(dialog, XmNokCallback, FileChosen, client);
        XtAddCallback(dialog, XmNcancelCallback, cancel_open_file, nullptr);
    }
    XmString dir = XmStringCreateLocalized(const_cast<char *>(CurrentConfig().disk_directory));
    XtVaSetValues(dialog, XmNdirectory, dir, nullptr);
    XmStringFree(dir);
    // A kept dialog still holds the listing of its last use; the explicit search reads the
    // directory again even if its name has not changed.
    XmFileSelectionDoSearch(dialog, nullptr);
    XtManageChild(dialog);
}

void ReadOnlyCB(Widget, XtPointer client, XtPointer call) {
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(call);
    DiskSetReadOnly(DriveOf(client), cbs->set != 0);
}

void EjectCB(Widget, XtPointer client, XtPointer) { DiskEject(DriveOf(client)); }

void CloseCB(Widget w, XtPointer, XtPointer) { CloseDialog(w); }

// Creates a managed button whose callback receives the drive. The label serves both as widget name
// and as visible text.
Widget Button(WidgetClass kind, Widget parent, const char *label, XtCallbackProc action, int drive) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    Widget b = XtVaCreateManagedWidget(label, kind, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    // A toggle button has no activate callback and reports through value-changed, while a push
    // button reports through activate; the wrong name would leave the button without effect.
    XtAddCallback(b, kind == xmToggleButtonWidgetClass ? XmNvalueChangedCallback : XmNactivateCallback, action,
                  ForDrive(drive));
    return b;
}

void Build() {
    // XmUNMAP makes the window manager's close hide the shell instead of destroying it, so
    // disk_shell and the widgets handed to the drive logic stay valid.
    disk_shell = XtVaCreatePopupShell("Quick Tape", xmDialogShellWidgetClass, first_window, XmNtitle,
                                      "Disk image selection", XmNdeleteResponse, XmUNMAP, nullptr);
    // Pane and form are created unmanaged and managed only after their children exist, so the
    // layout is worked out once for the finished contents.
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, disk_shell, XmNsashWidth, 1, XmNsashHeight,
                                   1, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, nullptr);
    Widget above = nullptr;
    for (int d = 0; d < kDriveCount; d++) {
        // Rows hang in a chain: for drive 0 above is null and the row attaches to the form's top,
        // while each later row attaches to the one before it.
        Widget row = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                             XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                             XmATTACH_FORM, XmNtopAttachment,
                                             above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above,
                                             nullptr);
        char text[32];
        // For d = 2 this gives "Disk C image :", 14 characters and the terminator, well inside the
        // buffer.
        snprintf(text, sizeof text, "Disk %c image :", 'A' + d);
        XmString s = XmStringCreateLocalized(text);
        XtVaCreateManagedWidget("label", xmLabelWidgetClass, row, XmNlabelString, s, nullptr);
        XmStringFree(s);
        // 44 columns of the default font: the 300 pixels the row column would
        // not keep as a width of its own.
        Widget field =
            XtVaCreateManagedWidget(DiskPathField(d).name, xmTextFieldWidgetClass, row, XmNcolumns, 44,
                                    XmNeditable, False, XmNcursorPositionVisible, False, nullptr);
        // The field and the toggle must both be stored before DiskDialogFirstShown runs at the end
        // of Build.
        DiskPathField(d).native = field;
        Widget buttons = XtVaCreateManagedWidget("buttons", xmRowColumnWidgetClass, row, XmNorientation,
                                                 XmHORIZONTAL, nullptr);
        DiskReadOnlyToggle(d).native = Button(xmToggleButtonWidgetClass, buttons, "Read only", ReadOnlyCB, d);
        Button(xmPushButtonWidgetClass, buttons, "Select", SelectCB, d);
        Button(xmPushButtonWidgetClass, buttons, "Eject", EjectCB, d);
        above = row;
    }
    XmString s = XmStringCreateLocalized(const_cast<char *>("  Close  "));
    // Attached below the last row and to the form's bottom, so it closes the chain of rows; its
    // left edge sits at 40 percent of the form's width.
    Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, form, XmNlabelString, s,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                           XmATTACH_POSITION, XmNleftPosition, 40, nullptr);
    XmStringFree(s);
    XtAddCallback(close, XmNactivateCallback, CloseCB, nullptr);
    XtManageChild(form);
    XtManageChild(pane);
    // The toggles show each file's real write permission from the start.
    DiskDialogFirstShown();
}

} // namespace

void disc_settings_h() {
    if (!disk_shell) Build();
    XtPopup(disk_shell, XtGrabNone);
    // XtWindow gives a usable window only for a realized widget. Raising brings forward a dialog
    // that is already open but covered by other windows.
    if (XtIsRealized(disk_shell)) XRaiseWindow(XtDisplay(disk_shell), XtWindow(disk_shell));
}
