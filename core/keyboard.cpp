// The key map: PC keys to the Spectrum's 40-key matrix, the three joysticks
// on the arrows and Control, and the function-key commands. Keys stay down
// until their release arrives; nothing here repeats or times anything.
#include "core/keyboard.h"

#include <cstdint>

#include "core/ports.h"

namespace {

// One Spectrum key: its half-row and its bit (active low in the row).
struct SpKey {
    uint8_t *row;
    uint8_t bit;
};

// The matrix, one half-row per line, bit 0 first; '^' is CAPS SHIFT,
// '$' SYMBOL SHIFT, '\n' ENTER.
struct MatrixRow {
    int line; // KeyRow's line: the address line A8 + line selects it
    const char keys[6];
};
const MatrixRow matrix[] = {
    {0, "^ZXCV"},  // A8
    {1, "ASDFG"},  // A9
    {2, "QWERT"},  // A10
    {3, "12345"},  // A11
    {4, "09876"},  // A12
    {5, "POIUY"},  // A13
    {6, "\nLKJH"}, // A14
    {7, " $MNB"},  // A15
};

SpKey Key(char name) {
    for (const MatrixRow &r : matrix)
        for (int bit = 0; bit < 5; bit++)
            if (r.keys[bit] == name) return SpKey{KeyRow(r.line), uint8_t(1 << bit)};
    return SpKey{nullptr, 0};
}

// PC keys that stand for one or two Spectrum keys beyond the letters and digits.
struct Combo {
    unsigned keysym;
    char first, second; // 0 = none
};
const Combo combos[] = {
    {' ', ' ', 0},                  // SPACE
    {KEYSYM_RETURN, '\n', 0},       // ENTER
    {KEYSYM_SHIFT_L, '^', 0},       // CAPS SHIFT
    {KEYSYM_SHIFT_R, '^', 0},       //
    {KEYSYM_ALT_L, '$', 0},         // SYMBOL SHIFT
    {KEYSYM_ALT_R, '$', 0},         //
    {KEYSYM_TAB, '^', '$'},         // extended mode
    {KEYSYM_BACKSPACE, '^', '0'},   // DELETE
    {KEYSYM_ESCAPE, '^', ' '},      // BREAK
    {'`', '^', '1'},                // EDIT
    {'\'', '$', 'P'},               // "
    {',', '$', 'N'},                // ,
    {'-', '$', 'J'},                // -
    {'.', '$', 'M'},                // .
    {';', '$', 'O'},                // ;
    {'=', '$', 'K'},                // +
    {KEYSYM_KP_MULTIPLY, '$', 'B'}, // *
};

// The arrows and Control on each joystick: the Kempston bit, the Sinclair
// key, and the cursor key (pressed with CAPS SHIFT, except fire).
struct JoyKey {
    unsigned keysym;
    uint8_t kempston_bit;
    char sinclair, cursor;
};
const JoyKey joy_keys[] = {
    {KEYSYM_LEFT, 0x02, '6', '5'}, {KEYSYM_UP, 0x08, '9', '7'},        {KEYSYM_RIGHT, 0x01, '7', '8'},
    {KEYSYM_DOWN, 0x04, '8', '6'}, {KEYSYM_CONTROL_L, 0x10, '0', '0'}, {KEYSYM_CONTROL_R, 0x10, '0', '0'},
};

struct FunctionKey {
    unsigned keysym;
    KeyAction action;
};
const FunctionKey function_keys[] = {
    {KEYSYM_F2, KeyAction::QuickSave}, {KEYSYM_F3, KeyAction::QuickLoad}, {KEYSYM_F4, KeyAction::Pause},
    {KEYSYM_F5, KeyAction::Windowed},  {KEYSYM_F6, KeyAction::Leds},      {KEYSYM_F10, KeyAction::Quit},
    {KEYSYM_F11, KeyAction::Dump},     {KEYSYM_F12, KeyAction::Reset},
};

void Set(SpKey k, bool press) {
    if (!k.row) return;
    if (press)
        *k.row &= uint8_t(~k.bit);
    else
        *k.row |= k.bit;
}

void Set(char name, bool press) { Set(Key(name), press); }

bool Joystick(unsigned keysym, bool press) {
    for (const JoyKey &j : joy_keys) {
        if (j.keysym != keysym) continue;
        switch (JoystickType()) {
        case 0:
            if (press)
                SetKempston(Kempston() | j.kempston_bit);
            else
                SetKempston(Kempston() & uint8_t(~j.kempston_bit));
            break;
        case 1: Set(j.sinclair, press); break;
        case 2:
            Set(j.cursor, press);
            // The release lets CAPS SHIFT go even while a Shift key is held.
            if (keysym != KEYSYM_CONTROL_L && keysym != KEYSYM_CONTROL_R) Set('^', press);
            break;
        }
        return true;
    }
    return false;
}

} // namespace

KeyAction KeyEvent(unsigned keysym, bool press) {
    for (const FunctionKey &f : function_keys)
        if (f.keysym == keysym) return press ? f.action : KeyAction::Nothing;
    if (Joystick(keysym, press)) return KeyAction::Nothing;
    if ((keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z') ||
        (keysym >= '0' && keysym <= '9')) {
        Set(char(keysym >= 'a' ? keysym - 0x20 : keysym), press);
        return KeyAction::Nothing;
    }
    for (const Combo &c : combos) {
        if (c.keysym != keysym) continue;
        Set(c.first, press);
        if (c.second) Set(c.second, press);
        break;
    }
    return KeyAction::Nothing;
}

void SpectrumKey(char name, bool press) {
    SpKey k = Key(name);
    if (!k.row) return;
    if (press) *k.row &= uint8_t(~k.bit);
    else *k.row |= k.bit;
}
