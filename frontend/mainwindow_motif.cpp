// The main window: a dialog shell holding the toolbar of icon buttons, the
// emulated screen (the drawing area "screen") and the status bar with its
// state icons and the tape text. Also the pointer tooltips of the toolbar
// and the state pixmaps. Icons are XPM files under icons/ in the working
// directory; a missing one leaves its button plain. Not built here yet: the
// actions of the subsystems that do not exist yet, whose buttons are there
// and do nothing. The lamps' area is display/leds_x11.cpp's.
// Ways in: PixmapsAllocAndFill, LoadFonts, BuildMainWindow, SetStatusBar.
#include "frontend/mainwindow_motif.h"

#include <X11/Shell.h>
#include <X11/xpm.h>
#include <Xm/DrawingA.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/DialogS.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/data_path.h"
#include "core/frame.h"
#include "core/memory.h"
#include "display/display_x11.h"
#include "display/leds_x11.h"
#include "display/fullscreen_x11.h"
#include "display/render.h"
#include "frontend/settings_motif.h"
#include "core/msgbox.h"
#include "sound/dump.h"
#include "sound/sound.h"
#include "tape/realtape.h"
#include "tape/tape.h"

// The nesting is appshell, then Dialog (the popup shell the user sees), then a paned window, then
// main_window, the form that holds ToolBar, the screen, leds and status_bar. BuildMainWindow sets
// Dialog, main_window and ToolBar; SetStatusBar sets leds and status_bar and needs main_window and
// the drawing area before it.
Widget first_window = nullptr, Dialog = nullptr, main_window = nullptr, ToolBar = nullptr,
       status_bar = nullptr, leds = nullptr;
// Toggles that other code must reach later. BuildMainWindow fills them through the keep pointers
// of its tool table, so they stay null until it has run.
Widget FullScreenB = nullptr, DumpAudioButton = nullptr, networkB = nullptr;
// Each list holds one font under a tag, "chset1" or "chset2". A compound string picks its font by
// that tag, so text drawn with fontlist2 has to be created with "chset2".
XmFontList fontlist1 = nullptr, fontlist2 = nullptr;

// dump_motif.cpp: the dump toggle asks for a file or ends the dump.
void Dump_Audio_dialog_create(Widget toggle, XtPointer client, XtPointer call);

// The tip on show, its pending hide timer and its pending show timer.
static Widget last_popup = nullptr;
// Zero means that no timer is pending. An Xt timeout fires once and its id is then dead, so each
// callback clears its own variable first; otherwise a later XtRemoveTimeOut would get a stale id.
static XtIntervalId TTtimer = 0, TTPOtimer = 0;

