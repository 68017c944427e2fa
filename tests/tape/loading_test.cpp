// Loading for real on the 48K with OpenSE BASIC: a BASIC program made by
// zmakebas (loader.bas) that loads a machine-code block made by pasmo
// (marker.asm) and runs it, typed LOAD "" and loaded through the trap, then
// through the ROM's own loader from the synthesised signal, then from a WAV
// that tape2wav made of the same tape; a turbo block and a pure-data block
// through our own loader (turbo_loader.asm); and SAVE "x" through the save
// trap.
#include "tape/tape_fixtures.h"

#include "core/memory.h"
#include "core/z80.h"
#include "tape/deck.h"

namespace {

using namespace tapetest;

constexpr uint16_t kLastK = 23560, kFlags = 23611, kProg = 23635, kVars = 23627;
constexpr uint16_t kMarker = 30000, kBasicDone = 30001; // set by marker.asm and line 30

const std::string kSources = MORVELIN_SOURCE_DIR "/tests/tape/";

class Loading : public ::testing::Test {
  protected:
    void SetUp() override { Boot("48"); }
    void Boot(const char *model) {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_EQ(BootModel(model), 0);
        for (int i = 0; i < 200; i++)
            timerfunc();
        ResetTape();
    }
    void TearDown() override { ResetTape(); }

    // The ROM takes a key from LAST K when FLAGS bit 5 says one is there.
    void Type(const std::string &text) {
        for (char ch : text) {
            for (int i = 0; i < 50 && (ReadByte(kFlags) & 0x20); i++)
                timerfunc();
            WriteByte(kLastK, uint8_t(ch));
            WriteByte(kFlags, ReadByte(kFlags) | 0x20);
            for (int i = 0; i < (ch == '\r' ? 50 : 3); i++)
                timerfunc();
        }
    }

    // loader.bas and marker.asm as one TAP: program, then code.
    std::string Game() {
        if (!HaveTool("zmakebas") || !HaveTool("pasmo")) return "";
        int status = 0;
        Shell("cd " + dir.path() + " && zmakebas -a 10 -n loader -o l.tap " + kSources +
                  "loader.bas && pasmo --tap --name marker " + kSources +
                  "marker.asm m.tap && cat l.tap m.tap > game.tap",
              &status);
        return status == 0 ? dir / "game.tap" : "";
    }

    // Frames until BASIC has run line 30; false when it never does.
    bool RunUntilLoaded(int most) {
        for (int f = 0; f < most; f++) {
            timerfunc();
            longest_run = std::max(longest_run, tape_deck.len);
            furthest = std::max(furthest, tape_deck.pos);
            if (ReadByte(kBasicDone) == 7) return true;
        }
        return false;
    }

