// The controller as the processor reaches it: our stand-in TR-DOS ROM
// (trdos_test.asm) paged in at 0x3D00 on the Pentagon and the Scorpion
// drives the Beta Disk ports through the port decoder, and the test reads
// what it left in RAM. The controller's clock follows the emulated T-states
// (3500 a millisecond), so the timings are the emulated machine's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "disk_fixtures.h"
#include "support/test_support.h"

using namespace disk_test;

namespace {

constexpr uint16_t kResult = 0x5B00, kSectorLog = 0x5B20, kBuffer = 0x8000, kReturn = 0x7000;
constexpr uint16_t kCommand = 0x3D00, kSeek = 0x3D03, kRead = 0x3D06, kWrite = 0x3D09;
constexpr uint8_t kDriveA = 0x3C, kDriveB = 0x3D;

uint64_t tstates = 0;
int64_t EmulatedNow() { return int64_t(100000 + tstates / 3500); }

class TrdosRom : public testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(MORVELIN_DISK_TESTROOT), 0);
        ASSERT_EQ(BootModel(GetParam()), 0);
        Port7ffdOut(0x10); // the BASIC ROM, under which TR-DOS pages in
        ResetDisk();
        tstates = 0;
        FdcSetClock(EmulatedNow);
        image_ = scratch_.Path("disk.trd");
        original_ = MakeTrd({{"boot    ", 'B', 2, 0x11}, {"data    ", 'C', 40, 0x22}});
        WriteAll(image_, original_);
        ASSERT_EQ(SelectTRDFile(0, image_.c_str(), 0), 0);
    }
    void TearDown() override {
        FdcSetClock(nullptr);
        EXPECT_EQ(chdir(cwd_), 0);
    }

    // Calls a ROM entry with A, B, D, E and HL; false if it never returned.
    bool Call(uint16_t entry, uint8_t a, uint8_t b, uint8_t d = 0, uint8_t e = 0, uint16_t hl = kBuffer) {
        pz80.AF.b.h = a;
        pz80.BC.b.h = b;
        pz80.DE.b.h = d;
        pz80.DE.b.l = e;
        pz80.HL.w = hl;
        pz80.SP = 0x6000;
        WriteByte(0x5FFF, kReturn >> 8);
        WriteByte(0x5FFE, kReturn & 0xFF);
        pz80.SP = 0x5FFE;
        pz80.PC = entry;
        pz80.IFF1 = 0;
        start_ = tstates;
        for (long guard = 0; guard < 20000000; guard++) {
            if (pz80.PC == kReturn) return true;
            tstates += uint64_t(Z80Step(0));
        }
        return false;
    }
    uint8_t Result(int i) { return ReadByte(uint16_t(kResult + i)); }
    int Moved() { return Result(4) | Result(5) << 8; }
    Bytes Ram(uint16_t at, int n) {
        Bytes b;
        for (int i = 0; i < n; i++) b.push_back(ReadByte(uint16_t(at + i)));
        return b;
    }
    double Ms() const { return double(tstates - start_) / 3500.0; }

    char cwd_[4096];
    Scratch scratch_;
    std::string image_;
    Bytes original_;
    uint64_t start_ = 0;
};

TEST_P(TrdosRom, HeadCommandsReportTheirStatus) {
    struct {
        const char *why;
        uint16_t entry;
        uint8_t command, drive, track, status, track_register;
    } const kSteps[] = {
        {"restore", kCommand, 0x08, kDriveA, 0, 0x04, 0},
        {"seek to 9", kSeek, 0x18, kDriveA, 9, 0x00, 9},
        {"step in", kCommand, 0x58, kDriveA, 0, 0x20, 10},
        {"step out", kCommand, 0x78, kDriveA, 0, 0x20, 9},
        {"force interrupt", kCommand, 0xD0, kDriveA, 0, 0x20, 9},
        {"seek to 0", kSeek, 0x18, kDriveA, 0, 0x04, 0},
        {"step out from 0", kCommand, 0x78, kDriveA, 0, 0x20, 255},
        {"an empty drive", kCommand, 0x08, kDriveB, 0, 0x80, 0},
    };
    for (const auto &s : kSteps) {
        SCOPED_TRACE(s.why);
        ASSERT_TRUE(Call(s.entry, s.command, s.drive, 0, s.track));
        EXPECT_EQ(TRDOS, 1); // still paged in when the ROM returned
        EXPECT_EQ(Result(0) & ~0x02, s.status); // the index pulse comes and goes
        EXPECT_EQ(Result(1), s.track_register);
        EXPECT_EQ(Result(3), 0x80);
    }
    EXPECT_EQ(Drive(0).head_track, 255);
    EXPECT_EQ(Drive(1).head_track, 0);
}

