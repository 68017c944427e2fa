// The virtual tape window: the list of blocks, the buttons that load, eject,
// play, pause, stop, delete and view, the capture toggles with the level
// meter, the loading-method selector and the "Tape traps" switch. Built once
// at start-up without being shown and shown by the toolbar. It keeps no
// tape state of its own: every callback hands over to the tape core
// (tape/tape.h), which in turn drives the list through the seam of
// core/ui.h defined here.
// Ways in: tape_settings_h (start-up, toolbar), the seam functions (core).
#include <Xm/ArrowB.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/speed.h"
#include "frontend/config.h"
#include "frontend/file_dialog_motif.h"
#include "frontend/mainwindow_motif.h"
#include "core/msgbox.h"
#include "tape/capture.h"
#include "tape/realtape.h"
#include "tape/tape.h"
#include "tape/writers.h"

Widget tape_eject = nullptr, tape_saveAs = nullptr, tape_em_rec = nullptr, tape_sc_lev = nullptr;
Window tape_sc_lev_win = 0;
uint16_t tape_sc_lev_x = 50, tape_sc_lev_y = 0;
GC gclev = nullptr;
unsigned long palettelev[5];

namespace {

Widget tape_shell = nullptr, tape_pane = nullptr, pane2 = nullptr, pane3 = nullptr;
Widget file_dialog = nullptr;

struct Rgb {
    int r, g, b;
};
// The meter's colours: idle, two levels of signal, overload, background.
const Rgb Palettelev[] = {{127, 127, 127}, {0, 0, 200}, {0, 0, 200}, {255, 0, 0}, {0, 0, 0}, {-1, -1, -1}};

Widget List() { return AsWidget(tape_lb); }

// ---- Loading an image ---------------------------------------------------

void tape_some_selected(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *path = TextOf(cbs->value);
    RememberDirectory(cbs, FileDialogKind::Tapes);
    const char *warning = nullptr;
    OpenTapeFile(path, &warning);
    XtFree(path);
    if (warning) {
        // "Retry" leaves the dialog for another try; Cancel closes it too.
        CloseWithMessageBox(dialog);
        MessageBoxEx(warning);
        return;
    }
    XtUnmanageChild(dialog);
    ui_FocusDrawingArea();
}

void tape_create_selectFNdialog(Widget, XtPointer, XtPointer) {
    if (!file_dialog) file_dialog = NewFileDialog("Tape image selection", tape_some_selected);
    ShowFileDialog(file_dialog, CurrentConfig().tape_directory);
}

// ---- The buttons --------------------------------------------------------

// The one selected line, 0 for none or several.
int SelectedLine() {
    int *positions = nullptr, count = 0;
    if (!XmListGetSelectedPos(List(), &positions, &count)) return 0;
    int line = count == 1 ? positions[0] : 0;
    XtFree(reinterpret_cast<char *>(positions));
    return line;
}

void tape_lb_selected(Widget, XtPointer, XtPointer) { TapeListSelected(SelectedLine()); }

void EjectCB(Widget, XtPointer, XtPointer) { FreeTape(); }
void PlayCB(Widget, XtPointer, XtPointer) { tape_playF(); }
void PauseCB(Widget, XtPointer, XtPointer) { tape_pauseF(); }
void StopCB(Widget, XtPointer, XtPointer) { tape_stopF(); }
void DeleteCB(Widget, XtPointer, XtPointer) { tape_deleteF(); }
void DecreaseCB(Widget, XtPointer, XtPointer) { tape_loading_methodDecrease(); }
void IncreaseCB(Widget, XtPointer, XtPointer) { tape_loading_methodIncrease(); }
void CloseCB(Widget w, XtPointer, XtPointer) { CloseDialogUp5(w); }

// The sound-card captures: the core sets a toggle back when its device fails.
void tape_sc_ROM_begin_CB(Widget w, XtPointer, XtPointer) { tape_sc_ROM_begin(XmToggleButtonGetState(w) ? 1 : 0); }
void Direct_CB(Widget w, XtPointer, XtPointer) { Direct(XmToggleButtonGetState(w) ? 1 : 0); }

// The meter's expose: its size and window, as tape_show_rec_vol draws into them.
void drawing_events_sc_vol(Widget w, XtPointer, XtPointer call) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    tape_sc_lev_x = width;
    tape_sc_lev_y = height;
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    tape_sc_lev_win = cbs && cbs->event ? cbs->event->xany.window : XtWindow(w);
}

