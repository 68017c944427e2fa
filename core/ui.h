// The seam between the emulation and the user interface. The core names the
// widgets and pixmaps it must touch through UiObject handles and calls the
// functions below; the Motif front end defines them for the real window, the
// headless library (tools/ui_headless.cpp) defines them for tests and tools
// and records what was asked. Exactly one of the two is linked.
#pragma once
#include <cstdint>

// A named user-interface object: the front end fills native with its Widget
// or Pixmap; a null native is "none", which every call below ignores.
struct UiObject {
    const char *name;
    void *native;
};

// Pixmaps the core shows.
extern UiObject p_48, p_128, emu_go, emu_pause;
// Widgets the core touches.
extern UiObject show_mode, emu_go_pause_b, drawing_a, show_tape, show_trd, tape_status;
extern UiObject two_48, two_128, two_Pentagon, two_Scorpion;
extern UiObject scale, scale1, scale2;
// The settings dialog's sound page: "Enabled" and "Disabled", the stereo
// toggles (ACB, ABC, mono), the output and input device fields and the
// beeper volume scale.
extern UiObject four1_ena, four1, ww1, two1, three1, ss_dev, tape_dev, ss_slider;

void SetIconOnButton(UiObject &pixmap, UiObject &button);
void SetToggleQuietly(UiObject &toggle, int state);
void EnableWidget(UiObject &w);
void DisableWidget(UiObject &w);
void ManageWidget(UiObject &w);
void UnmanageWidget(UiObject &w);
void SetLabelText(UiObject &label, const char *text);
void SetScaleValue(UiObject &scale, int value);

// Frame loop plumbing: the work procedure that runs frames, the keyboard
// focus, and showing a freshly rendered image.
unsigned long ui_AddVideoWorkProc();
void ui_RemoveWorkProc(unsigned long id);
void ui_FocusDrawingArea();
void ui_ShowFrame();

// Incremental screen drawing (only while XLib is 1).
void Draw8Pix(int offset, uint8_t old_byte, uint8_t new_byte, int force);
void Draw64Pix(int offset, uint8_t old_attr, uint8_t new_attr);
void reDrawFlashed();
void reDrawAllScreen();
void DrawBorder();

// Indicator lamps, once per frame.
void UpdateLeds();

// The tape window: its buttons, the list of blocks and the loading-method
// field. List lines are numbered from 1.
extern UiObject tape_lb, tape_play, tape_pause, tape_stop, tape_delete, tape_view, tape_q;
void TapeListAdd(const char *line); // at the end, not selected
void TapeListDelete(int position);
void TapeListDeleteAll();
int TapeListTop();     // first visible line
int TapeListVisible(); // number of visible lines
void TapeListSetTop(int position);
void TapeListSelect(int position); // without calling the selection callback
void SetTextFieldText(UiObject &field, const char *text);
