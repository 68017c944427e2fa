// The settings dialog: five pages in an XmTab notebook ("Speeds",
// "Architecture", "Screen", "Sound", "Joystick & mouse"), each control
// taking effect at once. Built at the first use and kept; the widgets other
// code updates (model toggles, speed scales, sound page) are handed to the
// core as UiObject handles. Nothing here writes the configuration file.
// The machine-side actions live in frontend/settings.cpp.
// Ways in: settings_h (the toolbar's "Settings").
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>
#include <cstdint>
#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "display/display_x11.h"
#include "display/render.h"
#include "frontend/config.h"
#include "frontend/mainwindow_motif.h"
#include "frontend/settings.h"
#include "frontend/settings_motif.h"
#include "frontend/speed_motif.h"
#include "frontend/tab_motif.h"
#include "sound/audio_device.h"
#include "sound/sound.h"

namespace {

Widget settings_shell = nullptr, settings_pane = nullptr, settings_form = nullptr;

XmString Str(const char *text) { return XmStringCreateLocalized(const_cast<char *>(text)); }
XtPointer Data(intptr_t value) { return reinterpret_cast<XtPointer>(value); }
int DataOf(XtPointer client) { return int(reinterpret_cast<intptr_t>(client)); }

// True when a radio button's callback reports it became set.
bool BecameSet(XtPointer call) {
    auto *state = static_cast<XmToggleButtonCallbackStruct *>(call);
    return state && state->set;
}

// ---- Callbacks ------------------------------------------------------------------

void CloseCB(Widget w, XtPointer, XtPointer) { CloseDialog(w); }

void toggled_mode(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsChangeModel(DataOf(client));
}
void toggled_sound_ena(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsSoundEnable(DataOf(client));
}
void toggled_sound(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsStereoMode(DataOf(client));
}
void toggled_sound_freq(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsSoundFrequency(DataOf(client));
}
void toggled_joy(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsJoystick(DataOf(client));
}
void toggled_km(Widget, XtPointer client, XtPointer call) {
    if (BecameSet(call)) SettingsKempstonMouse(DataOf(client));
}
void setBeeper_Volume(Widget, XtPointer, XtPointer call) {
    SettingsBeeperVolume(static_cast<XmScaleCallbackStruct *>(call)->value);
}

// " Apply " of a device row: the text field is the client data. A device
// that fails to open turns sound off: the page shows it.
void ApplyOutputCB(Widget, XtPointer field, XtPointer) {
    char *text = XmTextFieldGetString(static_cast<Widget>(field));
    setSNDDev(text ? text : "");
    XtFree(text);
    SyncSoundPage();
}
void ApplyInputCB(Widget, XtPointer field, XtPointer) {
    char *text = XmTextFieldGetString(static_cast<Widget>(field));
    setRecDev(text ? text : "");
    XtFree(text);
}

// ---- Building blocks ----------------------------------------------------------

// Attaches w below `above` (the form's top when null) at the form's left.
void PlaceBelow(Widget w, Widget above, int left = 5) {
    if (above)
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 5, nullptr);
    else
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, nullptr);
    XtVaSetValues(w, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, left, nullptr);
}

