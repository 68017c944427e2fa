// The memory map, paging ports, ROM loading and reset of the four models.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "support/test_support.h"
#include "tools/ui_headless.h"

namespace {

// A scratch working directory with ROM images whose every byte tells which
// image and offset it came from, so a test can see what is mapped where.
class RomDir {
  public:
    RomDir() {
        char tmpl[] = "/tmp/morvelin-roms-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = getcwd(nullptr, 0);
        std::string res = dir_ + "/resources";
        ::mkdir(res.c_str(), 0700);
        chdir(dir_.c_str());
    }
    ~RomDir() {
        chdir(old_);
        free(old_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        system(cmd.c_str());
    }
    // Writes resources/NAME with `pieces` 16 KiB pieces filled with tag + piece number.
    void Write(const char *name, int pieces, uint8_t tag, size_t size = 0) {
        std::string path = std::string("resources/") + name;
        FILE *f = fopen(path.c_str(), "wb");
        size_t total = size ? size : size_t(pieces) * 16384;
        for (size_t i = 0; i < total; i++) fputc(tag + int(i / 16384), f);
        fclose(f);
    }

  private:
    std::string dir_;
    char *old_;
};

TEST(Memory, Bank5IsOneStorageAtBothAddresses) {
    ASSERT_EQ(BootModel("128"), 0);
    Port7ffdOut(5);
    WriteByte(0xC000, 0x5A);
    EXPECT_EQ(ReadByte(0x4000), 0x5A);
    WriteByte(0x8123, 0x77); // bank 2 likewise
    Port7ffdOut(2);
    EXPECT_EQ(ReadByte(0xC123), 0x77);
}

TEST(Memory, RomWritesAreLost) {
    ASSERT_EQ(BootModel("48"), 0);
    uint8_t before = ReadByte(0x0100);
    WriteByte(0x0100, uint8_t(~before));
    EXPECT_EQ(ReadByte(0x0100), before);
}

TEST(Memory, The48KIgnoresThePagingPortAndHoldsBasicTwice) {
    ASSERT_EQ(BootModel("48"), 0);
    EXPECT_EQ(0, memcmp(RomBank(kRom0), RomBank(kRom1), 16384));
    uint8_t *ram = memory_map.ram_at_c000, *rom = memory_map.rom_at_0000;
    Port7ffdOut(0x17);
    EXPECT_EQ(memory_map.ram_at_c000, ram);
    EXPECT_EQ(memory_map.rom_at_0000, rom);
    EXPECT_EQ(PagingActive(), 0);
}

TEST(Memory, LockBitIgnoresLaterWritesUntilReset) {
    ASSERT_EQ(BootModel("128"), 0);
    Port7ffdOut(0x20 | 3);
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(3));
    EXPECT_EQ(PagingActive(), 0);
    Port7ffdOut(0x04); // would clear the lock
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(3));
    EXPECT_EQ(Port7ffdLatch(), 0x23);
    ASSERT_EQ(Reset(), 0);
    EXPECT_EQ(PagingActive(), 1);
    Port7ffdOut(0x04);
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(4));
}

TEST(Memory, PagingPortSelectsBankScreenAndRom) {
    ASSERT_EQ(BootModel("128"), 0);
    struct Case {
        uint8_t value;
        uint8_t *ram, *rom, *screen;
    } cases[] = {
        {0x00, RamBank(0), RomBank(kRom0), memory_map.ram_4000_bfff + 0x4000},
        {0x07, RamBank(7), RomBank(kRom0), memory_map.ram_4000_bfff + 0x4000},
        {0x0F, RamBank(7), RomBank(kRom0), RamBank(7)},      // bit 3: shadow screen
        {0x11, RamBank(1), RomBank(kRom1), memory_map.ram_4000_bfff + 0x4000}, // bit 4: 48 BASIC
        {0xC6, RamBank(6), RomBank(kRom0), memory_map.ram_4000_bfff + 0x4000}, // bits 6 and 7 ignored
    };
    for (const Case &c : cases) {
        Port7ffdOut(c.value);
        EXPECT_EQ(memory_map.ram_at_c000, c.ram) << int(c.value);
        EXPECT_EQ(memory_map.rom_at_0000, c.rom) << int(c.value);
        EXPECT_EQ(memory_map.screen48, c.screen) << int(c.value);
        EXPECT_EQ(memory_map.attrib48, c.screen + 6144) << int(c.value);
    }
}

