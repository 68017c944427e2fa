// MIC capture and Direct MIC on the 48K with OpenSE BASIC: a save routine
// of our own (mic_save.asm, assembled by pasmo) toggles the MIC bit with ROM
// timings, or with faster turbo timings, and saves a header and a data
// block. A frame after the MIC falls silent, the tape holds the decoded ROM
// blocks; with Direct MIC on, the whole save is one direct-recording block
// that the ROM's own loader reads back (traps off). Also the per-frame
// check on its own: a recording without change is dropped, a full buffer
// is decoded at once, and the Direct MIC roll-over.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

#include <vector>

#include "core/memory.h"
#include "core/z80.h"
#include "tape/capture.h"

namespace {

using namespace tapetest;

constexpr uint16_t kDone = 0x8F00, kData = 0x9000, kDataLength = 300;
constexpr uint16_t kLastK = 23560, kFlags = 23611;

struct Timings {
    const char *name;
    int pilot, sync1, sync2, zero, one;
};
const Timings kRom{"rom", 2168, 667, 735, 855, 1710};
// Shorter bits than the ROM's: a zero comes out as a sync period, which
// inside data is a 0 bit, and a one near the short end of the one range.
const Timings kTurbo{"turbo", 2168, 600, 600, 600, 1450};

uint8_t DataByte(int i) { return uint8_t(i * 7 + 3); }

class MicCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(BootModel("48"), 0);
        for (int i = 0; i < 150; i++)
            timerfunc();
        ResetTape();
        ResetMicCapture();
        ResetDecoder();
    }
    void TearDown() override {
        ResetMicCapture();
        ResetTape();
    }

    // Assembles the routine with the timings and starts it; false without pasmo.
    bool StartSave(const Timings &t) {
        if (!HaveTool("pasmo")) return false;
        const std::string src = dir / "save.asm", bin = dir / "save.bin";
        FILE *f = fopen(src.c_str(), "w");
        fprintf(f, "PILOT_T equ %d\nSYNC1_T equ %d\nSYNC2_T equ %d\nZERO_T equ %d\nONE_T equ %d\n", t.pilot,
                t.sync1, t.sync2, t.zero, t.one);
        fprintf(f, "DATA_LENGTH equ %d\n", kDataLength);
        fclose(f);
        int status = 0;
        Shell(std::string("cat " MORVELIN_SOURCE_DIR "/tests/tape/mic_save.asm >> ") + src + " && pasmo " +
                  src + " " + bin,
              &status);
        if (status != 0) return false;
        const Bytes code = ReadFileBytes(bin);
        for (size_t i = 0; i < code.size(); i++)
            WriteByte(uint16_t(0x8000 + i), code[i]);
        for (int i = 0; i < kDataLength; i++)
            WriteByte(uint16_t(kData + i), DataByte(i));
        pz80.PC = 0x8000;
        return true;
    }

    // Frames until the routine is done, then `after` more; the frame it finished in.
    int RunSave(int after) {
        int f = 0;
        while (ReadByte(kDone) != 1 && f < 1500) {
            timerfunc();
            f++;
        }
        for (int i = 0; i < after; i++)
            timerfunc();
        return f;
    }

    Bytes Payload() {
        Bytes b;
        for (int i = 0; i < kDataLength; i++)
            b.push_back(DataByte(i));
        return b;
    }

    ScratchDir dir;
};

class MicCaptureTimings : public MicCapture, public ::testing::WithParamInterface<Timings> {};

TEST_P(MicCaptureTimings, TheSilentMicIsDecodedIntoRomBlocks) {
    if (!StartSave(GetParam())) GTEST_SKIP() << "pasmo missing";
    ASSERT_LT(RunSave(0), 1500) << "the routine never finished";
    // The data's recording ends a frame after the MIC is still; the routine
    // keeps it still for about 20 frames before it finishes.
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    const Bytes header = HeaderBytes(3, "micsave", kDataLength, kData, 32768);
    EXPECT_EQ(DataOf(blocks[0]), header);
    EXPECT_EQ(DataOf(blocks[1]), RomBytes(0xFF, Payload()));
    for (TapeBlock *b : blocks) {
        EXPECT_EQ(b->kind, 0x10);
        EXPECT_EQ(ParamsOf(b), (Bytes{0xE8, 0x03, uint8_t(b->length), uint8_t(b->length >> 8)}));
        EXPECT_GT(b->list_position, 0);
    }
    ASSERT_EQ(HeadlessTapeList().size(), 2u);
    // The summary with an empty verdict (a good checksum), then the pause.
    EXPECT_EQ(HeadlessTapeList()[0].substr(0, 56),
              "ROM block          19 micsave    C 36864   300  Pa=1000 ");
    EXPECT_EQ(HeadlessTapeList()[1].substr(0, 56),
              "ROM block         302 ..................   300  Pa=1000 ");
}