Widget Label(Widget parent, const char *text, Widget above) {
    XmString s = Str(text);
    Widget label =
        XtVaCreateManagedWidget("add_label", xmLabelWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    PlaceBelow(label, above);
    return label;
}

struct Choice {
    const char *text;
    int client;
    UiObject *keep; // handle filled with the button, or null
};

// A radio box of toggle gadgets below `above`, the one whose client data
// is `current` set. Its buttons are packed in equal cells.
Widget Radio(Widget parent, const char *name, const Choice *choices, int count, XtCallbackProc callback,
             int current, Widget above, unsigned char orientation = XmHORIZONTAL) {
    Arg args[1];
    XtSetArg(args[0], XmNorientation, orientation);
    Widget box = XmCreateRadioBox(parent, const_cast<char *>(name), args, 1);
    for (int i = 0; i < count; i++) {
        XmString s = Str(choices[i].text);
        Widget b = XtVaCreateManagedWidget(choices[i].text, xmToggleButtonGadgetClass, box, XmNlabelString, s,
                                           XmNset, choices[i].client == current ? True : False, nullptr);
        XmStringFree(s);
        XtAddCallback(b, XmNvalueChangedCallback, callback, Data(choices[i].client));
        if (choices[i].keep) choices[i].keep->native = b;
    }
    PlaceBelow(box, above, 20);
    XtManageChild(box);
    return box;
}

Widget Scale(Widget parent, const char *name, const char *title, int min, int max, int decimals, int value,
             int width, XtCallbackProc callback, Widget above) {
    XmString s = Str(title);
    if (value < min) value = min;
    if (value > max) value = max;
    Widget scale =
        XtVaCreateManagedWidget(name, xmScaleWidgetClass, parent, XmNorientation, XmHORIZONTAL, XmNshowValue,
                                True, XmNminimum, min, XmNmaximum, max, XmNdecimalPoints, decimals, XmNvalue,
                                value, XmNtitleString, s, XmNwidth, width, nullptr);
    XmStringFree(s);
    XtAddCallback(scale, XmNvalueChangedCallback, callback, nullptr);
    XtAddCallback(scale, XmNdragCallback, callback, nullptr);
    PlaceBelow(scale, above);
    return scale;
}

Widget Push(Widget parent, const char *text, XtCallbackProc callback, XtPointer client) {
    XmString s = Str(text);
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, parent, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtAddCallback(b, XmNactivateCallback, callback, client);
    return b;
}

// A page: a form child of the notebook named as its tab, holding a frame
// titled the same, whose work area is the form returned for the controls.
// The page is managed by Finish once its controls exist.
Widget Page(Widget tab, const char *name) {
    Widget page = XtVaCreateWidget(name, xmFormWidgetClass, tab, nullptr);
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, page, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                           XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XmString s = Str(name);
    XtVaCreateManagedWidget(name, xmLabelWidgetClass, frame, XmNlabelString, s, XmNchildType,
                            XmFRAME_TITLE_CHILD, nullptr);
    XmStringFree(s);
    return XtVaCreateManagedWidget("form", xmFormWidgetClass, frame, XmNchildType, XmFRAME_WORKAREA_CHILD,
                                   nullptr);
}
void Finish(Widget controls) { XtManageChild(XtParent(XtParent(controls))); }

// ---- The pages ----------------------------------------------------------------

void SpeedsPage(Widget tab) {
    Widget f = Page(tab, "Speeds");
    Widget w = Label(f, "Emulator Speed :", nullptr);
    w = Scale(f, "Emulator speed", "Emulator speed, %", kEmulatorSpeedMin, kEmulatorSpeedMax, 0,
              emulator_speed, 400, set_emulator_spd, w);
    scale2.native = w;
    Widget gap = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, f, XmNheight, 20, XmNseparatorType,
                                         XmNO_LINE, nullptr);
    PlaceBelow(gap, w);
    Widget z80 = Label(f, "Z80 Speed :", gap);
    Widget row = XtVaCreateManagedWidget("row", xmRowColumnWidgetClass, f, XmNorientation, XmHORIZONTAL,
                                         XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, z80,
                                         XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, z80,
                                         XmNleftOffset, 10, nullptr);
    int clocks[kMaxPredefinedSpeeds];
    int count = PredefinedSpeeds(CurrentConfig().predefined_freqs, clocks);
    for (int i = 0; i < count; i++) {
        char text[32];
        PredefinedSpeedLabel(clocks[i], text, sizeof text);
        Widget b = Push(row, text, PredefinedSpeedCB, Data(clocks[i]));
        XtVaSetValues(b, XmNshadowThickness, 1, XmNhighlightThickness, 0, nullptr);
    }
    Widget below = count > 0 ? row : z80;
    w = Scale(f, "Z80 Speed, %", "Z80 Speed, %", kPercentControlMin, kPercentControlMax, 1,
              ClockToPercent(z80_spd_new), 400, setZ80spd_ps, below);
    scale1.native = w;
    w = Scale(f, "Z80 Speed in Mhz", "Z80 Speed, in Mhz", kClockControlMin, kClockControlMax, 1, z80_spd_new,
              400, setZ80spd, w);
    scale.native = w;
    Finish(f);
}