TEST(Memory, ResetKeepsRamAndPagingButUnlocks) {
    ASSERT_EQ(BootModel("128"), 0);
    Port7ffdOut(0x23);
    RamBank(3)[10] = 0x99;
    pz80.PC = 0x1234;
    pz80.R = 0x55;
    ASSERT_EQ(Reset(), 0);
    EXPECT_EQ(RamBank(3)[10], 0x99);
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(3));
    EXPECT_EQ(Port7ffdLatch(), 0x23);
    EXPECT_EQ(pz80.PC, 0);
    EXPECT_EQ(pz80.R, 0x55);
    EXPECT_EQ(memory_map.rom_at_0000, RomBank(kRom0));
    EXPECT_EQ(BorderColour(), 7);
    EXPECT_EQ(PagingActive(), 1);
}

TEST(Memory, XlibModeRedrawsOnlyTheScreenBytesThatDiffer) {
    ASSERT_EQ(BootModel("128"), 0);
    memset(memory_map.ram_4000_bfff + 0x4000, 0, 6912);
    memset(RamBank(7), 0, 6912);
    RamBank(7)[100] = 1;
    RamBank(7)[6143] = 2;
    RamBank(7)[6144 + 5] = 0x38;
    SetXlibDrawing(1);
    headless_draw8_calls = headless_draw64_calls = 0;
    Port7ffdOut(0x08);
    EXPECT_EQ(headless_draw8_calls, 2);
    EXPECT_EQ(headless_draw64_calls, 1);
    // Writes to the displayed bank reach the hook, others do not.
    headless_draw8_calls = 0;
    Port7ffdOut(0x0F); // bank 7 at 0xC000 and displayed
    WriteByte(0xC010, 0xFF);
    WriteByte(0x4010, 0xFF); // bank 5, not displayed now
    EXPECT_EQ(headless_draw8_calls, 1);
    EXPECT_EQ(RamBank(7)[0x10], 0xFF);
    EXPECT_EQ(memory_map.ram_4000_bfff[0x4010], 0xFF);
    SetXlibDrawing(0);
}

TEST(Memory, ScorpionRamAtZeroAndRomBack) {
    RomDir d;
    d.Write("scorpion.rom", 4, 0x10);
    ASSERT_EQ(BootModel("Scorpion"), 0);
    EXPECT_EQ(ReadByte(0x0000), 0x10);
    Port1ffdScOut(0x01);
    WriteByte(0x0123, 0xAB);
    EXPECT_EQ(RamBank(0)[0x123], 0xAB);
    EXPECT_EQ(ReadByte(0x0123), 0xAB);
    Port7ffdOut(0x10); // back to a ROM: the 48 BASIC piece
    EXPECT_EQ(ReadByte(0x0000), 0x11);
    Port1ffdScOut(0x02);
    EXPECT_EQ(ReadByte(0x0000), 0x12); // service ROM
    Port7ffdOut(0x00);                 // keeps the service ROM while bit 1 is set
    EXPECT_EQ(ReadByte(0x0000), 0x12);
}

TEST(Memory, ScorpionHighPages) {
    RomDir d;
    d.Write("scorpion.rom", 4, 0x10);
    ASSERT_EQ(BootModel("Scorpion"), 0);
    Port1ffdScOut(0x10);
    Port7ffdOut(2);
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(10));
    Port1ffdScOut(0x00);
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(2));
}

TEST(Memory, ScorpionPortIsDecodedOnlyOnTheScorpion) {
    ASSERT_EQ(BootModel("128"), 0);
    OutPort(0xFD, 0x1F, 0x03); // 0x1FFD on a 128 reaches 0x7FFD
    EXPECT_EQ(memory_map.ram_at_c000, RamBank(3));
    EXPECT_EQ(Port1ffdLatch(), 0);
}

// ROM loading: exact messages, and a failed reset leaves the machine as it was.
TEST(Memory, RomErrors) {
    struct Case {
        const char *why;
        size_t size; // 0: no file
        const char *expected; // "%s": where a missing file was looked for
    } cases[] = {
        {"missing", 0, "can't open resources/48.rom\n%sCan't load ROM Image.\n"},
        {"short", 16000, "read(fil,ROM0,16384)!=16384\nCan't load ROM Image.\n"},
    };
    ASSERT_EQ(BootModel("48"), 0);
    for (const Case &c : cases) {
        RomDir d;
        if (c.size) d.Write("48.rom", 1, 0xEE, c.size);
        uint8_t rom0[16384];
        memcpy(rom0, RomBank(kRom0), sizeof rom0);
        pz80.PC = 0x4321;
        SetBorderColour(3);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Reset(), -1) << c.why;
        char expected[8192];
        snprintf(expected, sizeof expected, c.expected, SearchedLine("resources/48.rom").c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << c.why;
        EXPECT_EQ(0, memcmp(rom0, RomBank(kRom0), sizeof rom0)) << c.why;
        EXPECT_EQ(pz80.PC, 0x4321) << c.why;
        EXPECT_EQ(BorderColour(), 3) << c.why;
    }
}