namespace {

constexpr const char kTitle[] = "Morvelin ZX-Spectrum emulator";
// Both times count from the moment the pointer enters. A pointer that then rests sees the tip from
// 1000 ms to 5000 ms, about four seconds. Each motion starts the 5000 ms again but leaves the show
// delay as it is.
constexpr int kTipShowMs = 1000, kTipHideMs = 5000;
constexpr int kTipDx = 15, kTipDy = 25; // the tip sits below right of the pointer

// Lets the toolkit-neutral handles carry an X pixmap id in their pointer field. None is 0, so a
// missing icon becomes a null pointer.
void *AsNative(Pixmap p) { return reinterpret_cast<void *>(uintptr_t(p)); }

// Reads an icon; None when the file is missing or unreadable.
Pixmap ReadIcon(const char *file) {
    // Both start as None so that the mask test below holds for an icon without transparency, for
    // which no mask is made.
    Pixmap pix = None, mask = None;
    std::string path = DataFilePath(file);
    if (XpmReadFileToPixmap(display, DefaultRootWindow(display), const_cast<char *>(path.c_str()), &pix, &mask,
                            nullptr) != XpmSuccess) {
        PrintDataFileSearched(file);
        return None;
    }
    // The buttons use the picture as a plain rectangular background, so the mask has no use here
    // and would otherwise stay allocated on the server.
    if (mask != None) XFreePixmap(display, mask);
    return pix;
}

// The toolbar's actions. The subsystems behind the others are not built
// yet: their buttons exist and do nothing.
void ResetCB(Widget, XtPointer, XtPointer) { reset_h(); }
void PauseCB(Widget, XtPointer, XtPointer) { emu_go_pause_h(); }
void OpenSnapshotCB(Widget, XtPointer, XtPointer) { open_sn_h(); }
void DiskSettingsCB(Widget, XtPointer, XtPointer) { disc_settings_h(); }
void SaveSnapshotCB(Widget, XtPointer, XtPointer) { save_sn_h(); }

// Direct Tape: the core sets the toggle to what it could do.
void DirectTapeCB(Widget w, XtPointer, XtPointer) { direct_tape_start(XmToggleButtonGetState(w) ? 1 : 0); }

// The network is not there: the toggle springs back and says so.
void network_h(Widget, XtPointer, XtPointer) {
    // The last False means "do not notify": the value-changed callback, which is this very
    // function, is not run again by the reset.
    XmToggleButtonSetState(networkB, False, False);
    MessageBoxErr("Not comleted yet");
}

// Runs on the window manager's close request. The shell does nothing on its own at that request
// (XmDO_NOTHING in BuildMainWindow), so leaving the program rests on this call.
void CloseCB(Widget, XtPointer, XtPointer) { exit_by_f10(); }

// Hides the tip by destroying it. With last_popup null again, the next motion over the button
// builds a new one.
void TTProc(XtPointer, XtIntervalId *) {
    TTtimer = 0;
    if (last_popup) XtDestroyWidget(last_popup);
    last_popup = nullptr;
}

// Shows whichever tip is current when the delay ends, not the one that was current when the timer
// started. The test covers a tip that was destroyed in the meantime.
void TTPOProc(XtPointer, XtIntervalId *) {
    TTPOtimer = 0;
    if (last_popup) XtPopup(last_popup, XtGrabNone);
}

// Ends the tip together with its hide timer, so that an old timeout cannot take down the next tip
// early. The show timer is left alone; the LeaveNotify case cancels that one itself.
void DestroyTip() {
    if (TTtimer) XtRemoveTimeOut(TTtimer);
    TTtimer = 0;
    if (last_popup) XtDestroyWidget(last_popup);
    last_popup = nullptr;
}

// Builds the tip without showing it; XtPopup does that later. It overwrites last_popup, so the
// caller must have no tip standing. The numbers 6 and 15 are the sizes of the colour names with
// their closing zero byte, as XtVaTypedArg wants them: "black" is 5 + 1.
void CreateTip(const char *text, Position x, Position y) {
    last_popup =
        XtVaCreatePopupShell("shell", overrideShellWidgetClass, main_window, XmNx, x, XmNy, y, nullptr);
    // The label shows its own name: the tip text.
    XtVaCreateManagedWidget(text, xmLabelWidgetClass, last_popup, XtVaTypedArg, XmNforeground, XmRString,
                            "black", 6, XtVaTypedArg, XmNbackground, XmRString, "LightGoldenrod", 15,
                            nullptr);
}

// Leaves exactly one hide timer pending, counted from now. Without the removal an earlier timeout
// would still fire and cut the new period short.
void RestartHideTimer() {
    if (TTtimer) XtRemoveTimeOut(TTtimer);
    TTtimer = XtAppAddTimeOut(app_context, kTipHideMs, TTProc, nullptr);
}

// The client pointer is the tip text given to AddTip. One tip and one pair of timers serve all
// buttons, so entering a button first clears what another may have left.
void ToolbarEventCB(Widget, XtPointer client, XEvent *e, Boolean *) {
    const char *text = static_cast<const char *>(client);
    switch (e->type) {
    case EnterNotify: {
        DestroyTip();
        // Root coordinates, because the tip is a shell of its own and not a child placed inside
        // the button. A pointer at 100, 200 puts the tip at 115, 225.
        CreateTip(text, Position(e->xcrossing.x_root + kTipDx), Position(e->xcrossing.y_root + kTipDy));
        // A show timer still pending is kept and will show the new tip, since TTPOProc reads
        // last_popup when it fires.
        if (!TTPOtimer) TTPOtimer = XtAppAddTimeOut(app_context, kTipShowMs, TTPOProc, nullptr);
        RestartHideTimer();
        break;
    }
    case MotionNotify: {
        Position x = Position(e->xmotion.x_root + kTipDx), y = Position(e->xmotion.y_root + kTipDy);
        // A tip that exists follows the pointer, even while it is still waiting to be shown. If
        // the hide timer has already removed it, motion brings it back at once, without the
        // one-second delay.
        if (last_popup) {
            XtVaSetValues(last_popup, XmNx, x, XmNy, y, nullptr);
        } else {
            CreateTip(text, x, y);
            XtPopup(last_popup, XtGrabNone);
        }
        RestartHideTimer();
        break;
    }
    case LeaveNotify:
        DestroyTip();
        // Without this a quick pass over a button would leave the show timer running, and it could
        // then shorten the delay of the next button's tip.
        if (TTPOtimer) XtRemoveTimeOut(TTPOtimer);
        TTPOtimer = 0;
        break;
    }
}

// A status icon: a 14x8 drawn button without shadow, tip or action.
void StatusIcon(UiObject &handle, const char *file, Widget left) {
    Widget b = nullptr;
    // The empty tip makes AddTip return early, and the null callback leaves the button without an
    // action. The widget comes back through the out parameter, not as the result.
    AddButton(status_bar, file, nullptr, "", 14, 8, &b, 0, left, 0);
    handle.native = b;
}

} // namespace