int CurrentModel() {
    if (ModeIs("48")) return 0;
    if (ModeIs("Pentagon")) return 2;
    if (ModeIs("Scorpion")) return 3;
    return 1;
}

void ArchitecturePage(Widget tab) {
    Widget f = Page(tab, "Architecture");
    const Choice models[] = {{"ZX-Spectrum 48K", 0, &two_48},
                             {"ZX-Spectrum 128K", 1, &two_128},
                             {"Pentagon 128K", 2, &two_Pentagon},
                             {"Scorpion 256K", 3, &two_Scorpion}};
    Radio(f, "Reset mode", models, 4, toggled_mode, CurrentModel(), nullptr, XmVERTICAL);
    Finish(f);
}

void ScreenPage(Widget tab) {
    Widget f = Page(tab, "Screen");
    Widget w = Label(f, "Screen refresh method :", nullptr);
    const Choice methods[] = {{"MIT-SHM 50 FPS", 1, nullptr},
                              {"MIT-SHM 25 FPS", 2, nullptr},
                              {"MIT-SHM 16 FPS", 3, nullptr},
                              {"MIT-SHM 8 FPS", 4, nullptr},
                              {"XLib", 5, nullptr}};
    const int refresh_fr = CurrentConfig().refresh_fr;
    int method = XLib ? 5 : refresh_fr == 25 ? 2 : refresh_fr == 16 ? 3 : refresh_fr == 8 ? 4 : 1;
    w = Radio(f, "Screen Refresh Rate", methods, 5, toggled, method, w, XmVERTICAL);
    w = Label(f, "Screen Size :", w);
    const Choice sizes[] = {{"Single size", 1, nullptr}, {"Double size      ", 2, nullptr}};
    w = Radio(f, " Screen Size     ", sizes, 2, toggled_sz, screen_size, w);
    w = Label(f, "Effects :", w);
    Widget effects = XtVaCreateManagedWidget("effects", xmRowColumnWidgetClass, f, nullptr);
    PlaceBelow(effects, w, 20);
    struct Effect {
        const char *text;
        int on;
        XtCallbackProc callback;
    };
    const Effect list[] = {{"Filtering", smoothing, toggled_interpolation},
                           {"Scan", scan, toggled_scan}};
    for (const Effect &e : list) {
        XmString s = Str(e.text);
        Widget t = XtVaCreateManagedWidget(e.text, xmToggleButtonGadgetClass, effects, XmNlabelString, s,
                                           XmNset, e.on ? True : False, nullptr);
        XmStringFree(s);
        XtAddCallback(t, XmNvalueChangedCallback, e.callback, nullptr);
    }
    Finish(f);
}

