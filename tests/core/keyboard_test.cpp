// The key map: which half-row bits each PC key holds down, the three
// joysticks on the arrows and Control, and the function keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/keyboard.h"
#include "core/ports.h"

namespace {

struct Row {
    const char *name;
    uint8_t *row;
};
const Row rows[] = {{"fefe", KeyRow(0)}, {"fdfe", KeyRow(1)}, {"fbfe", KeyRow(2)}, {"f7fe", KeyRow(3)},
                    {"effe", KeyRow(4)}, {"dffe", KeyRow(5)}, {"bffe", KeyRow(6)}, {"sffe", KeyRow(7)}};

// The eight half-rows as one text, for readable failures.
std::string Matrix() {
    std::string s;
    char buf[16];
    for (const Row &r : rows) {
        snprintf(buf, sizeof buf, "%s=%02x ", r.name, *r.row);
        s += buf;
    }
    return s;
}

// Expected matrix: every row idle except the listed bits held down.
struct Down {
    uint8_t *row;
    uint8_t bits;
};
std::string Expect(std::initializer_list<Down> down) {
    uint8_t saved[8];
    for (int i = 0; i < 8; i++)
        saved[i] = *rows[i].row;
    ClearKeyboard();
    for (const Down &d : down)
        *d.row &= uint8_t(~d.bits);
    std::string s = Matrix();
    for (int i = 0; i < 8; i++)
        *rows[i].row = saved[i];
    return s;
}

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearKeyboard();
        SetKempston(0);
        SetJoystickType(0);
    }
};

TEST_F(Keyboard, LettersAndDigitsPressTheirMatrixKey) {
    // The Spectrum's matrix, bit 0 first; '.' are the shift keys, tested below.
    struct MatrixRow {
        uint8_t *row;
        const char *keys;
    } matrix[] = {
        {KeyRow(0), ".ZXCV"}, {KeyRow(1), "ASDFG"}, {KeyRow(2), "QWERT"}, {KeyRow(3), "12345"},
        {KeyRow(4), "09876"}, {KeyRow(5), "POIUY"}, {KeyRow(6), ".LKJH"}, {KeyRow(7), "..MNB"},
    };
    for (const MatrixRow &m : matrix) {
        for (int bit = 0; bit < 5; bit++) {
            char c = m.keys[bit];
            if (c == '.') continue;
            unsigned syms[] = {unsigned(c), unsigned(c >= 'A' ? c + 0x20 : c)}; // capital and small
            for (unsigned sym : syms) {
                EXPECT_EQ(KeyEvent(sym, true), KeyAction::Nothing);
                EXPECT_EQ(Matrix(), Expect({{m.row, uint8_t(1 << bit)}})) << "key " << char(sym);
                KeyEvent(sym, false);
                EXPECT_EQ(Matrix(), Expect({})) << "released " << char(sym);
            }
        }
    }
}

