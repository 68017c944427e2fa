// OpenSE BASIC boots on the 48K and, through its stub ROM, on the 128K:
// after a few hundred frames the ROM waits for a key with interrupts on,
// counting frames, and its start-up line stands on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "support/test_support.h"

namespace {

// The text of character row `row`, matching each cell against the ROM font
// at 0x3D00 (characters 0x20-0x7F); '?' for a cell that is no character.
std::string ScreenRow(int row) {
    std::string s;
    for (int col = 0; col < 32; col++) {
        uint8_t cell[8];
        for (int i = 0; i < 8; i++) {
            int y = row * 8 + i;
            cell[i] = memory_map.screen48[((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5) | col];
        }
        char ch = '?';
        for (int k = 0; k < 96; k++)
            if (memcmp(RomBank(kRom1) + 0x3D00 + k * 8, cell, 8) == 0) {
                ch = char(32 + k);
                break;
            }
        s += ch;
    }
    return s;
}

uint32_t Frames() { return ReadByte(0x5C78) | ReadByte(0x5C79) << 8 | uint32_t(ReadByte(0x5C7A)) << 16; }

class Boot : public ::testing::TestWithParam<const char *> {};

TEST_P(Boot, ReachesTheKeyboardWaitWithItsStartUpLine) {
    ASSERT_EQ(BootModel(GetParam()), 0);
    memset(memory_map.ram_4000_bfff + 0x4000, 0, 0x8000);
    for (int i = 0; i < 300; i++) timerfunc();

    EXPECT_EQ(pz80.IFF1, 1);
    EXPECT_EQ(pz80.IM, 1);
    EXPECT_EQ(pz80.halted, 0);
    EXPECT_LT(pz80.PC, 0x4000) << "running in ROM";
    // The frame counter of the ROM's interrupt routine counts one per frame.
    uint32_t f0 = Frames();
    for (int i = 0; i < 50; i++) timerfunc();
    EXPECT_EQ(Frames() - f0, 50u);

    std::string bottom = ScreenRow(23);
    EXPECT_NE(bottom.find("1981 Nine Tiles Networks Ltd"), std::string::npos) << bottom;
    EXPECT_EQ(bottom[1], '\x7f') << "the copyright sign";
    // The rest of the picture is blank paper.
    for (int row = 0; row < 23; row++) EXPECT_EQ(ScreenRow(row), std::string(32, ' ')) << row;
    EXPECT_EQ(BorderColour(), 7);
}

INSTANTIATE_TEST_SUITE_P(OpenSE, Boot, ::testing::Values("48", "128"));

} // namespace
