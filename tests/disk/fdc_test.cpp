// The WD1793 through its ports, as TR-DOS drives it: head movement and the
// type I status, sector reads (one and a whole track), read address, sector
// writes into the image file, the interface lines at port 0xFF with their
// timing on a clock the test moves, and every failure the program sees.
#include <gtest/gtest.h>

#include "disk/betadisk.h"
#include "disk/drives.h"
#include "disk_fixtures.h"

using namespace disk_test;

namespace {

// Port 0xFF as TR-DOS writes it: bits 0-1 the drive, bit 4 set for the
// side stored first in the image, bits 2-3 and 5 set (no reset, density).
constexpr uint8_t kDriveA = 0x3C, kDriveB = 0x3D;
constexpr uint8_t kDriveASide1 = 0x2C;

class Fdc : public testing::Test {
  protected:
    void SetUp() override {
        ResetDisk();
        image_ = scratch_.Path("disk.trd");
        original_ = MakeTrd({{"boot    ", 'B', 3, 0x10}, {"game    ", 'C', 20, 0x40}});
        // Sectors of cylinder 5 with a pattern that tells them apart.
        for (int h = 0; h < 2; h++)
            for (int s = 1; s <= 16; s++)
                for (int i = 0; i < 256; i++) original_[SectorAt(5, h, s) + size_t(i)] = uint8_t(h * 100 + s * 5 + i);
        WriteAll(image_, original_);
        ASSERT_EQ(SelectTRDFile(0, image_.c_str(), 0), 0);
        OutPortTRDOS(0xFF, kDriveA);
        FakeMs() = 100050; // between index pulses
    }
    void TearDown() override { FdcSetClock(nullptr); }

    void Seek(uint8_t track) {
        OutPortTRDOS(0x7F, track);
        OutPortTRDOS(0x1F, 0x18);
    }
    void Command(uint8_t command, uint8_t sector) {
        OutPortTRDOS(0x5F, sector);
        OutPortTRDOS(0x1F, command);
    }
    Bytes ReadBytes(int n) {
        Bytes b;
        for (int i = 0; i < n; i++) b.push_back(InPortTRDOS(0x7F));
        return b;
    }
    Bytes Sector(int c, int h, int s) {
        return Bytes(original_.begin() + long(SectorAt(c, h, s)), original_.begin() + long(SectorAt(c, h, s)) + 256);
    }

    Scratch scratch_;
    std::string image_;
    Bytes original_;
};

// Head movement: each row starts with the head on `from` and the last
// step direction `outwards`, runs one command and reads the type I status.
struct TypeICase {
    const char *why;
    uint8_t from;
    bool outwards, protect;
    uint8_t command, data;
    uint8_t head, status;
};
const TypeICase kTypeI[] = {
    {"restore goes to track 0 and says so", 7, false, false, 0x08, 0, 0, 0x04},
    {"a seek to 0 sets TRACK 0", 7, false, false, 0x18, 0, 0, 0x04},
    {"a seek elsewhere clears it", 3, false, false, 0x18, 40, 40, 0x00},
    {"step in moves one track in, head loaded", 3, false, false, 0x58, 0, 4, 0x20},
    {"step out moves one track out", 3, false, false, 0x78, 0, 2, 0x20},
    {"step out from 0 wraps to 255", 0, false, false, 0x78, 0, 255, 0x20},
    {"step follows the last direction", 5, true, false, 0x28, 0, 4, 0x20},
    {"step out to 0 sets TRACK 0", 1, false, false, 0x68, 0, 0, 0x24},
    {"a protected disk shows WRITE PROTECT", 2, false, true, 0x08, 0, 0, 0x44},
    {"force interrupt keeps head loaded from a step", 3, false, false, 0xD0, 0, 3, 0x20},
};

TEST_F(Fdc, TypeICommandsMoveTheHeadAndComposeTheStatus) {
    for (const TypeICase &c : kTypeI) {
        SCOPED_TRACE(c.why);
        SetWriteProtect(0, c.protect);
        // The head reaches `from` by a step in the direction the row names.
        SetHeadTrack(0, uint8_t(c.outwards ? c.from + 1 : c.from - 1));
        OutPortTRDOS(0x1F, c.outwards ? 0x78 : 0x58);
        OutPortTRDOS(0x7F, c.data);
        OutPortTRDOS(0x1F, c.command);
        EXPECT_EQ(Drive(0).head_track, c.head);
        EXPECT_EQ(InPortTRDOS(0x3F), c.head);
        EXPECT_EQ(InPortTRDOS(0x1F), c.status);
        EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
    }
}

TEST_F(Fdc, AnEmptyDriveReadsNotReadyWhateverTheStatus) {
    OutPortTRDOS(0x1F, 0x58); // status 0x20 on drive A
    OutPortTRDOS(0xFF, kDriveB);
    EXPECT_EQ(InPortTRDOS(0x1F), 0x80);
    OutPortTRDOS(0xFF, kDriveA);
    EXPECT_EQ(InPortTRDOS(0x1F), 0x20);
}

TEST_F(Fdc, ASectorReadDeliversOneSectorAndThenRepeatsTheLastByte) {
    Seek(5);
    Command(0x80, 16);
    FakeMs() += 30;
    EXPECT_EQ(InPortTRDOS(0x1F), 0x81);
    Bytes got = ReadBytes(512);
    Bytes want = Sector(5, 0, 16);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 256), want);
    EXPECT_EQ(Bytes(got.begin() + 256, got.end()), Bytes(256, want[255])); // the 257th and on: the last value
    EXPECT_EQ(InPortTRDOS(0x5F), 16);
    EXPECT_EQ(InPortTRDOS(0x1F), 0x00);
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
}

