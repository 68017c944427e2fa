// Port decoding: what each read returns and where each write goes.
#include <gtest/gtest.h>

#include "core/memory.h"
#include "core/ports.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

// Boots a 128 and checks which device answers a port read and which one a write reaches. SetUp
// gives the joystick, the AY register and the idle bus different values (0x15, 0x42, 0xA5), so the
// byte read tells who answered. InPort and OutPort take the port's low byte first, then its high
// byte. The tests share global machine state, so one that turns on the mouse or the tape turns it
// off again.
class Ports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(BootModel("128"), 0);
        SetTrdosPaged(0);
        SetKempstonMouse(0);
        SetKempston(0x15);
        SetIdleBus(0xA5);
        ClearKeyboard();
        SetAyRegister(3, 0x42);
        SetAyRegisterLatch(3);
    }
};

TEST_F(Ports, ReadDecoding) {
    Port7ffdOut(0x13);
    struct Case {
        uint16_t port;
        uint8_t expected;
        const char *why;
    } cases[] = {
        {0x7FFD, 0x13, "A1 = 0, A15 = 0: the last paging value"},
        {0x00FC, 0x13, "any port with A1 = 0 and A15 = 0"},
        {0xFFFD, 0x42, "A15 = A14 = 1: the selected AY register"},
        {0xBFFD, 0xA5, "A15 = 1, A14 = 0: idle bus"},
        {0x001F, 0x15, "Kempston joystick"},
        {0xFF1F, 0x15, "Kempston, whatever the high byte"},
        {0x00FF, 0xA5, "A1 = 1 and nothing else: idle bus"},
        {0xFFFE, 0xBF, "keyboard, no row selected; EAR low"},
    };
    for (const Case &c : cases) EXPECT_EQ(InPort(c.port & 0xFF, c.port >> 8), c.expected) << c.why;
}

TEST_F(Ports, KeyboardRowsAreAndedByAddressLine) {
    *KeyRow(1) = 0xFE; // A pressed
    *KeyRow(7) = 0xFB; // M pressed
    // High byte 0xFD has only A9 low, which selects row 1: 0xBF & 0xFE = 0xBE. 0x7F selects row 7
    // in the same way, giving 0xBB.
    EXPECT_EQ(InPort(0xFE, 0xFD), 0xBE);
    EXPECT_EQ(InPort(0xFE, 0x7F), 0xBB);
    EXPECT_EQ(InPort(0xFE, 0x00), 0xBA); // all eight rows
    EXPECT_EQ(InPort(0xFE, 0xFF), 0xBF);
    EXPECT_EQ(LastFeRead(), 0xBF);
}

TEST_F(Ports, EarBitIsTheTapeLevel) {
    tape_signal[0] = 0x80; // one sample a bit, the first in bit 7
    EXPECT_EQ(InPort(0xFE, 0xFF) & 0x40, 0x40);
    tape_signal[0] = 0;
    EXPECT_EQ(InPort(0xFE, 0xFF) & 0x40, 0);
}

TEST_F(Ports, MouseWhenEnabled) {
    SetKempstonMouse(1);
    struct Case {
        int y;
        // The expected count is 216 - y modulo 256, so y = 217 gives -1, read as 255.
        uint8_t expected;
    } rows[] = {{0, 216}, {216, 0}, {217, 255}};
    for (const Case &c : rows) {
        MouseMove(0, c.y, 0);
        EXPECT_EQ(InPort(0xDF, 0xFF), c.expected) << c.y;
    }
    MouseMove(40, 217, 0);
    EXPECT_EQ(InPort(0xDF, 0xFB), 8);
    // Buttons read active low: button value 1 clears bit 1 (0xFD), while 2 and 4 together clear
    // bits 0 and 2 (0xFA).
    MouseMove(40, 217, 1);
    EXPECT_EQ(InPort(0xDF, 0xFA), 0xFD);
    MouseMove(40, 217, 2 | 4);
    EXPECT_EQ(InPort(0xDF, 0xFA), 0xFA);
    SetKempstonMouse(0);
    EXPECT_EQ(InPort(0xDF, 0xFA), 0xA5);
}

TEST_F(Ports, WriteDecoding) {
    OutPort(0xFE, 0x12, 0x03);
    EXPECT_EQ(BorderColour(), 3) << "any port with low byte 0xFE";
    OutPort(0xFA, 0x00, 0x05);
    EXPECT_EQ(BorderColour(), 3) << "0x00FA is ignored";
    EXPECT_EQ(Port7ffdLatch(), 0);
    OutPort(0xFC, 0x00, 0x04);
    EXPECT_EQ(Port7ffdLatch(), 0x04) << "0x00FC reaches the paging port";
    OutPort(0xFD, 0xFF, 0x17);
    EXPECT_EQ(AyRegisterLatch(), 7) << "0xFFFD selects the AY register (low 4 bits)";
    OutPort(0xFD, 0xBF, 0x3E);
    EXPECT_EQ(AyRegister(7), 0x3E) << "0xBFFD writes it";
    EXPECT_EQ(InPort(0xFD, 0xFF), 0x3E);
}

TEST_F(Ports, MicLevelAndTapePlayback) {
    OutPort(0xFE, 0xFF, 0x08);
    EXPECT_EQ(TapeOutLevel(), 250);
    OutPort(0xFE, 0xFF, 0x00);
    EXPECT_EQ(TapeOutLevel(), 5);
    // While the tape plays, AY data writes are dropped.
    tape_deck.len = 10;
    // A position below the length with no pause counts as playing.
    tape_deck.pos = 0;
    tape_deck.paused = 0;
    SetAyRegister(7, 0);
    OutPort(0xFD, 0xFF, 7);
    OutPort(0xFD, 0xBF, 0x3E);
    EXPECT_EQ(AyRegister(7), 0);
    OutPort(0xFE, 0xFF, 0x02);
    EXPECT_EQ(BorderColour(), 2);
    // An empty deck is no longer playing, so later AY writes get through again.
    tape_deck.len = 0;
}

} // namespace
