// Tapes as real ones are laid out, loaded for real through OpenSE BASIC on
// the 48K and the 128K, with the traps on and off, and as the WAV that
// tape2wav makes of the same file: every one must print what its program
// prints. Two programs, each a BASIC loader (zmakebas, prints.bas) and a
// machine-code block (pasmo): marker.asm, which the ROM loads, and
// own_loader.asm, which then reads the next two standard blocks from the
// EAR bit by itself, as the games of the 1980s did. Their blocks are
// re-encoded into the TZX kinds (tzx_recode.h) in the layouts below.
#include "tape/tzx_recode.h"

#include <functional>

#include "core/memory.h"

namespace {

using namespace tapetest;

constexpr uint16_t kLastK = 23560, kFlags = 23611, kChars = 23606;
constexpr uint16_t kMarker = 30000, kBasicDone = 30001; // set by the code and by line 40
const std::string kSources = MORVELIN_SOURCE_DIR "/tests/tape/";

// The bytes of the two blocks own_loader.asm reads, and where it puts them.
Bytes OwnBlock(unsigned n, unsigned seed) {
    Bytes b;
    uint32_t x = seed;
    for (unsigned i = 0; i < n; i++) {
        x = x * 1103515245 + 12345;
        b.push_back(i % 37 < 9 ? 0xFF : uint8_t(x >> 16)); // runs of 1 bits among the rest
    }
    return b;
}
const Bytes kBlockA = OwnBlock(256, 1), kBlockB = OwnBlock(128, 2);

// The data block pasmo makes of `bytes` (its header dropped).
Bytes PasmoDataBlock(const std::string &dir, const std::string &name, const Bytes &bytes) {
    std::string src = " org 36864\n";
    for (uint8_t v : bytes)
        src += " defb " + std::to_string(v) + "\n";
    FILE *f = fopen((dir + "/" + name + ".asm").c_str(), "w");
    if (!f) return {};
    fputs(src.c_str(), f);
    fclose(f);
    int status = 0;
    Shell("cd " + dir + " && pasmo --tap " + name + ".asm " + name + ".tap", &status);
    auto blocks = TapBlocks(ReadFileBytes(dir + "/" + name + ".tap"));
    return status == 0 && blocks.size() == 2 ? blocks[1] : Bytes{};
}

// The program's blocks, in the order a TAP would hold them.
std::vector<Bytes> ProgramBlocks(const std::string &dir, bool own_loader) {
    int status = 0;
    const std::string code = own_loader ? "own_loader" : "marker";
    Shell("cd " + dir + " && zmakebas -a 10 -n loader -o b.tap " + kSources +
              "prints.bas && pasmo --tap --name " + code + " " + kSources + code + ".asm c.tap",
          &status);
    if (status != 0) return {};
    auto blocks = TapBlocks(ReadFileBytes(dir + "/b.tap") + ReadFileBytes(dir + "/c.tap"));
    if (blocks.size() != 4) return {};
    if (own_loader) {
        blocks.push_back(PasmoDataBlock(dir, "a", kBlockA));
        blocks.push_back(PasmoDataBlock(dir, "b", kBlockB));
        if (blocks[4].empty() || blocks[5].empty()) return {};
    }
    return blocks;
}

bool IsHeader(const Bytes &block) { return !block.empty() && block[0] == 0x00; }

// A stray data block that looks like a CODE header: only the flag byte
// tells the ROM it is none.
Bytes StrayBlock() {
    Bytes header = HeaderBytes(3, "stray", 6912, 16384, 0);
    header[0] = 0xFF;
    header.back() ^= 0xFF;
    return header;
}

struct Layout {
    const char *name;
    const char *why;
    // The TZX of the program's blocks; none for the TAP itself.
    std::function<Tzx(const std::vector<Bytes> &)> tzx;
};

const Layout kLayouts[] = {
    {"tap", "the TAP file itself", nullptr},
    {"all_0x15", "every block a direct recording, ending high and low in turn",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (size_t i = 0; i < blocks.size(); i++)
             AsDirect(t, blocks[i], 1000, i % 2 == 0);
         return t;
     }},
    {"turbo_group", "the BASIC's header and data as turbo blocks in one group",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header().Group("basic");
         AsTurbo(t, blocks[0], 1000);
         AsTurbo(t, blocks[1], 1000).GroupEnd();
         for (size_t i = 2; i < blocks.size(); i++)
             t.Rom(1000, blocks[i]);
         return t;
     }},
    {"turbo_data", "standard headers, each data block a turbo block",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (const Bytes &b : blocks)
             IsHeader(b) ? t.Rom(1000, b) : AsTurbo(t, b, 1000);
         return t;
     }},
    {"split_data", "each data block a pure tone of an odd count, its sync pulses and pure data",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (const Bytes &b : blocks)
             IsHeader(b) ? t.Rom(1000, b) : AsToneAndData(t, b, 1000);
         return t;
     }},
    {"split_headers", "each header a pure tone of an odd count, its sync pulses and pure data",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (const Bytes &b : blocks)
             IsHeader(b) ? AsToneAndData(t, b, 1000) : t.Rom(1000, b);
         return t;
     }},
    {"recorded_headers", "each header a direct recording with its pause, each data block standard",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (size_t i = 0; i < blocks.size(); i++)
             IsHeader(blocks[i]) ? AsDirect(t, blocks[i], 1000, i % 4 == 0) : t.Rom(1000, blocks[i]);
         return t;
     }},
    {"turbo_then_pause",
     "in a group each: one more pilot pulse, so that the turbo block after it ends "
     "low, with no pause of its own, then a pause block",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header();
         for (const Bytes &b : blocks) {
             t.Group("block").Pulses({kPilotT});
             AsTurbo(t, b, 0).Pause(1000).GroupEnd();
         }
         return t;
     }},
    {"strays", "descriptions, and a data block that looks like a CODE header before each header",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header().Text("side A").Archive({{0x00, "Structures"}});
         for (const Bytes &b : blocks) {
             if (IsHeader(b)) t.Rom(1000, StrayBlock());
             t.Rom(1000, b);
         }
         return t;
     }},
    {"zoo", "loops, groups, pulses, pure data, turbo, recordings and pauses together",
     [](const std::vector<Bytes> &blocks) {
         Tzx t;
         t.Header().Text("zoo");
         AsLoopedPilot(t, blocks[0], 0).Pause(1000);
         t.Group("data");
         AsTurbo(t, blocks[1], 0).Pause(800).GroupEnd();
         AsDirect(t, blocks[2], 1000, true);
         AsToneAndData(t, blocks[3], 0).Pause(300).Pause(700);
         if (blocks.size() > 4) {
             AsDirect(t, blocks[4], 0, false);
             t.Pause(1000);
             AsLoopedPilot(t, blocks[5], 1000);
         }
         return t;
     }},
};

