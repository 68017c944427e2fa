// The message boxes as Motif dialogs, all children of first_window: each
// call makes a new modeless box, which Motif unmanages when a button is
// pressed (it is kept, not destroyed). Also the small shell helpers the
// other dialogs use. Ways in: the functions of core/msgbox.h.
#include "core/msgbox.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include "frontend/mainwindow_motif.h"

namespace {
// Dialogs a Cancel-like button closes besides the message box itself.
Widget tounmanage = nullptr, tounmanage_second = nullptr;
} // namespace

void CloseWithMessageBox(Widget dialog) { tounmanage = dialog; }

Widget TakeDialogToClose() {
    Widget dialog = tounmanage;
    tounmanage = tounmanage_second = nullptr;
    return dialog;
}

namespace {

// The actions of one question box, kept for as long as the box is.
struct Actions {
    MessageBoxAction yes = nullptr, no = nullptr;
    MessageBoxSaveAction save = nullptr;
    void *data = nullptr;
};

using Creator = Widget (*)(Widget, String, ArgList, Cardinal);

// A box of the given kind with its title and text; the OK label when given.
Widget NewBox(Creator create, const char *title, const char *text, const char *ok_label) {
    XmString xtitle = XmStringCreateLocalized(const_cast<char *>(title));
    XmString xtext = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogTitle, xtitle), n++;
    XtSetArg(args[n], XmNmessageString, xtext), n++;
    XmString xok = nullptr;
    if (ok_label) {
        xok = XmStringCreateLocalized(const_cast<char *>(ok_label));
        XtSetArg(args[n], XmNokLabelString, xok), n++;
    }
    Widget box = create(first_window, const_cast<char *>(""), args, n);
    XmStringFree(xtitle);
    XmStringFree(xtext);
    if (xok) XmStringFree(xok);
    return box;
}

void SetLabel(Widget box, unsigned char child, const char *label) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    XtVaSetValues(XmMessageBoxGetChild(box, child), XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void Remove(Widget box, unsigned char child) { XtUnmanageChild(XmMessageBoxGetChild(box, child)); }

void CancelCB(Widget, XtPointer, XtPointer) { cancel_selected_in_message_box(); }

void YesCB(Widget, XtPointer client, XtPointer) {
    Actions *a = static_cast<Actions *>(client);
    if (a->yes) a->yes();
}
void NoCB(Widget, XtPointer client, XtPointer) {
    Actions *a = static_cast<Actions *>(client);
    if (a->no) a->no();
}
void OverwriteCB(Widget, XtPointer client, XtPointer) {
    Actions *a = static_cast<Actions *>(client);
    if (a->save) a->save(a->data);
}

// Error and information: OK alone, both closing buttons cancel.
void OkOnly(Creator create, const char *title, const char *text) {
    tounmanage = nullptr;
    Widget box = NewBox(create, title, text, nullptr);
    Remove(box, XmDIALOG_CANCEL_BUTTON);
    Remove(box, XmDIALOG_HELP_BUTTON);
    XtAddCallback(box, XmNokCallback, CancelCB, nullptr);
    XtAddCallback(box, XmNcancelCallback, CancelCB, nullptr);
    XtManageChild(box);
}

// The shell `levels` parents above a button.
void PopDownAbove(Widget button, int levels) {
    Widget w = button;
    for (int i = 0; i < levels && w; i++)
        w = XtParent(w);
    if (w && XtIsShell(w)) XtPopdown(w);
}

void FixDimension(Widget shell, String size, String min, String max) {
    if (!shell) return;
    Dimension d = 0;
    XtVaGetValues(shell, size, &d, nullptr);
    XtVaSetValues(shell, min, int(d), max, int(d), nullptr);
}

} // namespace

void MessageBoxErr(const char *text) { OkOnly(XmCreateErrorDialog, "Error", text); }

void MessageBoxInfo(const char *text) { OkOnly(XmCreateInformationDialog, "Information", text); }

void MessageBoxEx(const char *text) {
    Widget box = NewBox(XmCreateMessageDialog, "Warning", text, "Retry");
    Remove(box, XmDIALOG_HELP_BUTTON);
    XtAddCallback(box, XmNcancelCallback, CancelCB, nullptr);
    XtManageChild(box);
}

void MessageBoxOkCan(MessageBoxAction yes_action, MessageBoxAction no_action, const char *text) {
    Widget box = NewBox(XmCreateQuestionDialog, "Question", text, " Yes ");
    SetLabel(box, XmDIALOG_CANCEL_BUTTON, " No ");
    Remove(box, XmDIALOG_HELP_BUTTON);
    Actions *a = new Actions;
    a->yes = yes_action;
    a->no = no_action;
    XtAddCallback(box, XmNokCallback, YesCB, a);
    XtAddCallback(box, XmNcancelCallback, NoCB, a);
    XtManageChild(box);
}

void MessageBoxOverwrite(MessageBoxSaveAction save_action, void *data) {
    Widget box = NewBox(XmCreateQuestionDialog, "Warning", "Overwrite this file ?", "Choose another");
    SetLabel(box, XmDIALOG_CANCEL_BUTTON, "Overwrite");
    SetLabel(box, XmDIALOG_HELP_BUTTON, "Cancel");
    Actions *a = new Actions;
    a->save = save_action;
    a->data = data;
    XtAddCallback(box, XmNcancelCallback, OverwriteCB, a);
    XtAddCallback(box, XmNhelpCallback, CancelCB, nullptr);
    tounmanage_second = box;
    XtManageChild(box);
}

void cancel_selected_in_message_box() {
    if (tounmanage) XtUnmanageChild(tounmanage);
    if (tounmanage_second) XtUnmanageChild(tounmanage_second);
    tounmanage = tounmanage_second = nullptr;
    if (AsWidget(drawing_a)) XmProcessTraversal(AsWidget(drawing_a), XmTRAVERSE_CURRENT);
}

void FixHeight(Widget shell) { FixDimension(shell, XmNheight, XmNminHeight, XmNmaxHeight); }
void FixWidth(Widget shell) { FixDimension(shell, XmNwidth, XmNminWidth, XmNmaxWidth); }

// "Close" buttons sit in a form in a paned window in the dialog shell.
void CloseDialog(Widget button) { PopDownAbove(button, 3); }
void CloseDialogUp4(Widget button) { PopDownAbove(button, 4); }
void CloseDialogUp5(Widget button) { PopDownAbove(button, 5); }