void tape_DirectMIC_CB(Widget w, XtPointer, XtPointer) { tape_DirectMIC(XmToggleButtonGetState(w) ? 1 : 0); }

void toggled_tape(Widget w, XtPointer, XtPointer) { SetTapeTraps(XmToggleButtonGetState(w) ? 1 : 0); }

// ---- Viewing a block ----------------------------------------------------

void CloseViewCB(Widget w, XtPointer, XtPointer) {
    Widget shell = XtParent(XtParent(XtParent(w)));
    CloseDialog(w);
    // Every View makes its own dialog: the closed one goes.
    if (shell && XtIsShell(shell)) XtDestroyWidget(shell);
}

void ShowText(const char *title, const char *text) {
    int lines = 1, longest = 0, width = 0;
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            lines++;
            width = 0;
        } else if (++width > longest) {
            longest = width;
        }
    }
    const int rows = lines > 35 ? 35 : lines;
    Widget shell = XtVaCreatePopupShell(title, xmDialogShellWidgetClass, first_window, XmNtitle, title,
                                        XmNdeleteResponse, XmDESTROY, nullptr);
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, shell, XmNsashWidth, 1, XmNsashHeight, 1,
                                   nullptr);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, pane, nullptr);
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditable, False), n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False), n++;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    XtSetArg(args[n], XmNcolumns, longest > 0 ? longest : 1), n++;
    XtSetArg(args[n], XmNrows, rows), n++;
    XtSetArg(args[n], XmNfontList, fontlist1), n++;
    XtSetArg(args[n], XmNvalue, text), n++;
    Widget textw;
    if (lines > 35) {
        XtSetArg(args[n], XmNscrollHorizontal, False), n++;
        textw = XmCreateScrolledText(form, const_cast<char *>("Text1"), args, n);
    } else {
        textw = XmCreateText(form, const_cast<char *>("Text1"), args, n);
    }
    Widget top = lines > 35 ? XtParent(textw) : textw;
    XtVaSetValues(top, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(textw);
    XmString label = XmStringCreateLocalized(const_cast<char *>(" Close "));
    Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, form, XmNlabelString, label,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, top,
                                           XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(label);
    XtAddCallback(close, XmNactivateCallback, CloseViewCB, nullptr);
    XtManageChild(form);
    XtManageChild(pane);
    XtPopup(shell, XtGrabNone);
    if (XtIsRealized(shell)) XRaiseWindow(display, XtWindow(shell));
}

void tape_viewF(Widget, XtPointer, XtPointer) {
    TapeBlock *block = FindTapeByPosition(SelectedLine());
    if (!block) return;
    const char *title = "";
    char *text = TapeViewText(block, &title);
    if (!text) return;
    ShowText(title, text);
    free(text);
}

// ---- Building the window ------------------------------------------------

XmString Label(const char *text) { return XmStringCreateLocalized(const_cast<char *>(text)); }

Widget Push(Widget parent, const char *text, XtCallbackProc cb) {
    XmString s = Label(text);
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

Widget Arrow(Widget parent, unsigned char direction, XtCallbackProc cb) {
    Widget b = XtVaCreateManagedWidget("arrow", xmArrowButtonWidgetClass, parent, XmNarrowDirection,
                                       direction, nullptr);
    XtAddCallback(b, XmNactivateCallback, cb, nullptr);
    return b;
}

Widget Toggle(Widget parent, const char *text, XtCallbackProc cb, const char *tip) {
    XmString s = Label(text);
    Widget t = XtVaCreateManagedWidget("toggle", xmToggleButtonWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(t, XmNvalueChangedCallback, cb, nullptr);
    if (tip) AddTip(t, tip);
    return t;
}

void Gap(Widget parent, int width, unsigned char orientation = XmVERTICAL) {
    XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, parent, XmNorientation, orientation, XmNwidth,
                            width, nullptr);
}

Widget Row(Widget parent) {
    return XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, parent, XmNorientation, XmHORIZONTAL, nullptr);
}

