// The PC keyboard as the Spectrum sees it: each PC key (an X keysym, given
// here as a plain number) presses or releases keys of the half-rows, the
// joystick chosen by JoystickType(), or names a function-key command that the
// front end carries out. Way in: KeyEvent().
#pragma once

// What the front end must do after a key event.
enum class KeyAction {
    Nothing,   // a key of the matrix or a joystick, or none at all
    QuickSave, // F2
    QuickLoad, // F3
    Pause,     // F4: pause or resume
    Windowed,  // F5: leave full screen
    Leds,      // F6: show or hide the lamps
    Quit,      // F10: ask before quitting
    Dump,      // F11: register dump
    Reset,     // F12
};

// Keysyms the map knows (X11 values, unshifted as XLookupKeysym(ev, 0) gives them).
enum : unsigned {
    KEYSYM_BACKSPACE = 0xFF08,
    KEYSYM_TAB = 0xFF09,
    KEYSYM_RETURN = 0xFF0D,
    KEYSYM_ESCAPE = 0xFF1B,
    KEYSYM_LEFT = 0xFF51,
    KEYSYM_UP = 0xFF52,
    KEYSYM_RIGHT = 0xFF53,
    KEYSYM_DOWN = 0xFF54,
    KEYSYM_KP_MULTIPLY = 0xFFAA,
    KEYSYM_F2 = 0xFFBF,
    KEYSYM_F3 = 0xFFC0,
    KEYSYM_F4 = 0xFFC1,
    KEYSYM_F5 = 0xFFC2,
    KEYSYM_F6 = 0xFFC3,
    KEYSYM_F10 = 0xFFC7,
    KEYSYM_F11 = 0xFFC8,
    KEYSYM_F12 = 0xFFC9,
    KEYSYM_SHIFT_L = 0xFFE1,
    KEYSYM_SHIFT_R = 0xFFE2,
    KEYSYM_CONTROL_L = 0xFFE3,
    KEYSYM_CONTROL_R = 0xFFE4,
    KEYSYM_ALT_L = 0xFFE9,
    KEYSYM_ALT_R = 0xFFEA,
};

// Presses (press = true) or releases the Spectrum keys or joystick bits of a
// PC key. Function keys act on press only and come back as their action;
// every other key returns KeyAction::Nothing. Unknown keys change nothing.
KeyAction KeyEvent(unsigned keysym, bool press);

// A key of the Spectrum itself by its name: letters A-Z, digits, ' ' SPACE,
// '\n' ENTER, '^' CAPS SHIFT, '$' SYMBOL SHIFT. Other names change nothing.
void SpectrumKey(char name, bool press);
