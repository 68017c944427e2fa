// What the Motif files share: the application, the main window's widgets,
// the fonts, the button and tooltip helpers, the keyboard callbacks and the
// dialog helpers. Only files of the front end (_motif/_x11) include it.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "core/ui.h"

extern XtAppContext app_context;
extern Widget appshell;
extern Display *display;

extern Widget first_window; // parent of every dialog and message box
extern Widget Dialog;       // the shell the user sees
extern Widget main_window;  // the form that holds toolbar, screen and status bar
extern Widget ToolBar, status_bar, leds;
extern Widget FullScreenB, DumpAudioButton, networkB; // Direct Tape's toggle: Direct_TB of tape/realtape.h
extern XmFontList fontlist1, fontlist2;

// The dialog a message box's Cancel-like button closes besides the box
// itself (a file dialog that stayed open for another try).
void CloseWithMessageBox(Widget dialog);
// That dialog, given back and forgotten (with the overwrite question's).
Widget TakeDialogToClose();

// The Widget or Pixmap behind a handle the core names.
inline Widget AsWidget(const UiObject &o) { return static_cast<Widget>(o.native); }
inline Pixmap AsPixmap(const UiObject &o) { return Pixmap(reinterpret_cast<uintptr_t>(o.native)); }

// main_motif.cpp
void exit_by_f10();

// mainwindow_motif.cpp
void PixmapsAllocAndFill();
void LoadFonts();
void BuildMainWindow();
Widget AddButton(Widget parent, const char *xpm_file, XtCallbackProc callback, const char *tip, int width,
                 int height, Widget *out, int left_offset, Widget left, int shadow);
Widget AddButtonT(Widget parent, const char *xpm_file, XtCallbackProc callback, const char *tip, int width,
                  int height, Widget *out, int left_offset, Widget left, int shadow);
void AddTip(Widget w, const char *text);
void SetStatusBar();
void CreateDrawingArea();
void FixPaneH(Widget w);
int WM_set_close_callback(Widget shell, XtCallbackProc callback, XtPointer data);

// msgbox_motif.cpp
void FixHeight(Widget shell);
void FixWidth(Widget shell);
void CloseDialog(Widget button);
void CloseDialogUp4(Widget button);
void CloseDialogUp5(Widget button);

// snapshot_motif.cpp: the toolbar's snapshot dialogs, and the Cancel of a
// file dialog (closes it, keys back to the screen).
void open_sn_h();
void save_sn_h();
void cancel_open_file(Widget dialog, XtPointer client, XtPointer call);

// tape_window_motif.cpp: the virtual tape window; built on the first call,
// shown too unless `build` is non-null.
void tape_settings_h(Widget w, XtPointer build, XtPointer call);

// poke_motif.cpp: the trainer editor; built on the first call, then shown.
void poke_h(Widget w, XtPointer client, XtPointer call);
// disk_motif.cpp: the "Disk image selection" dialog, built on first use.
void disc_settings_h();

// keys_motif.cpp: the drawing area's input callback and pointer and focus handlers.
void key_pressed(Widget w, XtPointer client, XtPointer call);
void gotfocus(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
void lostfocus(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
void change_focus(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
void track_pointer(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