enum class Mode { TrapsOn48, TrapsOff48, TrapsOn128, TrapsOff128, Wav48 };
struct ModeInfo {
    Mode mode;
    const char *name;
    const char *model;
    int traps;
    bool wav;
} const kModes[] = {
    {Mode::TrapsOn48, "48_traps", "48", 1, false},
    {Mode::TrapsOff48, "48_no_traps", "48", 0, false},
    {Mode::TrapsOn128, "128_traps", "128", 1, false},
    {Mode::TrapsOff128, "128_no_traps", "128", 0, false},
    {Mode::Wav48, "48_tape2wav_no_traps", "48", 0, true},
};

struct Case {
    const Layout *layout;
    bool own_loader;
    const ModeInfo *mode;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.layout->name << (c.own_loader ? " own " : " rom ") << c.mode->name;
}

std::vector<Case> AllCases() {
    std::vector<Case> v;
    for (const Layout &l : kLayouts)
        for (bool own : {false, true})
            for (const ModeInfo &m : kModes)
                v.push_back({&l, own, &m});
    return v;
}

class Structures : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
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

    // Row r of the screen as text, read against the ROM's character set.
    std::string Row(int r) {
        const uint16_t font = uint16_t(ReadByte(kChars) | ReadByte(kChars + 1) << 8) + 256;
        std::string s;
        for (int c = 0; c < 32; c++) {
            const uint16_t cell = uint16_t(0x4000 | (r & 0x18) << 8 | (r & 7) << 5 | c);
            char found = '?';
            for (int ch = 32; ch < 128 && found == '?'; ch++) {
                bool same = true;
                for (int k = 0; k < 8 && same; k++)
                    same =
                        ReadByte(uint16_t(cell + (k << 8))) == ReadByte(uint16_t(font + (ch - 32) * 8 + k));
                if (same) found = char(ch);
            }
            s += found;
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    std::string Screen() {
        std::string s;
        for (int r = 0; r < 24; r++)
            s += Row(r) + "\n";
        return s;
    }
    // A report of the ROM's ("R Tape loading error, 10:1") on the lower screen.
    bool Reported() {
        for (int r = 22; r < 24; r++) {
            const std::string row = Row(r);
            if (row.size() > 3 && row[1] == ' ' && row.find(':') != std::string::npos) return true;
        }
        return false;
    }

    ScratchDir dir;
};

TEST_P(Structures, LoadsAndRuns) {
    const Case &c = GetParam();
    if (!HaveTool("zmakebas") || !HaveTool("pasmo")) GTEST_SKIP() << "zmakebas or pasmo missing";
    if (c.mode->wav && !HaveTool("tape2wav")) GTEST_SKIP() << "tape2wav missing";
    const auto blocks = ProgramBlocks(dir.path(), c.own_loader);
    ASSERT_FALSE(blocks.empty());
    std::string path;
    if (!c.layout->tzx) {
        path = dir / "p.tap";
        Bytes tap;
        for (const Bytes &b : blocks) {
            Add16(tap, unsigned(b.size()));
            tap = tap + b;
        }
        WriteFile(path, tap);
    } else {
        path = dir / "p.tzx";
        WriteFile(path, c.layout->tzx(blocks).b);
    }
    if (c.mode->wav) {
        int status = 0;
        const std::string wav = dir / "p.wav";
        Shell("tape2wav -r 44100 '" + path + "' '" + wav + "'", &status);
        ASSERT_EQ(status, 0);
        path = wav;
    }

    ASSERT_EQ(BootModel(c.mode->model), 0);
    for (int i = 0; i < 200; i++)
        timerfunc();
    ResetTape();
    SetTapeTraps(c.mode->traps);
    const char *warning = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(OpenTapeFile(path.c_str(), &warning), 0);
    testing::internal::GetCapturedStdout();
    Type("load \"\"\r");
    int frames = 0;
    for (; frames < 8000 && ReadByte(kBasicDone) != 7; frames++) {
        timerfunc();
        if (frames % 50 == 0 && Reported()) break;
    }
    const std::string screen = Screen();
    EXPECT_EQ(ReadByte(kBasicDone), 7) << c.layout->why << "\n" << screen;
    EXPECT_EQ(ReadByte(kMarker), 0x5A) << c.layout->why << "\n" << screen;
    EXPECT_NE(screen.find("\nOK 90\n"), std::string::npos) << c.layout->why << "\n" << screen;
    if (c.own_loader) {
        for (size_t i = 0; i < kBlockA.size(); i++)
            ASSERT_EQ(ReadByte(uint16_t(0x9001 + i)), kBlockA[i]) << i;
        for (size_t i = 0; i < kBlockB.size(); i++)
            ASSERT_EQ(ReadByte(uint16_t(0xA001 + i)), kBlockB[i]) << i;
    }
    if (c.mode->traps && !c.mode->wav && !c.own_loader && std::string(c.layout->name) == "tap") {
        EXPECT_LT(frames, 100) << "the traps load a TAP at once";
    }
}

std::string CaseName(const testing::TestParamInfo<Case> &info) {
    const Case &c = info.param;
    return std::string(c.layout->name) + (c.own_loader ? "_own_loader_" : "_rom_loader_") + c.mode->name;
}

INSTANTIATE_TEST_SUITE_P(Tapes, Structures, ::testing::ValuesIn(AllCases()), CaseName);

} // namespace
