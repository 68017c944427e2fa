// The trainer editor window ("POKEs"): the trainer list and the selected
// trainer's poke list side by side with their buttons, the Add/Edit trainer
// and Adding/Edit POKE dialogs, the value question of a poke whose value is
// 256, and the POK load and save file dialogs (opening in the POK directory).
// Every window is built at its first use and kept, except the value
// question, which is made per poke and destroyed when answered. The checks
// and actions are the core's (poke/poke_editor.h); this file reads the
// text fields, opens and closes dialogs, and implements the list seam of
// poke/poke_ui.h on the two XmLists.
// Ways in: poke_h (toolbar), the seam functions.
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <cstdio>
#include <initializer_list>

#include "core/msgbox.h"
#include "frontend/config.h"
#include "frontend/file_dialog_motif.h"
#include "frontend/mainwindow_motif.h"
#include "poke/poke_editor.h"
#include "poke/poke_ui.h"

namespace {

// Each shell and file dialog handle stays null until its window is first built, and the openers
// test for exactly that. Closing a window only hides it, so a handle once set stays valid and
// later openings reuse the same widgets.
Widget poke_shell = nullptr;
Widget add_trainer_shell = nullptr, edit_trainer_shell = nullptr;
Widget add_poke_shell = nullptr, edit_poke_shell = nullptr;
Widget open_dialog = nullptr, save_dialog = nullptr;
Widget new_trainer_name = nullptr, new_trainer_name_edt = nullptr;
// The Adding POKE and Edit POKE dialogs have separate fields, so both can be open at once without
// disturbing each other's text.
Widget p_bank = nullptr, p_addr = nullptr, p_value = nullptr, p_old = nullptr;
Widget p_bank_edt = nullptr, p_addr_edt = nullptr, p_value_edt = nullptr, p_old_edt = nullptr;

// The widget is looked up at each use because Build fills the handle late; the list functions
// below treat null as "no window yet" and do nothing.
Widget List(UiObject &list) { return AsWidget(list); }

// The caller owns the returned string and must free it with XmStringFree once the widget has been
// created, since Motif keeps its own copy.
XmString Label(const char *text) { return XmStringCreateLocalized(const_cast<char *>(text)); }

// `data` goes to the callback as the bare pointer, so whatever it points to must live as long as
// the button does.
Widget Push(Widget parent, const char *text, XtCallbackProc cb, XtPointer data = nullptr) {
    XmString s = Label(text);
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(b, XmNactivateCallback, cb, data);
    return b;
}

Widget Text(Widget parent, const char *text) {
    XmString s = Label(text);
    Widget l = XtVaCreateManagedWidget("label", xmLabelWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    return l;
}

Widget Row(Widget parent) {
    return XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, parent, XmNorientation, XmHORIZONTAL, nullptr);
}

Widget Column(Widget parent) {
    return XtVaCreateManagedWidget("column", xmRowColumnWidgetClass, parent, XmNorientation, XmVERTICAL,
                                   nullptr);
}

// The maximum length limits what the user types; text set by the program through SetField is not
// cut to it.
Widget Field(Widget parent, int max_length, int width) {
    // Columns first: a text field would otherwise size itself to 20 of them.
    return XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, parent, XmNmaxLength, max_length, XmNcolumns,
                                   short(max_length), XmNwidth, width, nullptr);
}

// Sixteen bytes hold the longest 32-bit int, "-2147483648", which needs 11 characters and the
// terminator.
void SetField(Widget field, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    XmTextFieldSetString(field, text);
}

// A field's text; free with XtFree.
char *FieldText(Widget field) { return XmTextFieldGetString(field); }