// Needs the display to be open, and must run before SetStatusBar, which puts p_128 or p_48 on the
// mode icon.
void PixmapsAllocAndFill() {
    emu_go.native = AsNative(ReadIcon("icons/play.xpm"));
    emu_pause.native = AsNative(ReadIcon("icons/pause.xpm"));
    p_48.native = AsNative(ReadIcon("icons/48.xpm"));
    p_128.native = AsNative(ReadIcon("icons/128.xpm"));
}

// Must run before SetStatusBar, whose tape text uses fontlist2. Either font missing ends the
// program with status 255.
void LoadFonts() {
    XFontStruct *fixed = XLoadQueryFont(display, "fixed");
    if (!fixed) {
        printf("Unable Load fixed Font. Exiting.\n");
        exit(255);
    }
    fontlist1 = XmFontListAppendEntry(
        nullptr, XmFontListEntryCreate(const_cast<char *>("chset1"), XmFONT_IS_FONT, fixed));
    // The seventh field of an X font name is the pixel size, so this takes whatever font the
    // server first matches at 6 pixels.
    XFontStruct *small = XLoadQueryFont(display, "-*-*-*-*-*-*-6-*-*-*-*-*-*-*");
    if (!small) {
        printf("Unable Load font -*-*-*-*-*-*-6-*-*-*-*-*-*-* ---> Exiting.\n");
        exit(255);
    }
    fontlist2 = XmFontListAppendEntry(
        nullptr, XmFontListEntryCreate(const_cast<char *>("chset2"), XmFONT_IS_FONT, small));
}