void AllocateMeterColours() {
    Colormap cmap = DefaultColormap(display, DefaultScreen(display));
    for (int i = 0; Palettelev[i].r >= 0; i++) {
        XColor c{};
        c.red = static_cast<unsigned short>(Palettelev[i].r * 256);
        c.green = static_cast<unsigned short>(Palettelev[i].g * 256);
        c.blue = static_cast<unsigned short>(Palettelev[i].b * 256);
        c.flags = DoRed | DoGreen | DoBlue;
        palettelev[i] = XAllocColor(display, cmap, &c) ? c.pixel : BlackPixel(display, DefaultScreen(display));
    }
    gclev = XCreateGC(display, RootWindow(display, DefaultScreen(display)), 0, nullptr);
}

// ---- Saving the tape ----------------------------------------------------

Widget save_format_shell = nullptr, save_tzx = nullptr, save_tap = nullptr, save_wav = nullptr;
Widget save_dialog = nullptr;
const char *save_format = "tzx"; // the format the file dialog saves in

// "Overwrite": the question has closed itself; the file dialog closes
// before a failed write can show its error box.
void tape_SaveIt_CB(void *format) {
    Widget dialog = TakeDialogToClose();
    if (dialog) XtUnmanageChild(dialog);
    tape_SaveIt(static_cast<const char *>(format));
    ui_FocusDrawingArea();
}

void tape_saveFileChosen(Widget dialog, XtPointer, XtPointer call) {
    auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    char *path = TextOf(cbs->value);
    RememberDirectory(cbs, FileDialogKind::Tapes);
    const char *warning = nullptr;
    const int result = TapeSaveChosen(path, save_format, &warning);
    XtFree(path);
    if (warning) {
        CloseWithMessageBox(dialog);
        MessageBoxEx(warning);
    } else if (result == 2) {
        CloseWithMessageBox(dialog);
        MessageBoxOverwrite(tape_SaveIt_CB, const_cast<char *>(save_format));
    } else if (result == 0) { // a failure leaves the dialog for another place
        XtUnmanageChild(dialog);
        ui_FocusDrawingArea();
    }
}

void tape_saveFormatChosen(Widget, XtPointer format, XtPointer) {
    XtPopdown(save_format_shell);
    save_format = static_cast<const char *>(format);
    if (!save_dialog) save_dialog = NewFileDialog("Save snapshot", tape_saveFileChosen);
    ShowFileDialog(save_dialog, CurrentConfig().tape_directory);
}

void DontSaveCB(Widget w, XtPointer, XtPointer) { CloseDialogUp4(w); }

Widget FormatButton(Widget row, const char *text, const char *format) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, row, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(b, XmNactivateCallback, tape_saveFormatChosen, const_cast<char *>(format));
    return b;
}

// The format dialog: shell, pane, form, then the row of buttons (the
// " Don't save " button closes the shell four levels up).
void BuildSaveFormatDialog() {
    save_format_shell = XtVaCreatePopupShell("tape_save_format", xmDialogShellWidgetClass, first_window,
                                             XmNtitle, "Save tape", XmNdeleteResponse, XmUNMAP, nullptr);
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, save_format_shell, XmNsashWidth, 1,
                                   XmNsashHeight, 1, nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, pane, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char *>("Please choose format of the output file :"));
    Widget text = XtVaCreateManagedWidget("text", xmLabelWidgetClass, form, XmNlabelString, s, XmNtopAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                          XmATTACH_FORM, nullptr);
    XmStringFree(s);
    Widget sep1 = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                          XmNtopWidget, text, XmNleftAttachment, XmATTACH_FORM,
                                          XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget row = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                         XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sep1, XmNleftAttachment,
                                         XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    save_tzx = FormatButton(row, " .TZX ", "tzx");
    save_tap = FormatButton(row, " .TAP ", "tap");
    save_wav = FormatButton(row, " .WAV ", "wav");
    Gap(row, 30);
    s = XmStringCreateLocalized(const_cast<char *>(" Don't save "));
    Widget dont = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, row, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(dont, XmNactivateCallback, DontSaveCB, nullptr);
    XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                            row, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                            XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(pane);
}