// A dialog shell named "Pokes" with its title, a paned window and a
// vertical column inside; returns the column.
Widget NewShell(const char *title, Widget *shell) {
    *shell = XtVaCreatePopupShell("Pokes", xmDialogShellWidgetClass, first_window, XmNtitle, title,
                                  XmNdeleteResponse, XmUNMAP, nullptr);
    // Managed only once filled (Popup): a dialog shell sizes itself to its
    // child when that is managed.
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, *shell, XmNsashWidth, 1, XmNsashHeight, 1,
                                   nullptr);
    // The nesting shell, pane, column, row, field matters: p_new_poke and p_edit_poke find the
    // column again by going up two parents from a field.
    return Column(pane);
}

// Shows a filled shell. The first call manages the shell's child, the pane left unmanaged until
// its contents were complete; later calls skip that step and bring the window to the front. The
// children array belongs to the shell and must not be freed.
void Popup(Widget shell) {
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    if (count > 0 && !XtIsManaged(children[0])) XtManageChild(children[0]);
    XtPopup(shell, XtGrabNone);
    // Raising needs an X window, which exists only once the shell is realized.
    if (XtIsRealized(shell)) XRaiseWindow(display, XtWindow(shell));
}

void PopdownCB(Widget, XtPointer shell, XtPointer) { XtPopdown(static_cast<Widget>(shell)); }

// ---- The trainer list and the trainer buttons ---------------------------

void my_proc(Widget, XtPointer, XtPointer) { TrainerSelectionChanged(); }

// Closes the dialog whatever came of the name, unlike the rename below. The field is not cleared,
// so the next opening still shows the last name typed.
void p_add_trainer(Widget, XtPointer, XtPointer) {
    char *name = FieldText(new_trainer_name);
    AddTrainerNamed(name);
    XtFree(name);
    XtPopdown(add_trainer_shell);
}

// A result other than 0 leaves the dialog open with the typed name in place for another try.
void p_add_trainer_edt(Widget, XtPointer, XtPointer) {
    char *name = FieldText(new_trainer_name_edt);
    int result = RenameSelectedTrainer(name);
    XtFree(name);
    if (result == 0) XtPopdown(edit_trainer_shell);
}

// The Add trainer and Edit trainer dialogs: a name field and two buttons.
Widget TrainerDialog(const char *title, const char *action, XtCallbackProc cb, Widget *shell) {
    // NewShell has to run first: it sets *shell, and the Cancel button below takes that value, not
    // its address, as callback data.
    Widget column = NewShell(title, shell);
    Widget row = Row(column);
    Text(row, "Trainer description : ");
    Widget field = Field(row, TRAINER_NAME_MAX, 200);
    XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, column, XmNorientation, XmHORIZONTAL, nullptr);
    Widget buttons = Row(column);
    Push(buttons, action, cb);
    Push(buttons, "Cancel", PopdownCB, *shell);
    return field;
}

// The field handle and the shell are set by the same call, so a non-null shell means that
// p_add_trainer has a field to read.
void p_new_trainer(Widget, XtPointer, XtPointer) {
    if (!add_trainer_shell)
        new_trainer_name = TrainerDialog("Add trainer", "Add trainer", p_add_trainer, &add_trainer_shell);
    Popup(add_trainer_shell);
}

void p_new_trainer_edt(Widget, XtPointer, XtPointer) {
    // Null means there is no trainer to edit, and no dialog appears. The pointer only serves to
    // fill in the name; it is not kept for the OK button, which hands over the new name alone.
    Trainer *t = TrainerToEdit();
    if (!t) return;
    if (!edit_trainer_shell)
        new_trainer_name_edt = TrainerDialog("Edit trainer", "  OK  ", p_add_trainer_edt, &edit_trainer_shell);
    // Filled at every opening, after the build that creates the field, so that text left from a
    // cancelled edit does not come back.
    XmTextFieldSetString(new_trainer_name_edt, t->name);
    Popup(edit_trainer_shell);
}