INSTANTIATE_TEST_SUITE_P(Routines, MicCaptureTimings, ::testing::Values(kRom, kTurbo),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MicCapture, ADirectMicRecordingLoadsThroughTheRom) {
    if (!StartSave(kRom)) GTEST_SKIP() << "pasmo missing";
    tape_DirectMIC(1);
    RunSave(0);
    tape_DirectMIC(0);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u) << "Direct MIC keeps the whole save as one block, nothing decoded";
    EXPECT_EQ(blocks[0]->kind, 0x15);
    const DirectRecParams p = TapeParams<DirectRecParams>(blocks[0]);
    EXPECT_EQ(p.tstates_per_sample, 79);
    EXPECT_EQ(p.pause, 0);
    EXPECT_EQ(Get24(p.data_length), uint32_t(blocks[0]->length));
    EXPECT_GT(blocks[0]->length, 40000) << "some 9 s of save at one bit a tick";

    // Back to BASIC with the data cleared; the ROM loads it from the signal.
    ASSERT_EQ(BootModel("48"), 0);
    for (int i = 0; i < 150; i++)
        timerfunc();
    for (int i = 0; i < kDataLength; i++)
        WriteByte(uint16_t(kData + i), 0);
    SetTapeTraps(0);
    tape_SetActiveAndPause(tape_store.first);
    for (char ch : std::string("load \"\" code\r")) {
        for (int i = 0; i < 50 && (ReadByte(kFlags) & 0x20); i++)
            timerfunc();
        WriteByte(kLastK, uint8_t(ch));
        WriteByte(kFlags, ReadByte(kFlags) | 0x20);
        for (int i = 0; i < 3; i++)
            timerfunc();
    }
    bool loaded = false;
    for (int f = 0; f < 800 && !loaded; f++) {
        timerfunc();
        loaded = ReadByte(kData + kDataLength - 1) == DataByte(kDataLength - 1);
    }
    for (int i = 0; i < 50; i++)
        timerfunc();
    Bytes got;
    for (int i = 0; i < kDataLength; i++)
        got.push_back(ReadByte(uint16_t(kData + i)));
    EXPECT_EQ(got, Payload());
}

// The recording follows the T-states of the level's changes whatever the
// processor runs: a loop that flips the MIC bit every 2,788 T-states
// (17 samples of 164) records 17 samples a level, frame after frame,
// however the frame's runs and the OUTs fall.
TEST_F(MicCapture, TheRecordingFollowsTheTStatesOfTheMicChanges) {
    const uint8_t code[] = {
        0xF3,       //       di
        0xAF,       //       xor a
        0xEE, 0x08, // loop: xor 8          7
        0xD3, 0xFE, //       out (0FEh),a  11
        0x06, 212,  //       ld b,212       7
        0x10, 0xFE, // d:    djnz d         13 x 211 + 8
        0x18, 0xF6, //       jr loop       12
    };
    for (size_t i = 0; i < sizeof code; i++)
        WriteByte(uint16_t(0x8000 + i), code[i]);
    pz80.PC = 0x8000;
    for (int f = 0; f < 5; f++)
        timerfunc();
    const uint8_t *r = MicRecording();
    std::vector<int> runs{1};
    for (uint32_t i = 1; i < MicRecordedBytes(); i++) {
        if (r[i] == r[i - 1])
            runs.back()++;
        else
            runs.push_back(1);
    }
    ASSERT_GT(runs.size(), 80u) << "five frames of changes, one kept recording";
    // The first stretch began before the loop, the last is still going on.
    for (size_t i = 1; i + 1 < runs.size(); i++)
        EXPECT_EQ(runs[i], 17) << "level " << i;
}