    ScratchDir dir;
    uint32_t longest_run = 0, furthest = 0;
};

class LoadingOn : public Loading, public ::testing::WithParamInterface<const char *> {
  protected:
    void SetUp() override { Boot(GetParam()); }
};

TEST_P(LoadingOn, TrapsLoadAtOnce) {
    const std::string tap = Game();
    if (tap.empty()) GTEST_SKIP() << "zmakebas or pasmo missing";
    const char *warning;
    ASSERT_EQ(OpenTapeFile(tap.c_str(), &warning), 0);
    SetTapeTraps(1);
    Type("load \"\"\r");
    ASSERT_TRUE(RunUntilLoaded(50));
    EXPECT_EQ(ReadByte(kMarker), 0x5A) << "the code ran";
    // Each next block plays while the ROM prints, and the trap takes it
    // within the pause the last one owed.
    EXPECT_LT(furthest, 44100u) << "no pilot was played";
    std::vector<int> moves;
    for (int line : HeadlessTapeSelections())
        if (moves.empty() || moves.back() != line) moves.push_back(line);
    EXPECT_EQ(moves, (std::vector<int>{1, 2, 3, 4, 1})) << "block by block, then round";
}

INSTANTIATE_TEST_SUITE_P(OpenSE, LoadingOn, ::testing::Values("48", "128"));

TEST_F(Loading, WithoutTrapsTheRomLoadsTheSignal) {
    const std::string tap = Game();
    if (tap.empty()) GTEST_SKIP() << "zmakebas or pasmo missing";
    const char *warning;
    ASSERT_EQ(OpenTapeFile(tap.c_str(), &warning), 0);
    SetTapeTraps(0);
    Type("load \"\"\r");
    ASSERT_TRUE(RunUntilLoaded(4000));
    EXPECT_EQ(ReadByte(kMarker), 0x5A);
    EXPECT_GT(longest_run, 16128u * 28) << "played as a signal";
    bool progress = false;
    for (const auto &l : UiLog())
        progress |= l.rfind("SetLabelText tape_status Playing block - ", 0) == 0;
    EXPECT_TRUE(progress) << "the status showed the progress";
}

TEST_F(Loading, AWavOfTheTapeLoadsThroughTheRom) {
    const std::string tap = Game();
    if (tap.empty() || !HaveTool("tape2wav")) GTEST_SKIP() << "zmakebas, pasmo or tape2wav missing";
    for (const char *rate : {"44100", "22050"}) {
        ResetTape();
        memset(memory_map.ram_4000_bfff + kMarker, 0, 2);
        const std::string wav = dir / (std::string("game") + rate + ".wav");
        int status = 0;
        Shell("tape2wav -r " + std::string(rate) + " '" + tap + "' '" + wav + "'", &status);
        ASSERT_EQ(status, 0);
        const char *warning;
        testing::internal::CaptureStdout();
        ASSERT_EQ(OpenTapeFile(wav.c_str(), &warning), 0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(tape_store.first->kind, 0x15);
        SetTapeTraps(1); // a direct recording is never the trap's
        Type("load \"\"\r");
        ASSERT_TRUE(RunUntilLoaded(4000)) << rate;
        EXPECT_EQ(ReadByte(kMarker), 0x5A) << rate;
        Type("new\r");
        for (int i = 0; i < 100; i++)
            timerfunc();
    }
}

TEST_F(Loading, OurOwnLoaderReadsTurboAndPureData) {
    if (!HaveTool("pasmo")) GTEST_SKIP() << "pasmo missing";
    int status = 0;
    const std::string bin = dir / "loader.bin";
    Shell("pasmo " + kSources + "turbo_loader.asm " + bin, &status);
    ASSERT_EQ(status, 0);
    const Bytes code = ReadFileBytes(bin);
    Bytes turbo, pure;
    for (int i = 0; i < 200; i++)
        turbo.push_back(uint8_t(i * 37 + 11));
    for (int i = 0; i < 150; i++)
        pure.push_back(uint8_t(i * 91 + 3));
    // Timings no ROM reads: a turbo block, and a pure tone, two sync pulses and pure data.
    Tzx t;
    t.Header()
        .Turbo(1500, 400, 500, 600, 1200, 1000, 8, 500, turbo)
        .Tone(1200, 800)
        .Pulses({400, 500})
        .PureData(600, 1200, 8, 0, pure);
    WriteFile(dir / "turbo.tzx", t.b);
    testing::internal::CaptureStdout();
    ASSERT_EQ(ReadTZX((dir / "turbo.tzx").c_str()), 0);
    testing::internal::GetCapturedStdout();

    for (size_t i = 0; i < code.size(); i++)
        WriteByte(uint16_t(0x8000 + i), code[i]);
    pz80.PC = 0x8000;
    tape_playF();
    int f = 0;
    while (f++ < 1000 && ReadByte(0x8F02) != 0x77)
        timerfunc();
    ASSERT_EQ(ReadByte(0x8F02), 0x77) << "the loader finished";
    EXPECT_EQ(ReadByte(0x8F00), 1);
    EXPECT_EQ(ReadByte(0x8F01), 1);
    Bytes got_turbo, got_pure;
    for (size_t i = 0; i < turbo.size(); i++)
        got_turbo.push_back(ReadByte(uint16_t(0x9000 + i)));
    for (size_t i = 0; i < pure.size(); i++)
        got_pure.push_back(ReadByte(uint16_t(0xA000 + i)));
    EXPECT_EQ(got_turbo, turbo);
    EXPECT_EQ(got_pure, pure);
}

TEST_F(Loading, SaveAddsAHeaderAndTheData) {
    for (int traps : {1, 0}) {
        ResetTape();
        SetTapeTraps(traps);
        Type("10 print 1\r");
        Type("save \"x\"\r");
        for (int i = 0; i < 20; i++)
            timerfunc();
        Type("a"); // "press a key"
        for (int i = 0; i < 200; i++)
            timerfunc();
        auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), 2u) << "traps " << traps;
        const uint16_t prog = uint16_t(ReadByte(kProg) | ReadByte(kProg + 1) << 8);
        const uint16_t vars = uint16_t(ReadByte(kVars) | ReadByte(kVars + 1) << 8);
        Bytes program;
        for (uint16_t a = prog; a < vars; a++)
            program.push_back(ReadByte(a));
        const Bytes header = DataOf(blocks[0]);
        ASSERT_EQ(header.size(), 19u);
        EXPECT_EQ(header[0], 0x00);
        EXPECT_EQ(header[1], 0x00) << "a program";
        EXPECT_EQ(std::string(header.begin() + 2, header.begin() + 12), "x         ");
        EXPECT_EQ(header[12] | header[13] << 8, int(program.size()));
        EXPECT_EQ(DataOf(blocks[1]), RomBytes(0xFF, program));
        for (TapeBlock *p : blocks)
            EXPECT_EQ(TapeParams<RomBlockParams>(p).pause, 1000);
        EXPECT_EQ(HeadlessTapeList().size(), 2u);
        Type("new\r");
    }
}

} // namespace