void p_delete_trainer(Widget, XtPointer, XtPointer) { DeleteSelectedTrainer(); }
void p_apply_trainer(Widget, XtPointer, XtPointer) { ApplySelectedTrainer(); }
void p_remove_trainer(Widget, XtPointer, XtPointer) { RemoveSelectedTrainer(); }
void p_apply_all_trainers(Widget, XtPointer, XtPointer) { ApplyAllTrainers(); }
void p_remove_all_trainers(Widget, XtPointer, XtPointer) { RemoveAllTrainers(); }

// ---- The poke dialogs and the poke buttons ------------------------------

// The four fields of one of the two poke dialogs.
struct PokeDialogFields {
    // Pointers to the global handles rather than the handles themselves: the two constants below
    // exist before any widget does, and PokeDialog stores the new fields through them.
    Widget *bank, *address, *value, *original;
};
const PokeDialogFields kAddFields{&p_bank, &p_addr, &p_value, &p_old};
const PokeDialogFields kEditFields{&p_bank_edt, &p_addr_edt, &p_value_edt, &p_old_edt};

// Runs an action on the texts of a dialog's fields.
template <typename Action> int WithFields(const PokeDialogFields &w, Action action) {
    // FieldText returns a fresh copy of each text, so the action may change the fields while it
    // runs, as GetInto does.
    char *bank = FieldText(*w.bank), *address = FieldText(*w.address), *value = FieldText(*w.value),
         *original = FieldText(*w.original);
    // The four texts are freed as soon as the action returns, so it must copy whatever it wants to
    // keep beyond that.
    int result = action(PokeFields{bank, address, value, original});
    XtFree(bank);
    XtFree(address);
    XtFree(value);
    XtFree(original);
    return result;
}

// Fetches the byte for the bank and address now typed and writes it into the "Original value"
// field. On a non-zero result the field keeps its text. The lambda's own 0 only satisfies
// WithFields, which expects an int.
void GetInto(const PokeDialogFields &w) {
    WithFields(w, [&](const PokeFields &f) {
        int byte = 0;
        if (GetOriginalForFields(f.bank, f.address, &byte) == 0) SetField(*w.original, byte);
        return 0;
    });
}

void p_get(Widget, XtPointer, XtPointer) { GetInto(kAddFields); }
void p_get_edt(Widget, XtPointer, XtPointer) { GetInto(kEditFields); }

// The dialog closes only on 0, so rejected input stays on screen to be corrected. The flag 0 is
// what separates this from the " Apply " button, which passes 1.
void p_add_poke(Widget, XtPointer, XtPointer) {
    if (WithFields(kAddFields, [](const PokeFields &f) { return AddPokeFromFields(f, 0); }) == 0)
        XtPopdown(add_poke_shell);
}

void p_add_poke_apply(Widget, XtPointer, XtPointer) {
    if (WithFields(kAddFields, [](const PokeFields &f) { return AddPokeFromFields(f, 1); }) == 0)
        XtPopdown(add_poke_shell);
}

// The Edit POKE dialog's "  OK  " (client 0) and " Apply " (client 1).
void p_add_poke_edt(Widget, XtPointer apply, XtPointer) {
    int flag = apply ? 1 : 0;
    if (WithFields(kEditFields, [flag](const PokeFields &f) { return EditPokeFromFields(f, flag); }) == 0)
        XtPopdown(edit_poke_shell);
}

// One labelled field row of a poke dialog.
Widget PokeRow(Widget column, const char *label, int max_length, int width, Widget *get_row = nullptr) {
    // The row is handed out on request, so that PokeDialog can place a button beside the field.
    Widget row = Row(column);
    Text(row, label);
    Widget field = Field(row, max_length, width);
    if (get_row) *get_row = row;
    return field;
}