// The frame check on recordings made by hand, 82 T-states (a tick) at a time.
TEST_F(MicCapture, AStillRecordingIsDroppedEachFrame) {
    for (int i = 0; i < 1000; i++)
        MicCaptureRecord(5, 82);
    EXPECT_EQ(MicRecordedBytes(), 500u) << "every second tick records";
    ScanMicCapture();
    EXPECT_EQ(MicRecordedBytes(), 0u);
    EXPECT_EQ(tape_store.first, nullptr);

    // A change keeps the recording; a change right at the border of the
    // scanned stretch counts as activity too.
    MicCaptureRecord(5, 82), MicCaptureRecord(5, 82), MicCaptureRecord(250, 82), MicCaptureRecord(250, 82);
    ScanMicCapture();
    EXPECT_EQ(MicScannedUpTo(), 2u);
    for (int i = 0; i < 2; i++)
        MicCaptureRecord(5, 82);
    ScanMicCapture();
    EXPECT_EQ(MicScannedUpTo(), 3u) << "250 then 5 at the border is a change";
    for (int i = 0; i < 20; i++)
        MicCaptureRecord(5, 82);
    ScanMicCapture();
    EXPECT_EQ(MicRecordedBytes(), 0u) << "a frame without change ends the recording";
    EXPECT_EQ(MicScannedUpTo(), 0u);
}

TEST_F(MicCapture, AFullRecordingIsDecodedAtOnce) {
    // A ROM-like tone and bytes, as levels: 26 samples a pilot period, then
    // data periods; the buffer fills in the middle of the next pilot.
    uint32_t ticks = 0;
    auto level = [&](uint8_t v, int n) {
        for (int i = 0; i < 2 * n; i++, ticks++)
            MicCaptureRecord(v, 82);
    };
    auto period = [&](int samples) {
        level(250, samples / 2);
        level(5, samples - samples / 2);
    };
    for (int i = 0; i < 100; i++)
        period(26);
    period(8);
    for (uint8_t byte : RomBytes(0xFF, {1, 2, 3}))
        for (int k = 7; k >= 0; k--)
            period(byte >> k & 1 ? 20 : 12);
    const uint32_t so_far = MicRecordedBytes();
    while (MicRecordedBytes() >= so_far)
        period(26);
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u) << "decoded when the buffer was full";
    EXPECT_EQ(DataOf(blocks[0]), RomBytes(0xFF, {1, 2, 3}));
    EXPECT_LT(MicRecordedBytes(), 100u) << "recording starts again at 0";
    EXPECT_EQ(MicScannedUpTo(), 0u);
}

TEST_F(MicCapture, DirectMicBlocks) {
    // On and off without a tick: 1 byte with 1 used bit.
    tape_DirectMIC(1);
    EXPECT_EQ(DirectMicOn(), 1);
    tape_DirectMIC(0);
    // Ten ticks: two bytes, three used bits; the extra sample repeats the last level.
    tape_DirectMIC(1);
    for (int i = 0; i < 10; i++)
        MicCaptureTick(i < 6 ? 250 : 5);
    EXPECT_EQ(MicRecordedBytes(), 0u) << "nothing goes to the MIC capture meanwhile";
    tape_DirectMIC(0);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    struct Expect {
        int32_t length;
        uint8_t used;
        Bytes data;
    } expect[] = {{1, 1, {0x00}}, {2, 3, {0xFC, 0x00}}};
    for (int i = 0; i < 2; i++) {
        const DirectRecParams p = TapeParams<DirectRecParams>(blocks[size_t(i)]);
        EXPECT_EQ(blocks[size_t(i)]->length, expect[i].length);
        EXPECT_EQ(p.used, expect[i].used);
        EXPECT_EQ(Get24(p.data_length), uint32_t(expect[i].length));
        EXPECT_EQ(p.tstates_per_sample, 79);
        EXPECT_EQ(DataOf(blocks[size_t(i)]), expect[i].data);
    }
    EXPECT_EQ(HeadlessTapeList()[1].substr(0, 40), "Direct rec          2 T_states_per_sampl");

    // The 72,000,000th bit: a whole buffer of 9,000,000 bytes and 8 used bits,
    // and recording goes on at bit 0.
    FreeTape();
    tape_DirectMIC(1);
    for (uint32_t i = 0; i < DIRECT_MIC_BITS + 3; i++)
        MicCaptureTick(250);
    EXPECT_EQ(DirectMicBits(), 3u);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->length, int32_t(DIRECT_MIC_BYTES));
    const DirectRecParams p = TapeParams<DirectRecParams>(blocks[0]);
    EXPECT_EQ(p.used, 8);
    EXPECT_EQ(Get24(p.data_length), DIRECT_MIC_BYTES);
    EXPECT_EQ(blocks[0]->data[DIRECT_MIC_BYTES - 1], 0xFF);
    tape_DirectMIC(0);
}

} // namespace