TEST_F(Fdc, BitFourOfPortFfClearChoosesTheSideStoredSecond) {
    Seek(5);
    OutPortTRDOS(0xFF, kDriveASide1);
    Command(0x80, 2);
    Bytes want = Sector(5, 1, 2);
    EXPECT_EQ(ReadBytes(1), Bytes{want[0]});
    EXPECT_EQ(InPortTRDOS(0x1F), 0x83); // BUSY and DRQ while bytes wait
    EXPECT_EQ(ReadBytes(255), Bytes(want.begin() + 1, want.end()));
}

TEST_F(Fdc, DrqIsHeldBackThirtyMillisecondsAfterASectorRead) {
    Command(0x80, 1);
    EXPECT_EQ(InPortTRDOS(0xFF), 0x00);
    FakeMs() += 29;
    EXPECT_EQ(InPortTRDOS(0xFF), 0x00);
    FakeMs() += 1;
    EXPECT_EQ(InPortTRDOS(0xFF), 0x40);
}

TEST_F(Fdc, ASeekTakesTwentyMillisecondsATrack) {
    Seek(10);
    Command(0xA0, 1); // a write leaves the seek's completion time in force
    FakeMs() += 199;
    EXPECT_EQ(InPortTRDOS(0xFF), 0x00);
    FakeMs() += 1;
    EXPECT_EQ(InPortTRDOS(0xFF), 0x40);
}