TEST_P(TrdosRom, ReadsTheCatalogueAndAFileByteForByte) {
    ASSERT_TRUE(Call(kCommand, 0x08, kDriveA));
    ASSERT_TRUE(Call(kRead, 0x80, kDriveA, 1));
    EXPECT_EQ(Result(6), 0x00) << "DRQ held back right after the command";
    EXPECT_GE(Ms(), 30.0);
    EXPECT_EQ(Moved(), 256);
    EXPECT_EQ(Result(0), 0x00);
    EXPECT_EQ(Ram(kBuffer, 256), Bytes(original_.begin(), original_.begin() + 256));
    // The second file starts at track 1 sector 2 (logical track 1 is cylinder 0, side 1).
    ASSERT_TRUE(Call(kRead, 0x80, 0x2C, 3));
    EXPECT_EQ(Ram(kBuffer, 256), Bytes(original_.begin() + 4096 + 512, original_.begin() + 4096 + 768));
}

TEST_P(TrdosRom, AMultiSectorReadFromSector3WrapsToSectors1And2) {
    ASSERT_TRUE(Call(kSeek, 0x18, kDriveA, 0, 2));
    ASSERT_TRUE(Call(kRead, 0x90, kDriveA, 3));
    EXPECT_EQ(Moved(), 4096);
    Bytes want;
    for (int s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2}) {
        size_t at = SectorAt(2, 0, s);
        want.insert(want.end(), original_.begin() + long(at), original_.begin() + long(at) + 256);
    }
    EXPECT_EQ(Ram(kBuffer, 4096), want);
    EXPECT_EQ(Ram(kSectorLog, 16), (Bytes{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2}));
    // A figure for the record: the whole track as this loop reads it.
    RecordProperty("multi_sector_read_ms", std::to_string(Ms()));
}

TEST_P(TrdosRom, ReadAddressGivesTheIdField) {
    ASSERT_TRUE(Call(kSeek, 0x18, kDriveA, 0, 6));
    ASSERT_TRUE(Call(kRead, 0xC0, kDriveA, 4));
    EXPECT_EQ(Moved(), 6);
    EXPECT_EQ(Ram(kBuffer, 6), (Bytes{6, 0, 4, 1, 0, 0}));
}

TEST_P(TrdosRom, AWrittenSectorIsInTheImageAndNothingElseChanged) {
    Bytes data(256);
    for (int i = 0; i < 256; i++) data[size_t(i)] = uint8_t(i * 7 + 1);
    for (int i = 0; i < 256; i++) WriteByte(uint16_t(0x9000 + i), data[size_t(i)]);
    ASSERT_TRUE(Call(kSeek, 0x18, kDriveA, 0, 30));
    ASSERT_TRUE(Call(kWrite, 0xA0, kDriveA, 12, 0, 0x9000));
    EXPECT_EQ(Moved(), 256);
    EXPECT_EQ(Result(0), 0x00);
    Bytes want = original_;
    memcpy(&want[SectorAt(30, 0, 12)], data.data(), 256);
    EXPECT_EQ(ReadAll(image_), want);
    // Read back through the controller.
    ASSERT_TRUE(Call(kRead, 0x80, kDriveA, 12));
    EXPECT_EQ(Ram(kBuffer, 256), data);
}

TEST_P(TrdosRom, AProtectedDriveAndAnEmptyOneRefuseAWrite) {
    SetWriteProtect(0, 1);
    ASSERT_TRUE(Call(kWrite, 0xA0, kDriveA, 1, 0, 0x9000));
    EXPECT_EQ(Result(0), 0x60);
    EXPECT_EQ(Moved(), 0);
    ASSERT_TRUE(Call(kWrite, 0xA0, kDriveB, 1, 0, 0x9000));
    EXPECT_EQ(Result(0), 0x80);
    EXPECT_EQ(Moved(), 0);
    EXPECT_EQ(ReadAll(image_), original_);
}

TEST_P(TrdosRom, OutsideTheRomTheDiskPortsAreNotTheControllers) {
    TRDOS = 0;
    ClearDiskLamp();
    InPort(0x1F, 0x00); // the Kempston joystick
    EXPECT_FALSE(DiskLampLit());
}

INSTANTIATE_TEST_SUITE_P(Models, TrdosRom, testing::Values("Pentagon", "Scorpion"));

} // namespace