void tape_saveF(Widget, XtPointer, XtPointer) {
    if (!TapeSaveAsAllowed()) return;
    if (!save_format_shell) BuildSaveFormatDialog();
    XtSetSensitive(save_tap, TapeSaveFormatAllowed("tap") ? True : False);
    XtSetSensitive(save_wav, TapeSaveFormatAllowed("wav") ? True : False);
    XtPopup(save_format_shell, XtGrabNone);
    XRaiseWindow(display, XtWindow(save_format_shell));
}

void Build(Widget parent) {
    tape_shell = XtVaCreatePopupShell("VirtualTape_main", xmDialogShellWidgetClass, parent, XmNdeleteResponse,
                                      XmUNMAP, nullptr);
    tape_pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, tape_shell, XmNsashWidth, 1,
                                 XmNsashHeight, 1, nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, tape_pane, nullptr);
    Widget panes = XtVaCreateManagedWidget("panes", xmPanedWindowWidgetClass, form, XmNsashWidth, 1,
                                           XmNsashHeight, 1, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                           XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);

    // Pane 1: the list.
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisibleItemCount, 10), n++;
    XtSetArg(args[n], XmNwidth, 400), n++;
    XtSetArg(args[n], XmNfontList, fontlist1), n++;
    XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT), n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmCONSTANT), n++;
    Widget list = XmCreateScrolledList(panes, const_cast<char *>("tape_list"), args, n);
    XtAddCallback(list, XmNbrowseSelectionCallback, tape_lb_selected, nullptr);
    XtManageChild(list);
    tape_lb.native = list;

    // Pane 2: the buttons, then the capture toggles and the meter.
    pane2 = XtVaCreateManagedWidget("pane2", xmRowColumnWidgetClass, panes, XmNorientation, XmVERTICAL,
                                    nullptr);
    Widget buttons = Row(pane2);
    Push(buttons, " Load image ", tape_create_selectFNdialog);
    tape_eject = Push(buttons, " Eject image ", EjectCB);
    tape_saveAs = Push(buttons, " Save as ", tape_saveF);
    Gap(buttons, 10);
    Widget play = Arrow(buttons, XmARROW_RIGHT, PlayCB);
    AddTip(play, "Play");
    tape_play.native = play;
    tape_pause.native = Push(buttons, "Pause", PauseCB);
    tape_stop.native = Push(buttons, "Stop", StopCB);
    Gap(buttons, 10);
    tape_delete.native = Push(buttons, " Delete ", DeleteCB);
    tape_view.native = Push(buttons, " View ", tape_viewF);
    Gap(pane2, 0, XmHORIZONTAL);
    Widget captures = Row(pane2);
    tape_sc_ROMb.native = Toggle(captures, " Tape Recovery Tool ", tape_sc_ROM_begin_CB,
                                 "Get ROM blocks from the real tape recorder using sound card");
    tape_sc_rec.native = Toggle(captures, " Direct Recording ", Direct_CB,
                                "Get Direct Recording blocks from the real tape recorder using sound card");
    tape_em_rec = Toggle(captures, " Direct MIC ", tape_DirectMIC_CB,
                         "Get Direct Recording blocks from the emulated MIC port");
    Gap(captures, 10);
    tape_sc_lev = XtVaCreateManagedWidget("level", xmDrawingAreaWidgetClass, captures, XmNwidth, tape_sc_lev_x,
                                          XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtAddCallback(tape_sc_lev, XmNexposeCallback, drawing_events_sc_vol, nullptr);
    AllocateMeterColours();

    // Pane 3: the loading method, the traps, Close.
    pane3 = XtVaCreateManagedWidget("pane3", xmFormWidgetClass, panes, nullptr);
    Widget method = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, pane3, XmNorientation, XmHORIZONTAL,
                                            XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                            XmNrightAttachment, XmATTACH_FORM, nullptr);
    Arrow(method, XmARROW_LEFT, DecreaseCB);
    tape_q.native = XtVaCreateManagedWidget("tape_q", xmTextFieldWidgetClass, method, XmNwidth, 175,
                                            XmNeditable, False, XmNcursorPositionVisible, False, nullptr);
    Arrow(method, XmARROW_RIGHT, IncreaseCB);
    Gap(method, 20);
    Widget traps = Toggle(method, "Tape traps", toggled_tape, nullptr);
    XmToggleButtonSetState(traps, TapeTraps() ? True : False, False);
    XmString s = Label(" Close ");
    Widget close = XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, pane3, XmNlabelString, s,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, method,
                                           XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(s);
    XtAddCallback(close, XmNactivateCallback, CloseCB, nullptr);

    DisableWidget(tape_play);
    DisableWidget(tape_stop);
    DisableWidget(tape_pause);
    DisableWidget(tape_delete);
    DisableWidget(tape_view);
}