TEST_F(Fdc, AMultiSectorReadDeliversTheTrackInRotationOrder) {
    Seek(5);
    testing::internal::CaptureStdout();
    Command(0x90, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Multisectronaya:read vg_reg_sec=3 !\n");
    Bytes want;
    std::vector<int> order = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2};
    std::vector<int> seen;
    Bytes got;
    for (int s : order) {
        Bytes one = Sector(5, 0, s);
        want.insert(want.end(), one.begin(), one.end());
        got.push_back(InPortTRDOS(0x7F));
        seen.push_back(InPortTRDOS(0x5F)); // as each sector begins
        Bytes rest = ReadBytes(255);
        got.insert(got.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
}

TEST_F(Fdc, ReadAddressOffersTheIdField) {
    Seek(7);
    Command(0xC0, 9);
    EXPECT_EQ(ReadBytes(6), (Bytes{7, 0, 9, 1, 0, 0}));
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
}

TEST_F(Fdc, ASectorWriteLandsInTheFileAtOnceAndNowhereElse) {
    Seek(5);
    Command(0xA0, 7);
    FakeMs() += 200;
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(InPortTRDOS(0xFF), 0x40);
        OutPortTRDOS(0x7F, uint8_t(0xFF - i));
        if (i == 99) { // the file is current after every byte
            Bytes now = ReadAll(image_);
            EXPECT_EQ(now[SectorAt(5, 0, 7) + 99], 0xFF - 99);
            EXPECT_EQ(now[SectorAt(5, 0, 7) + 100], original_[SectorAt(5, 0, 7) + 100]);
        }
    }
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
    EXPECT_EQ(InPortTRDOS(0x1F), 0x00);
    OutPortTRDOS(0x7F, 0x55); // nothing is expected any more
    Bytes want = original_;
    for (int i = 0; i < 256; i++) want[SectorAt(5, 0, 7) + size_t(i)] = uint8_t(0xFF - i);
    EXPECT_EQ(ReadAll(image_), want);
}

TEST_F(Fdc, AProtectedDriveRefusesAWrite) {
    SetWriteProtect(0, 1);
    Command(0xA0, 1);
    EXPECT_EQ(InPortTRDOS(0x1F), 0x60);
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
    for (int i = 0; i < 256; i++) OutPortTRDOS(0x7F, 0xAA);
    EXPECT_EQ(ReadAll(image_), original_);
}

TEST_F(Fdc, ForceInterruptEndsATransfer) {
    Command(0x80, 1);
    uint8_t first = InPortTRDOS(0x7F);
    OutPortTRDOS(0x1F, 0xD0);
    EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
    EXPECT_EQ(InPortTRDOS(0x7F), first);
    Command(0xA0, 1);
    OutPortTRDOS(0x1F, 0xD0);
    OutPortTRDOS(0x7F, 0xEE);
    EXPECT_EQ(ReadAll(image_), original_);
}

// Failures: what the program reads and what standard output says.
struct FailureCase {
    const char *why;
    int drive_state; // 0 image, 1 empty drive, 2 image 1000 bytes long, 3 image removed
    uint8_t command, sector, port_1f;
    const char *message;
};
const FailureCase kFailures[] = {
    {"no disk: NOT READY", 1, 0x80, 1, 0x80, "No disk in drive A\n"},
    {"sector 0: RECORD NOT FOUND", 0, 0x80, 0, 0x91, "((vg_reg_sec==0)||(vg_reg_sec>16))\n"},
    {"sector 17: RECORD NOT FOUND", 0, 0x80, 17, 0x91, "((vg_reg_sec==0)||(vg_reg_sec>16))\n"},
    {"a sector past a short image", 2, 0x80, 5, 0x91, "read(trdFIL, track, 256)!=256\n"},
    {"a track past a short image", 2, 0x90, 1, 0x91, "Multisectronaya:read vg_reg_sec=1 !\nread(trdFIL, track, 256)!=256\n"},
    {"the image vanished", 3, 0x80, 1, 0x90, nullptr},
    {"writing without a disk", 1, 0xA0, 1, 0x80, "net diska\n"},
    {"writing sector 0", 0, 0xA0, 0, 0x91, "((vg_reg_sec==0)||(vg_reg_sec>16))\n"},
    {"writing past a short image", 2, 0xA0, 5, 0x91, ""},
    {"write track is not provided", 0, 0xF0, 1, 0x00, "vg_port1F_outTRD : unknown command 0xf0\n"},
    {"read track is not provided", 0, 0xE4, 1, 0x00, "vg_port1F_outTRD : unknown command 0xe4\n"},
    {"nor is 0xC1", 0, 0xC1, 1, 0x00, "vg_port1F_outTRD : unknown command 0xc1\n"},
};

TEST_F(Fdc, FailuresReachTheProgramAsStatusAndTheUserAsALine) {
    for (const FailureCase &c : kFailures) {
        SCOPED_TRACE(c.why);
        ResetDisk();
        FakeMs() = 100050;
        if (c.drive_state == 2) WriteAll(image_, Bytes(original_.begin(), original_.begin() + 1000));
        else WriteAll(image_, original_);
        if (c.drive_state != 1) {
            ASSERT_EQ(SelectTRDFile(0, image_.c_str(), 0), 0);
        }
        if (c.drive_state == 3) unlink(image_.c_str());
        Bytes before = ReadAll(image_);
        OutPortTRDOS(0xFF, kDriveA);
        OutPortTRDOS(0x1F, 0x08); // a restore leaves status 0x04
        Seek(c.command == 0x90 ? 3 : 0);
        testing::internal::CaptureStdout();
        Command(c.command, c.sector);
        std::string out = testing::internal::GetCapturedStdout();
        if (c.message) EXPECT_EQ(out, c.message);
        else EXPECT_EQ(out, "vg_port1F_outTRD : Can't open file " + image_ + " vg_last_portFF_out=3c !!!\n");
        bool unknown = c.command >= 0xC1;
        uint8_t status = unknown ? 0x04 : c.port_1f; // an unknown command changes nothing
        if (c.drive_state == 1) status = 0x80;
        EXPECT_EQ(InPortTRDOS(0x1F), status);
        EXPECT_EQ(InPortTRDOS(0xFF), 0x80);
        for (int i = 0; i < 256; i++) OutPortTRDOS(0x7F, 0x77);
        EXPECT_EQ(ReadAll(image_), before);
    }
}

TEST_F(Fdc, IndexPulsesFiveTimesASecondWhileTheDiskTurns) {
    OutPortTRDOS(0x1F, 0x08); // restore with the head loaded starts the pulses
    struct {
        int ms;
        uint8_t index;
    } const kAt[] = {{0, 0x02}, {20, 0x02}, {21, 0}, {199, 0}, {400, 0x02}, {820, 0x02}, {821, 0}};
    for (const auto &at : kAt) {
        FakeMs() = 5000 + at.ms;
        EXPECT_EQ(InPortTRDOS(0x1F) & 0x02, at.index) << at.ms;
    }
    Command(0x80, 1); // a sector command stops them
    ReadBytes(256);
    FakeMs() = 6000;
    EXPECT_EQ(InPortTRDOS(0x1F) & 0x02, 0);
}

TEST_F(Fdc, OtherPortsAreReportedAndEveryAccessLightsTheLamp) {
    ClearDiskLamp();
    testing::internal::CaptureStdout();
    EXPECT_EQ(InPortTRDOS(0x9F), 255);
    OutPortTRDOS(0x9F, 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "InPortTRDOS : port=9f\nOutPortTRDOS : port=9f value:12\n");
    EXPECT_TRUE(DiskLampLit());
    ClearDiskLamp();
    EXPECT_FALSE(DiskLampLit());
    InPortTRDOS(0x3F);
    EXPECT_TRUE(DiskLampLit());
}

} // namespace