TEST_F(Keyboard, OtherKeysAndTheirShifts) {
    struct Case {
        unsigned keysym;
        Down first, second;
        const char *why;
    } cases[] = {
        {0x20, {KeyRow(7), 0x01}, {KeyRow(7), 0}, "space: SPACE"},
        {0xFF0D, {KeyRow(6), 0x01}, {KeyRow(6), 0}, "Return: ENTER"},
        {0xFFE1, {KeyRow(0), 0x01}, {KeyRow(0), 0}, "Shift_L: CAPS SHIFT"},
        {0xFFE2, {KeyRow(0), 0x01}, {KeyRow(0), 0}, "Shift_R: CAPS SHIFT"},
        {0xFFE9, {KeyRow(7), 0x02}, {KeyRow(7), 0}, "Alt_L: SYMBOL SHIFT"},
        {0xFFEA, {KeyRow(7), 0x02}, {KeyRow(7), 0}, "Alt_R: SYMBOL SHIFT"},
        {0xFF09, {KeyRow(0), 0x01}, {KeyRow(7), 0x02}, "Tab: both shifts, extended mode"},
        {0xFF08, {KeyRow(0), 0x01}, {KeyRow(4), 0x01}, "BackSpace: CAPS SHIFT + 0, DELETE"},
        {0xFF1B, {KeyRow(0), 0x01}, {KeyRow(7), 0x01}, "Escape: CAPS SHIFT + SPACE, BREAK"},
        {0x60, {KeyRow(0), 0x01}, {KeyRow(3), 0x01}, "grave: CAPS SHIFT + 1, EDIT"},
        {0x27, {KeyRow(7), 0x02}, {KeyRow(5), 0x01}, "apostrophe: SYMBOL SHIFT + P"},
        {0x2C, {KeyRow(7), 0x02}, {KeyRow(7), 0x08}, "comma: SYMBOL SHIFT + N"},
        {0x2D, {KeyRow(7), 0x02}, {KeyRow(6), 0x08}, "minus: SYMBOL SHIFT + J"},
        {0x2E, {KeyRow(7), 0x02}, {KeyRow(7), 0x04}, "period: SYMBOL SHIFT + M"},
        {0x3B, {KeyRow(7), 0x02}, {KeyRow(5), 0x02}, "semicolon: SYMBOL SHIFT + O"},
        {0x3D, {KeyRow(7), 0x02}, {KeyRow(6), 0x04}, "equal: SYMBOL SHIFT + K, the Spectrum's +"},
        {0xFFAA, {KeyRow(7), 0x02}, {KeyRow(7), 0x10}, "KP_Multiply: SYMBOL SHIFT + B"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyEvent(c.keysym, true), KeyAction::Nothing) << c.why;
        EXPECT_EQ(Matrix(), Expect({c.first, c.second})) << c.why;
        KeyEvent(c.keysym, false);
        EXPECT_EQ(Matrix(), Expect({})) << c.why << ", released";
    }
}

TEST_F(Keyboard, KeysAreHeldUntilTheirOwnRelease) {
    KeyEvent(0xFFE1, true); // Shift
    KeyEvent('a', true);
    EXPECT_EQ(Matrix(), Expect({{KeyRow(0), 0x01}, {KeyRow(1), 0x01}}));
    KeyEvent('a', false);
    EXPECT_EQ(Matrix(), Expect({{KeyRow(0), 0x01}})) << "CAPS SHIFT is still held";
    KeyEvent(0xFFE1, false);
    EXPECT_EQ(Matrix(), Expect({}));
}