// Builds the part the two poke dialogs share and leaves out the bottom buttons, which the caller
// adds because they differ.
void PokeDialog(const char *title, const PokeDialogFields &w, XtCallbackProc get, Widget *shell) {
    Widget column = NewShell(title, shell);
    *w.bank = PokeRow(column, "Memory bank (8 - ignore bank) :", 3, 35);
    *w.address = PokeRow(column, "Address (16384-65535) :", 7, 60);
    *w.value = PokeRow(column, "Value (0-255, 256 - prompt) :", 5, 45);
    Widget last = nullptr;
    *w.original = PokeRow(column, "Original value (0-255) :", 5, 45, &last);
    Push(last, "Get", get);
}

void p_new_poke(Widget, XtPointer, XtPointer) {
    // Asked before anything is built or shown; a refusal opens no dialog.
    if (!CanAddPoke()) return;
    if (!add_poke_shell) {
        PokeDialog("Adding POKE", kAddFields, p_get, &add_poke_shell);
        // From the field up: the first parent is its row, the second the dialog's column. This
        // works only after PokeDialog has set p_bank, and the Cancel button likewise needs
        // add_poke_shell already set.
        Widget buttons = Row(XtParent(XtParent(p_bank)));
        Push(buttons, "Cancel", PopdownCB, add_poke_shell);
        Push(buttons, " Add ", p_add_poke);
        Push(buttons, " Apply ", p_add_poke_apply);
    }
    Popup(add_poke_shell);
}

void p_edit_poke(Widget, XtPointer, XtPointer) {
    // The poke is read only to fill the fields below; the pointer is not kept while the dialog is
    // open.
    Poke *p = PokeToEdit();
    if (!p) return;
    if (!edit_poke_shell) {
        PokeDialog("Edit POKE", kEditFields, p_get_edt, &edit_poke_shell);
        Widget buttons = Row(XtParent(XtParent(p_bank_edt)));
        Push(buttons, "Cancel", PopdownCB, edit_poke_shell);
        Push(buttons, "  OK  ", p_add_poke_edt, nullptr);
        // The number 1 travels in the pointer itself. The callback tests it against null and must
        // not dereference it.
        Push(buttons, " Apply ", p_add_poke_edt, reinterpret_cast<XtPointer>(1));
    }
    // Refilled at every opening, so the dialog shows the poke chosen now and not an earlier edit.
    // A poke that prompts for its value shows 256 here.
    SetField(p_bank_edt, p->bank);
    SetField(p_addr_edt, p->address);
    SetField(p_value_edt, p->value);
    SetField(p_old_edt, p->original);
    Popup(edit_poke_shell);
}

void p_delete_poke(Widget, XtPointer, XtPointer) { DeleteSelectedPoke(); }
void p_apply_poke(Widget, XtPointer, XtPointer) { ApplySelectedPoke(); }
void p_remove_poke(Widget, XtPointer, XtPointer) { RemoveSelectedPoke(); }

// ---- The value question --------------------------------------------------

// What one question keeps: its own copy of the poke and its field.
struct Question {
    // A copy, because the question is modeless: the poke in the list can be edited or deleted
    // while the question waits.
    Poke copy;
    Widget shell, field;
};

// A non-zero result keeps the question open for another value. On 0 the shell is destroyed, which
// also ends the life of `q` through FreeQuestionCB, so nothing here may use `q` after that.
void p_apply_poke1(Widget, XtPointer client, XtPointer) {
    Question *q = static_cast<Question *>(client);
    char *text = XmTextFieldGetString(q->field);
    int result = ApplyEnteredPokeValue(&q->copy, text);
    XtFree(text);
    if (result == 0) XtDestroyWidget(q->shell);
}

// Destroys rather than hides, since a question is not reused for another poke.
void CancelQuestionCB(Widget, XtPointer client, XtPointer) {
    XtDestroyWidget(static_cast<Question *>(client)->shell);
}

// The one place a Question is deleted. It runs when the shell is destroyed, whether by Cancel, by
// an accepted value or by the window manager's close; a delete in one of the button callbacks
// would free it twice.
void FreeQuestionCB(Widget, XtPointer client, XtPointer) { delete static_cast<Question *>(client); }