void Show() {
    if (!XtIsManaged(tape_pane)) XtManageChild(tape_pane);
    XtPopup(tape_shell, XtGrabNone);
    XRaiseWindow(display, XtWindow(tape_shell));
    FixPaneH(pane2);
    FixPaneH(pane3);
    FixWidth(tape_shell);
    if (!tape_sc_lev_win) {
        Dimension h = 0;
        XtVaGetValues(tape_sc_lev, XmNheight, &h, nullptr);
        tape_sc_lev_y = h;
        tape_sc_lev_win = XtWindow(tape_sc_lev);
    }
    tape_ShowLoadingMethod();
}

} // namespace

void tape_settings_h(Widget w, XtPointer build, XtPointer) {
    if (!tape_shell) Build(w);
    if (!build) Show();
}

// ---- The seam of core/ui.h ----------------------------------------------

void TapeListAdd(const char *line) {
    if (!List()) return;
    XmString s = XmStringCreate(const_cast<char *>(line), const_cast<char *>("chset1"));
    XmListAddItemUnselected(List(), s, 0);
    XmStringFree(s);
}

void TapeListDelete(int position) {
    int count = 0;
    if (!List()) return;
    XtVaGetValues(List(), XmNitemCount, &count, nullptr);
    if (position >= 1 && position <= count) XmListDeletePos(List(), position);
}

void TapeListDeleteAll() {
    if (List()) XmListDeleteAllItems(List());
}

int TapeListTop() {
    int top = 1;
    if (List()) XtVaGetValues(List(), XmNtopItemPosition, &top, nullptr);
    return top;
}

int TapeListVisible() {
    int visible = 10;
    if (List()) XtVaGetValues(List(), XmNvisibleItemCount, &visible, nullptr);
    return visible;
}

void TapeListSetTop(int position) {
    if (List()) XmListSetPos(List(), position);
}

void TapeListSelect(int position) {
    if (!List()) return;
    XmListDeselectAllItems(List());
    if (position >= 1) XmListSelectPos(List(), position, False);
}

void SetTextFieldText(UiObject &field, const char *text) {
    if (field.native) XmTextFieldSetString(AsWidget(field), const_cast<char *>(text ? text : ""));
}

// ---- The level meter of tape/realtape.h ------------------------------------

void tape_ClearRecVol() {
    if (tape_sc_lev_win) XClearWindow(display, tape_sc_lev_win);
}

// A bar of level x width / 255 in the level's colour across the middle two
// thirds, in a black frame of the full width.
void tape_show_rec_vol(int level) {
    if (!tape_sc_lev_win || !gclev) return;
    if (level < 0) level = 0;
    if (level > 255) level = 255;
    XClearWindow(display, tape_sc_lev_win);
    const int width = tape_sc_lev_x, height = tape_sc_lev_y;
    const int y = height / 6, bar_height = 2 * height / 3;
    XSetForeground(display, gclev, palettelev[RecLevelColour(level)]);
    const int bar = level * width / 255;
    if (bar > 0 && bar_height > 0)
        XFillRectangle(display, tape_sc_lev_win, gclev, 0, y, unsigned(bar), unsigned(bar_height));
    XSetForeground(display, gclev, palettelev[4]);
    if (width > 1) XDrawRectangle(display, tape_sc_lev_win, gclev, 0, y, unsigned(width - 1), unsigned(bar_height));
}