TEST_F(Keyboard, ArrowsAndControlDriveTheChosenJoystick) {
    struct Case {
        int joy_type;
        unsigned keysym;
        uint8_t kempston;
        Down first, second;
        const char *why;
    } cases[] = {
        {0, 0xFF51, 0x02, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston left"},
        {0, 0xFF52, 0x08, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston up"},
        {0, 0xFF53, 0x01, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston right"},
        {0, 0xFF54, 0x04, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston down"},
        {0, 0xFFE3, 0x10, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston fire, Control_L"},
        {0, 0xFFE4, 0x10, {KeyRow(0), 0}, {KeyRow(0), 0}, "Kempston fire, Control_R"},
        {1, 0xFF51, 0, {KeyRow(4), 0x10}, {KeyRow(4), 0}, "Sinclair left: 6"},
        {1, 0xFF52, 0, {KeyRow(4), 0x02}, {KeyRow(4), 0}, "Sinclair up: 9"},
        {1, 0xFF53, 0, {KeyRow(4), 0x08}, {KeyRow(4), 0}, "Sinclair right: 7"},
        {1, 0xFF54, 0, {KeyRow(4), 0x04}, {KeyRow(4), 0}, "Sinclair down: 8"},
        {1, 0xFFE3, 0, {KeyRow(4), 0x01}, {KeyRow(4), 0}, "Sinclair fire: 0"},
        {2, 0xFF51, 0, {KeyRow(0), 0x01}, {KeyRow(3), 0x10}, "cursor left: CAPS SHIFT + 5"},
        {2, 0xFF52, 0, {KeyRow(0), 0x01}, {KeyRow(4), 0x08}, "cursor up: CAPS SHIFT + 7"},
        {2, 0xFF53, 0, {KeyRow(0), 0x01}, {KeyRow(4), 0x04}, "cursor right: CAPS SHIFT + 8"},
        {2, 0xFF54, 0, {KeyRow(0), 0x01}, {KeyRow(4), 0x10}, "cursor down: CAPS SHIFT + 6"},
        {2, 0xFFE4, 0, {KeyRow(4), 0x01}, {KeyRow(4), 0}, "cursor fire: 0 without CAPS SHIFT"},
    };
    for (const Case &c : cases) {
        SetJoystickType(c.joy_type);
        EXPECT_EQ(KeyEvent(c.keysym, true), KeyAction::Nothing) << c.why;
        EXPECT_EQ(Kempston(), c.kempston) << c.why;
        EXPECT_EQ(Matrix(), Expect({c.first, c.second})) << c.why;
        KeyEvent(c.keysym, false);
        EXPECT_EQ(Kempston(), 0) << c.why << ", released";
        EXPECT_EQ(Matrix(), Expect({})) << c.why << ", released";
    }
}

TEST_F(Keyboard, KempstonDirectionsCombine) {
    KeyEvent(0xFF52, true); // up
    KeyEvent(0xFF53, true); // right
    KeyEvent(0xFFE3, true); // fire
    EXPECT_EQ(Kempston(), 0x19);
    KeyEvent(0xFF52, false);
    EXPECT_EQ(Kempston(), 0x11);
    EXPECT_EQ(Matrix(), Expect({})) << "the Kempston joystick presses no key";
}

TEST_F(Keyboard, CursorArrowReleaseLetsCapsShiftGoWhileShiftIsHeld) {
    SetJoystickType(2);
    KeyEvent(0xFFE1, true); // Shift_L held throughout
    KeyEvent(0xFF51, true); // Left
    EXPECT_EQ(Matrix(), Expect({{KeyRow(0), 0x01}, {KeyRow(3), 0x10}}));
    KeyEvent(0xFF51, false);
    EXPECT_EQ(Matrix(), Expect({})) << "CAPS SHIFT released with the arrow";
}

TEST_F(Keyboard, FunctionKeysActOnPressOnly) {
    struct Case {
        unsigned keysym;
        KeyAction action;
    } cases[] = {
        {0xFFBF, KeyAction::QuickSave}, {0xFFC0, KeyAction::QuickLoad}, {0xFFC1, KeyAction::Pause},
        {0xFFC2, KeyAction::Windowed},  {0xFFC3, KeyAction::Leds},      {0xFFC7, KeyAction::Quit},
        {0xFFC8, KeyAction::Dump},      {0xFFC9, KeyAction::Reset},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyEvent(c.keysym, true), c.action) << std::hex << c.keysym;
        EXPECT_EQ(KeyEvent(c.keysym, false), KeyAction::Nothing) << std::hex << c.keysym;
        EXPECT_EQ(Matrix(), Expect({}));
        EXPECT_EQ(Kempston(), 0);
    }
}

TEST_F(Keyboard, UnknownKeysChangeNothing) {
    unsigned unknown[] = {0xFFBE /* F1 */,        0xFFC4 /* F7 */,        0xFFC6 /* F9 */,   0x2F /* slash */,
                          0x5B /* bracketleft */, 0xFFE5 /* Caps_Lock */, 0xFF50 /* Home */, 0xFFFFFF};
    for (unsigned sym : unknown) {
        EXPECT_EQ(KeyEvent(sym, true), KeyAction::Nothing) << std::hex << sym;
        EXPECT_EQ(Matrix(), Expect({})) << std::hex << sym;
        EXPECT_EQ(Kempston(), 0);
        KeyEvent(sym, false);
        EXPECT_EQ(Matrix(), Expect({})) << std::hex << sym;
    }
}

} // namespace