// ---- Loading and saving --------------------------------------------------

void open_pok(Widget dialog, XtPointer, XtPointer call) {
    // The directory is remembered whether or not the file loads. A warning leaves the dialog open
    // for another choice, otherwise it closes. The warning is used after the path is freed, so it
    // must not point into the path.
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    RememberDirectory(cbs, FileDialogKind::Pokes);
    char *path = TextOf(cbs->value);
    const char *warning = nullptr;
    OpenPokFile(path, &warning);
    XtFree(path);
    if (warning)
        WarnKeepingDialog(dialog, warning);
    else
        CloseFileDialog(dialog);
}

// "Overwrite": the question has closed itself; the save dialog closes
// before a failed write can show its error box.
void p_saveIt(void *) {
    // Taking the dialog also clears the message box's record of what to close, so a later box's
    // Cancel does not act on this dialog again.
    Widget dialog = TakeDialogToClose();
    if (dialog) CloseFileDialog(dialog);
    SavePokChosen();
}

// Three outcomes, tested in this order: a warning keeps the dialog whatever the result is, 2 asks
// about overwriting, and anything else closes the dialog.
void p_save_file(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    RememberDirectory(cbs, FileDialogKind::Pokes);
    char *path = TextOf(cbs->value);
    const char *warning = nullptr;
    int result = SavePokFile(path, &warning);
    XtFree(path);
    if (warning) {
        WarnKeepingDialog(dialog, warning);
    } else if (result == 2) {
        // Registered before the question is shown, because that call returns at once and the
        // answer comes later. "Overwrite" leads to p_saveIt, which takes the dialog back; "Cancel"
        // closes the dialog along with the box; "Choose another" has no callback, so only the box
        // goes and the file dialog stays.
        CloseWithMessageBox(dialog);
        MessageBoxOverwrite(p_saveIt, nullptr);
    } else {
        CloseFileDialog(dialog);
    }
}


void open_pok_file(Widget, XtPointer, XtPointer) {
    if (!open_dialog) open_dialog = NewFileDialog("Open snapshot", open_pok);
    // The directory is read from the configuration at each opening, so a reused dialog follows a
    // change made since it was built.
    ShowFileDialog(open_dialog, CurrentConfig().pok_directory);
}

void p_save_pokes(Widget, XtPointer, XtPointer) {
    if (!CanSavePokes()) return;
    if (!save_dialog) save_dialog = NewFileDialog("Save pokes", p_save_file);
    ShowFileDialog(save_dialog, CurrentConfig().pok_directory);
}

void p_delete_trainers(Widget, XtPointer, XtPointer) { DeleteAllTrainersAsked(); }
void p_check_original_values(Widget, XtPointer, XtPointer) { CheckOriginalValues(); }
void p_get_original_values(Widget, XtPointer, XtPointer) { GetOriginalValues(); }
// CloseDialog pops down the shell three parents up: from the button to the form, the pane, then
// poke_shell. Another container around the Close button would make it miss the shell.
void CloseCB(Widget w, XtPointer, XtPointer) { CloseDialog(w); }

// ---- The window -----------------------------------------------------------

struct ButtonDef {
    // There is no client data here, so callbacks used in a ButtonRow receive null.
    const char *label;
    XtCallbackProc cb;
};

void ButtonRow(Widget parent, std::initializer_list<ButtonDef> buttons) {
    Widget row = Row(parent);
    for (const ButtonDef &b : buttons)
        Push(row, b.label, b.cb);
}

// Returns the list itself, not the scrolled window around it, since the list functions need the
// XmList. Single selection means at most one item is selected. The constant size policy keeps the
// given width and scrolls long lines instead of growing.
Widget ScrolledList(Widget parent, const char *name, int width, XmFontList font) {
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisibleItemCount, 7), n++;
    XtSetArg(args[n], XmNwidth, width), n++;
    XtSetArg(args[n], XmNselectionPolicy, XmSINGLE_SELECT), n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT), n++;
    // Without a font list the widget keeps its default font.
    if (font) XtSetArg(args[n], XmNfontList, font), n++;
    Widget list = XmCreateScrolledList(parent, const_cast<char *>(name), args, n);
    XtManageChild(list);
    return list;
}