// A device row: label, text field with the device, " Apply ", side by side
// in a form (which keeps the field at its width).
Widget DeviceRow(Widget parent, const char *text, const char *device, UiObject &keep, XtCallbackProc apply,
                 Widget above) {
    Widget row = XtVaCreateManagedWidget("row", xmFormWidgetClass, parent, nullptr);
    PlaceBelow(row, above, 20);
    XmString s = Str(text);
    Widget label = XtVaCreateManagedWidget(
        "add_label 1", xmLabelWidgetClass, row, XmNlabelString, s, XmNwidth, 100, XmNrecomputeSize, False,
        XmNalignment, XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment,
        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(s);
    Widget field = XtVaCreateManagedWidget("device", xmTextFieldWidgetClass, row, XmNwidth, 80, XmNmaxLength,
                                           255, XmNvalue, device, XmNleftAttachment, XmATTACH_WIDGET,
                                           XmNleftWidget, label, XmNtopAttachment, XmATTACH_FORM, nullptr);
    keep.native = field;
    Widget b = Push(row, " Apply ", apply, field);
    XtVaSetValues(b, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, field, XmNleftOffset, 5,
                  XmNtopAttachment, XmATTACH_FORM, nullptr);
    return row;
}

void SoundPage(Widget tab) {
    Widget f = Page(tab, "Sound");
    Widget w = Label(f, "Enabling sound :", nullptr);
    const Choice enabling[] = {{"Enabled", 1, &four1_ena}, {"Disabled", 0, &four1}};
    w = Radio(f, "sound", enabling, 2, toggled_sound_ena, SoundOn() ? 1 : 0, w);
    w = Label(f, "Stereo mode :", w);
    const Choice stereo[] = {{"ACB Stereo", 1, &ww1}, {"ABC Stereo", 2, &two1}, {"Mono", 3, &three1}};
    w = Radio(f, "stereo", stereo, 3, toggled_sound, StereoMode() + 1, w);
    w = Label(f, "Sampling rate :", w);
    const Choice rates[] = {{"44100 Hz", 1, nullptr}, {"22050 Hz", 2, nullptr}, {"11025 Hz", 3, nullptr}};
    w = Radio(f, "rate", rates, 3, toggled_sound_freq,
              SoundFrequency() == 22050 ? 2
              : SoundFrequency() == 11025 ? 3
                                    : 1,
              w);
    w = Label(f, "Additional settings :", w);
    w = DeviceRow(f, "Output device :", SoundDevice(), ss_dev, ApplyOutputCB, w);
    w = DeviceRow(f, "Input device :", RecordingDevice(), tape_dev, ApplyInputCB, w);
    w = Scale(f, "Beeper volume", "Beeper volume", 0, 15, 0, BeeperVolume(), 100, setBeeper_Volume, w);
    XtVaSetValues(w, XmNleftOffset, 20, nullptr);
    ss_slider.native = w;
    Finish(f);
    SyncSoundPage();
}

void JoystickPage(Widget tab) {
    Widget f = Page(tab, "Joystick & mouse");
    Widget w = Label(f, "Joystick type :", nullptr);
    const Choice types[] = {{"Kempston", 0, nullptr}, {"Sinclair", 1, nullptr}, {"Cursor", 2, nullptr}};
    w = Radio(f, "joystick", types, 3, toggled_joy, joy_type, w);
    w = Label(f, "Kempston mouse :", w);
    const Choice mouse[] = {{"On", 1, nullptr}, {"Off", 0, nullptr}};
    Radio(f, "mouse", mouse, 2, toggled_km, kempston_mouse ? 1 : 0, w);
    Finish(f);
}

void Build() {
    settings_shell = XtVaCreatePopupShell("Settings", xmDialogShellWidgetClass, first_window, XmNtitle,
                                          "Settings", XmNdeleteResponse, XmUNMAP, nullptr);
    settings_pane = XtVaCreateWidget("pane", xmPanedWindowWidgetClass, settings_shell, XmNsashWidth, 1,
                                     XmNsashHeight, 1, nullptr);
    settings_form = XtVaCreateWidget("form", xmFormWidgetClass, settings_pane, nullptr);
    Widget tab =
        XtVaCreateManagedWidget("Tab", xmTabWidgetClass, settings_form, XmNleftAttachment, XmATTACH_FORM,
                                XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
    XmString s = Str(" Close ");
    Widget close =
        XtVaCreateManagedWidget("close", xmPushButtonWidgetClass, settings_form, XmNlabelString, s,
                                XmNshadowThickness, 1, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                XmATTACH_FORM, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tab, nullptr);
    XmStringFree(s);
    XtAddCallback(close, XmNactivateCallback, CloseCB, nullptr);
    SpeedsPage(tab);
    ArchitecturePage(tab);
    ScreenPage(tab);
    SoundPage(tab);
    JoystickPage(tab);
}

} // namespace

void settings_h(Widget, XtPointer, XtPointer) {
    if (!settings_shell) Build();
    // Sound may have gone off meanwhile (a device that stopped taking samples).
    SyncSoundPage();
    XtManageChild(settings_form);
    XtManageChild(settings_pane);
    XtPopup(settings_shell, XtGrabNone);
    XRaiseWindow(display, XtWindow(settings_shell));
    FixHeight(settings_shell);
}