// The common part of both button kinds. The caller adds the callback, because the two classes
// report a click through different resources.
static Widget MakeButton(WidgetClass cls, Widget parent, const char *xpm_file, const char *tip, int width,
                         int height, int left_offset, Widget left, int shadow) {
    // The fullest case uses 14 entries: 2 for the left neighbour, 9 common ones, 2 for a toggle
    // and 1 for the icon. Count again before adding more than two.
    Arg args[16];
    Cardinal n = 0;
    if (left) {
        // The increment stands outside XtSetArg because that macro uses its first argument twice;
        // n++ inside it would advance twice and split the name from its value.
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET), n++;
        XtSetArg(args[n], XmNleftWidget, left), n++;
    } else {
        // No left neighbour means the first button of a row, which starts at the form's edge.
        // These attachments work in a Form parent such as ToolBar; the status bar is a RowColumn,
        // which places its children itself.
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), n++;
    }
    XtSetArg(args[n], XmNleftOffset, left_offset), n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNwidth, width), n++;
    XtSetArg(args[n], XmNheight, height), n++;
    // Keeps the given width and height; otherwise the label part would resize the button to fit
    // its own content.
    XtSetArg(args[n], XmNrecomputeSize, False), n++;
    XtSetArg(args[n], XmNlabelType, XmPIXMAP), n++;
    XtSetArg(args[n], XmNshadowThickness, shadow), n++;
    XtSetArg(args[n], XmNhighlightThickness, 0), n++;
    XtSetArg(args[n], XmNtraversalOn, False), n++; // the keyboard stays with the screen
    if (cls == xmDrawnButtonWidgetClass) {
        XtSetArg(args[n], XmNpushButtonEnabled, True), n++;
    } else {
        // Without the indicator square the toggle looks like the push buttons beside it, and shows
        // its state by shadow and fill.
        XtSetArg(args[n], XmNindicatorOn, False), n++;
        XtSetArg(args[n], XmNfillOnSelect, True), n++;
    }
    Pixmap icon = ReadIcon(xpm_file);
    // The icon is the widget's background, not its label pixmap. When it could not be read, the
    // argument is left out and the button keeps its default background.
    if (icon != None) XtSetArg(args[n], XmNbackgroundPixmap, icon), n++;
    Widget b = XtCreateManagedWidget("Button", cls, parent, args, n);
    AddTip(b, tip);
    return b;
}

// With out given, the widget is stored there and the result is null; without it, the widget is the
// result. A caller that passes out must therefore not use the return value.
Widget AddButton(Widget parent, const char *xpm_file, XtCallbackProc callback, const char *tip, int width,
                 int height, Widget *out, int left_offset, Widget left, int shadow) {
    Widget b =
        MakeButton(xmDrawnButtonWidgetClass, parent, xpm_file, tip, width, height, left_offset, left, shadow);
    if (callback) XtAddCallback(b, XmNactivateCallback, callback, nullptr);
    if (out) {
        *out = b;
        return nullptr;
    }
    return b;
}

// Same contract as AddButton, but the callback runs on each change of state, so it can read the
// new state from the toggle.
Widget AddButtonT(Widget parent, const char *xpm_file, XtCallbackProc callback, const char *tip, int width,
                  int height, Widget *out, int left_offset, Widget left, int shadow) {
    Widget b = MakeButton(xmToggleButtonWidgetClass, parent, xpm_file, tip, width, height, left_offset, left,
                          shadow);
    if (callback) XtAddCallback(b, XmNvalueChangedCallback, callback, nullptr);
    if (out) {
        *out = b;
        return nullptr;
    }
    return b;
}

void AddTip(Widget w, const char *text) {
    // An empty text counts as no tip, which is how the status icons do without one.
    if (!w || !text || !text[0]) return;
    // The text lives as long as the widget's handler: for the program's life.
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask | PointerMotionMask, False, ToolbarEventCB,
                      const_cast<char *>(text));
}

// Needs ToolBar, under which the screen is attached. The area is created unmanaged and managed at
// the end, when its callbacks and handlers are in place.
void CreateDrawingArea() {
    // At this point the configuration has not been read. If it then asks for size 2, main enlarges
    // this area to 640x480 and Dialog by the difference, 320 and 240.
    Dimension width = screen_size == 2 ? 640 : 320, height = screen_size == 2 ? 480 : 240;
    Widget da = XtVaCreateWidget("screen", xmDrawingAreaWidgetClass, main_window, XmNwidth, width, XmNheight,
                                 height, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy,
                                 XmRESIZE_NONE, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, ToolBar,
                                 XmNtopOffset, 3, XmNleftAttachment, XmATTACH_FORM, nullptr);
    // Tab is a Spectrum key here (both shifts), not Motif's way to the next widget.
    XtOverrideTranslations(da, XtParseTranslationTable("s <Key>Tab: DrawingAreaInput()\n"
                                                       "c <Key>Tab: DrawingAreaInput()\n"
                                                       "<Key>Tab: DrawingAreaInput()\n"
                                                       "<KeyUp>Tab: DrawingAreaInput()"));
    XtAddCallback(da, XmNinputCallback, key_pressed, nullptr);
    XtAddCallback(da, XmNexposeCallback, drawing_events, nullptr);
    XtAddEventHandler(da, EnterWindowMask, False, gotfocus, nullptr);
    XtAddEventHandler(da, LeaveWindowMask, False, lostfocus, nullptr);
    XtAddEventHandler(da, EnterWindowMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask, False,
                      track_pointer, nullptr);
    XtManageChild(da);
    // SetStatusBar attaches its widgets below drawing_a, so it can only follow this assignment.
    drawing_a.native = da;
}