void Build() {
    poke_shell = XtVaCreatePopupShell("Pokes", xmDialogShellWidgetClass, first_window, XmNtitle, "POKEs",
                                      XmNdeleteResponse, XmUNMAP, nullptr);
    // Pane and form stay unmanaged until the end of the function, so the dialog shell takes its
    // size from the finished contents.
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, poke_shell, XmNsashWidth, 1,
                                   XmNsashHeight, 1, nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, nullptr);
    // The form stacks its children from top to bottom: columns, separator, file buttons, Close.
    // Each one is attached to the one before, so they must be created in that order.
    Widget columns = XtVaCreateManagedWidget(
        "columns", xmPanedWindowWidgetClass, form, XmNorientation, XmHORIZONTAL, XmNsashWidth, 1,
        XmNsashHeight, 1, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, nullptr);

    Widget left = Column(columns);
    Text(left, "Trainer description :");
    Widget trainers = ScrolledList(left, "trainers_list", 200, nullptr);
    // Both a single click and a double click report the change. The poke list has no such
    // callback; its selection is read through ListSelection when asked for.
    XtAddCallback(trainers, XmNsingleSelectionCallback, my_proc, nullptr);
    XtAddCallback(trainers, XmNdefaultActionCallback, my_proc, nullptr);
    // From here on the list functions at the end of the file act on this widget.
    TrainerListWidget().native = trainers;
    ButtonRow(left, {{"Add trainer", p_new_trainer}, {"Edit trainer", p_new_trainer_edt},
                     {"Delete trainer", p_delete_trainer}});
    ButtonRow(left, {{"Apply trainer", p_apply_trainer}, {"Remove trainer", p_remove_trainer}});
    ButtonRow(left, {{"Apply all trainers", p_apply_all_trainers}, {"Remove all trainers", p_remove_all_trainers}});

    Widget right = Column(columns);
    Text(right, "Trainer POKEs :");
    PokeListWidget().native = ScrolledList(right, "poke_list", 150, fontlist1);
    ButtonRow(right, {{"Add POKE", p_new_poke}, {"Edit POKE", p_edit_poke}, {"Delete POKE", p_delete_poke}});
    ButtonRow(right, {{"Apply POKE", p_apply_poke}, {"Remove POKE", p_remove_poke}});

    Widget sep = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                         XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, columns,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         nullptr);
    Widget files = XtVaCreateManagedWidget("files", xmRowColumnWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sep,
                                           XmNleftAttachment, XmATTACH_FORM, nullptr);
    Text(files, " Trainers :");
    Push(files, " Load ", open_pok_file);
    Push(files, " Save ", p_save_pokes);
    Push(files, " Delete ", p_delete_trainers);
    Push(files, " Check original values ", p_check_original_values);
    Push(files, " Get original values ", p_get_original_values);
    XmString s = Label("Close");
    // Made by hand instead of with Push because it needs form attachments; the bottom one closes
    // the chain and fixes the form's height.
    Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, form, XmNlabelString, s,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, files,
                                           XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(s);
    XtAddCallback(close, XmNactivateCallback, CloseCB, nullptr);
    // Inside out: the form first, then the pane, whose managing makes the shell settle its size.
    XtManageChild(form);
    XtManageChild(pane);
}

} // namespace

void poke_h(Widget, XtPointer, XtPointer) {
    if (!poke_shell) Build();
    Popup(poke_shell);
}

// ---- The seam of poke/poke_ui.h ------------------------------------------