TEST(Memory, RomImagesLoadInFileOrder) {
    RomDir d;
    d.Write("128p.rom", 2, 0x20);
    d.Write("trdos.rom", 1, 0x30);
    ASSERT_EQ(BootModel("Pentagon"), 0);
    EXPECT_EQ(RomBank(kRom0)[0], 0x20);
    EXPECT_EQ(RomBank(kRom1)[0], 0x21);
    EXPECT_EQ(RomBank(kRomTrdos)[0], 0x30);
    d.Write("trdos.rom", 1, 0x30, 100); // a short TR-DOS image fails the Pentagon
    testing::internal::CaptureStdout();
    EXPECT_EQ(Reset(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't load ROM Image.\n");
}

// TR-DOS pages in at 0x3Dxx only with a ROM other than the 128 editor ROM,
// and stays until an instruction is fetched from 0x4000 or above.
TEST(Memory, PentagonTrdosPaging) {
    RomDir d;
    d.Write("128p.rom", 2, 0x00);
    d.Write("trdos.rom", 1, 0x00);
    ASSERT_EQ(BootModel("Pentagon"), 0);
    // 0x3D2F: JP 0x3D40 in TR-DOS, where JP 0x8000 returns to RAM.
    // The 128 editor and BASIC images hold NOPs there (00).
    const uint8_t jp3d40[] = {0xC3, 0x40, 0x3D}, jp8000[] = {0xC3, 0x00, 0x80};
    memcpy(RomBank(kRomTrdos) + 0x3D2F, jp3d40, 3);
    memcpy(RomBank(kRomTrdos) + 0x3D40, jp8000, 3);
    const uint8_t jp3d2f[] = {0xC3, 0x2F, 0x3D};
    memcpy(memory_map.ram_4000_bfff + 0x8000, jp3d2f, 3);

    pz80.PC = 0x8000;
    Z80Step(0); // JP 0x3D2F with the editor ROM: no paging
    Z80Step(0);
    EXPECT_EQ(TrdosPaged(), 0);
    EXPECT_EQ(pz80.PC, 0x3D30);

    Port7ffdOut(0x10);
    pz80.PC = 0x8000;
    Z80Step(0);
    Z80Step(0); // fetch at 0x3D2F pages TR-DOS in
    EXPECT_EQ(TrdosPaged(), 1);
    EXPECT_EQ(pz80.PC, 0x3D40);
    Z80Step(0); // JP 0x8000 runs from TR-DOS
    EXPECT_EQ(TrdosPaged(), 1);
    EXPECT_EQ(pz80.PC, 0x8000);
    Z80Step(0); // fetch from 0x8000 pages it out
    EXPECT_EQ(TrdosPaged(), 0);
}

TEST(Memory, The128NeverPagesTrdos) {
    ASSERT_EQ(BootModel("128"), 0);
    Port7ffdOut(0x10);
    const uint8_t jp3d2f[] = {0xC3, 0x2F, 0x3D};
    memcpy(memory_map.ram_4000_bfff + 0x8000, jp3d2f, 3);
    pz80.PC = 0x8000;
    Z80Step(0);
    Z80Step(0);
    EXPECT_EQ(TrdosPaged(), 0);
}

TEST(Memory, WordHelpersWrapAt64K) {
    ASSERT_EQ(BootModel("128"), 0);
    Port7ffdOut(0);
    WriteToSpAddrVal(0xFFFF, 0x1234); // high byte to 0x0000: ROM, lost
    EXPECT_EQ(ReadByte(0xFFFF), 0x34);
    uint8_t buf[2];
    WriteToSpAddrVal(0x8000, 0xBEEF);
    WriteToRamAddrSpAddr(buf, 0x8000);
    EXPECT_EQ(buf[0], 0xEF);
    EXPECT_EQ(buf[1], 0xBE);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GiveAddrW1(0x1000), memory_map.ram_4000_bfff + 0x4000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GiveAddrW : end of function. This is bug. Report it.\n");
    EXPECT_EQ(GiveAddrW1(0xC001), memory_map.ram_at_c000 + 1);
}

} // namespace