void SetStatusBar() {
    Widget da = AsWidget(drawing_a);
    // Created before the status bar because the bar's right edge is attached to it: the lamps keep
    // their 18 pixels at the right and the bar takes the rest.
    leds = XtVaCreateManagedWidget("", xmDrawingAreaWidgetClass, main_window, XmNwidth, 18, XmNheight, 9,
                                   XmNresizePolicy, XmRESIZE_NONE, XmNtopAttachment, XmATTACH_WIDGET,
                                   XmNtopWidget, da, XmNrightAttachment, XmATTACH_FORM, nullptr);
    SetUpLeds(leds);
    status_bar = XtVaCreateManagedWidget("status_bar", xmRowColumnWidgetClass, main_window, XmNorientation,
                                         XmHORIZONTAL, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, da,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                         XmATTACH_WIDGET, XmNrightWidget, leds, nullptr);
    StatusIcon(show_mode, "icons/128.xpm", nullptr);
    StatusIcon(show_trd, "icons/mini-disk.xpm", AsWidget(show_mode));
    StatusIcon(show_tape, "icons/tape-mini.xpm", AsWidget(show_trd));
    StatusIcon(DumpAudioStatusIcon(), "icons/dump_s_mini.xpm", AsWidget(show_tape));
    // These three stand for states that come and go, so they start hidden; the mode icon stays on
    // show. They are created first and hidden afterwards, which keeps their order in the row.
    UnmanageWidget(show_trd);
    UnmanageWidget(show_tape);
    UnmanageWidget(DumpAudioStatusIcon());

    XmString empty = XmStringCreate(const_cast<char *>(""), const_cast<char *>("chset2"));
    Widget label = XtVaCreateManagedWidget("add_label", xmLabelWidgetClass, status_bar, XmNlabelString, empty,
                                           XmNfontList, fontlist2, XmNwidth, 120, XmNrecomputeSize, False,
                                           XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    // The label keeps its own copy of the string, so this one can go.
    XmStringFree(empty);
    tape_status.native = label;

    // The icons were just built in their default look, so the present state is put on them here:
    // paging mode, a running dump, a paused tape.
    SetIconOnButton(PagingActive() ? p_128 : p_48, show_mode);
    if (DumpAudioRunning()) ManageWidget(DumpAudioStatusIcon());
    if (TapePaused()) {
        ManageWidget(show_tape);
        SetLabelText(tape_status, "TAPE PAUSED");
    }
}

// Equal minimum and maximum leave the pane no room to be resized: a pane 40 high gets 40 for both.
// The height is read from the widget, so call this when it already has its final size.
void FixPaneH(Widget w) {
    if (!w) return;
    Dimension h = 0;
    XtVaGetValues(w, XmNheight, &h, nullptr);
    XtVaSetValues(w, XmNpaneMinimum, h, XmNpaneMaximum, h, nullptr);
}

// Returns 1 when the callback was installed and 0 when it was not; a 0 leaves the shell as it was.
int WM_set_close_callback(Widget shell, XtCallbackProc callback, XtPointer data) {
    if (!shell) return 0;
    Display *d = XtDisplay(shell);
    if (!d) return 0;
    Atom protocols = XmInternAtom(d, const_cast<char *>("WM_PROTOCOLS"), False);
    // True asks for an existing atom and does not create one, so the result can be None and the
    // function then returns 0.
    Atom delete_window = XmInternAtom(d, const_cast<char *>("WM_DELETE_WINDOW"), True);
    if (protocols == None || delete_window == None) return 0;
    XmAddProtocolCallback(shell, protocols, delete_window, callback, data);
    return 1;
}

void BuildMainWindow() {
    first_window = XtVaCreateManagedWidget("first_w", xmFormWidgetClass, appshell, nullptr);
    // XmDO_NOTHING stops Motif from unmapping the window by itself on a close request; CloseCB,
    // installed at the end, decides instead.
    Dialog = XtVaCreatePopupShell("", xmDialogShellWidgetClass, appshell, XmNtitle, kTitle, XmNdeleteResponse,
                                  XmDO_NOTHING, nullptr);
    Widget pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, Dialog, XmNsashWidth, 1, XmNsashHeight,
                                   1, nullptr);
    // The pane and this form stay unmanaged until their children exist, so the layout is settled
    // once and not again for each button.
    main_window = XtVaCreateWidget("form", xmFormWidgetClass, pane, nullptr);
    ToolBar =
        XtVaCreateManagedWidget("rowcol", xmFormWidgetClass, main_window, XmNleftAttachment, XmATTACH_FORM,
                                XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);

    struct Tool {
        const char *icon;
        bool toggle;
        // Where to store the widget for later use; null when nothing needs it after the row is
        // built.
        Widget *keep;
        // The gap in pixels to the previous button. Small gaps join buttons into a group, 4 or 5
        // sets groups apart. With buttons 19 wide, Reset starts at 0, Pause at 0 + 19 + 1 = 20 and
        // Load snapshot at 20 + 19 + 5 = 44.
        int offset;
        XtCallbackProc action;
        const char *tip;
    };
    Widget pause_b = nullptr, direct_b = nullptr;
    const Tool tools[] = {
        {"icons/reset.xpm", false, nullptr, 0, ResetCB, "Reset"},
        {"icons/pause.xpm", false, &pause_b, 1, PauseCB, "Pause"},
        {"icons/open.xpm", false, nullptr, 5, OpenSnapshotCB, "Load snapshot"},
        {"icons/save.xpm", false, nullptr, 1, SaveSnapshotCB, "Save snapshot"},
        {"icons/disc.xpm", false, nullptr, 5, DiskSettingsCB, "Disk selection"},
        {"icons/tape.xpm", false, nullptr, 1, tape_settings_h, "Virtual Tape"},
        {"icons/settings.xpm", false, nullptr, 5, settings_h, "Settings"},
        {"icons/fullscreen.xpm", true, &FullScreenB, 1, FullScreen, "Full Screen"},
        {"icons/dump_s.xpm", true, &DumpAudioButton, 5, Dump_Audio_dialog_create, "Dump sound into file"},
        {"icons/direct_rec.xpm", true, &direct_b, 1, DirectTapeCB, "Direct Tape - Use real tape recorder"},
        {"icons/network.xpm", true, &networkB, 1, network_h, "Network"},
        {"icons/poke.xpm", false, nullptr, 4, poke_h, "POKEs"},
    };
    // Each button attaches to the one before it, so the order of the table is the order on screen.
    // Null makes the first one attach to the form.
    Widget left = nullptr;
    for (const Tool &t : tools) {
        Widget b = nullptr;
        if (t.toggle)
            AddButtonT(ToolBar, t.icon, t.action, t.tip, 19, 19, &b, t.offset, left, 1);
        else
            AddButton(ToolBar, t.icon, t.action, t.tip, 19, 19, &b, t.offset, left, 1);
        if (t.keep) *t.keep = b;
        left = b;
    }
    // Hands the widgets to the handles through which the rest of the program sets their icons and
    // states.
    emu_go_pause_b.native = pause_b;
    DumpAudioToggleButton().native = DumpAudioButton;
    Direct_TB.native = direct_b;

    // The order matters: the status bar hangs below the drawing area, which hangs below the
    // toolbar.
    CreateDrawingArea();
    SetStatusBar();
    XtManageChild(main_window);
    XtManageChild(pane);
    XtPopup(Dialog, XtGrabNone);
    WM_set_close_callback(Dialog, CloseCB, nullptr);
}