// The poke list uses the fixed-width font so that its columns line up.
XmString ItemString(UiObject &list, const char *line) {
    // The address decides, not the contents, so callers must pass the very object PokeListWidget()
    // returns and not a copy. The tag "chset1" selects the entry of that name in the list's font
    // list, which Build set to fontlist1.
    if (&list == &PokeListWidget())
        return XmStringCreate(const_cast<char *>(line), const_cast<char *>("chset1"));
    return Label(line);
}

// Positions count from 1, and Motif takes 0 as "append at the end", so 0 is let through here
// although the replace and delete functions refuse it. The new item starts unselected even if its
// text equals a selected one.
void ListAddItem(UiObject &list, const char *line, int position) {
    if (!List(list)) return;
    XmString s = ItemString(list, line);
    XmListAddItemUnselected(List(list), s, position);
    XmStringFree(s);
}

// Positions outside the list are ignored: with three items, 1 to 3 are replaced, while 0 and 4 do
// nothing.
void ListReplaceItem(UiObject &list, int position, const char *line) {
    if (!List(list) || position < 1 || position > ListItemCount(list)) return;
    XmString s = ItemString(list, line);
    XmListReplaceItemsPos(List(list), &s, 1, position);
    XmStringFree(s);
}

// The lower bound matters: XmListDeletePos takes 0 as the last item, so an unchecked "no
// selection" would delete it.
void ListDeleteItem(UiObject &list, int position) {
    if (List(list) && position >= 1 && position <= ListItemCount(list)) XmListDeletePos(List(list), position);
}

void ListDeleteAll(UiObject &list) {
    if (List(list)) XmListDeleteAllItems(List(list));
}

// Gives 0 when there is no widget, which makes the range checks above reject every position.
int ListItemCount(UiObject &list) {
    int count = 0;
    if (List(list)) XtVaGetValues(List(list), XmNitemCount, &count, nullptr);
    return count;
}

// Returns how many items are selected and puts the first position in *first. Since positions start
// at 1, the 0 set beforehand means "none".
int ListSelection(UiObject &list, int *first) {
    *first = 0;
    int *positions = nullptr, count = 0;
    // Motif allocates the array only when it returns true, so this early return has nothing to
    // free.
    if (!List(list) || !XmListGetSelectedPos(List(list), &positions, &count)) return 0;
    if (count > 0) *first = positions[0];
    XtFree(reinterpret_cast<char *>(positions));
    return count;
}

// Returns as soon as the window is up; the value arrives later in p_apply_poke1. Each call makes
// its own window and Question, so several can wait side by side.
void AskPokeValue(const Poke &poke, const char *trainer_name) {
    Question *q = new Question{poke, nullptr, nullptr};
    // Cut off from the trainer's list, so the copy does not lead to neighbours that may be deleted
    // meanwhile.
    q->copy.next = nullptr;
    Widget column = NewShell("Value for POKE", &q->shell);
    // Replaces the XmUNMAP set by NewShell. Merely hiding the window would keep its Question
    // allocated, whereas destroying it runs FreeQuestionCB.
    XtVaSetValues(q->shell, XmNdeleteResponse, XmDESTROY, nullptr);
    XtAddCallback(q->shell, XmNdestroyCallback, FreeQuestionCB, q);
    char text[64];
    // A long trainer name is cut to fit the 64 bytes. The label has its own copy of the text, so
    // the buffer can be used again for the next one.
    snprintf(text, sizeof text, "%s :", trainer_name);
    Text(column, text);
    Widget row = Row(column);
    snprintf(text, sizeof text, "POKE %d,", poke.address);
    Text(row, text);
    q->field = XtVaCreateManagedWidget("poke_value_entered", xmTextFieldWidgetClass, row, XmNmaxLength, 5,
                                       XmNcolumns, short(5), XmNwidth, 45, nullptr);
    Widget buttons = Row(column);
    Push(buttons, "Cancel", CancelQuestionCB, q);
    Push(buttons, "  Ok  ", p_apply_poke1, q);
    Popup(q->shell);
}
