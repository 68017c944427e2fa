// A second opinion on the formats from Debian's fuse-emulator-utils: tzxlist
// lists our TZX fixtures with the same blocks and fields our reader stores,
// and tapeconv turns our TAP fixtures into TZX files that read back into
// the same blocks as the TAP itself.
#include "tape/tape_fixtures.h"

#include <cstdarg>
#include <sstream>

namespace {

using namespace tapetest;

class FuseTools : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTape();
        ASSERT_FALSE(dir.path().empty());
    }
    void TearDown() override { ResetTape(); }
    ScratchDir dir;
};

struct Listed {
    unsigned kind;
    std::vector<std::string> lines; // trimmed
};

// tzxlist's blocks: the type and the lines under "--= Block #n =--".
std::vector<Listed> TzxList(const std::string &path) {
    std::vector<Listed> blocks;
    std::istringstream in(Shell("tzxlist '" + path + "'"));
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find_first_not_of(' ');
        if (a == std::string::npos) continue;
        line = line.substr(a);
        if (line.rfind("--= Block #", 0) == 0) {
            blocks.push_back({});
            continue;
        }
        if (blocks.empty()) continue;
        unsigned kind;
        if (sscanf(line.c_str(), "Block type 0x%x", &kind) == 1)
            blocks.back().kind = kind;
        else
            blocks.back().lines.push_back(line);
    }
    return blocks;
}

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The lines tzxlist must show for a block as our reader stored it.
std::vector<std::string> ExpectedLines(const TapeBlock *blk) {
    std::vector<std::string> v;
    const std::string data(reinterpret_cast<const char *>(blk->data), size_t(blk->length));
    switch (blk->kind) {
    case 0x10: {
        auto p = TapeParams<RomBlockParams>(blk);
        v = {Format("Block length: %d bytes", p.length), Format("Pause length: %d ms", p.pause)};
        break;
    }
    case 0x11: {
        auto p = TapeParams<TurboBlockParams>(blk);
        v = {Format("%d pilot pulses of %d tstates", p.pilot_count, p.pilot),
             Format("Sync pulses of %d and %d tstates", p.sync1, p.sync2),
             Format("Data bits are %d (reset) and %d (set) tstates", p.zero, p.one),
             Format("Data length: %u bytes (%d bits in last byte used)", Get24(p.data_length), p.used),
             Format("Pause length: %d ms", p.pause)};
        break;
    }
    case 0x12: {
        auto p = TapeParams<PureToneParams>(blk);
        v = {Format("%d pulses of %d tstates", p.count, p.pulse)};
        break;
    }
    case 0x13:
        for (int i = 0; i < blk->length / 2; i++)
            v.push_back(
                Format("Pulse %3d: length %d tstates", i, blk->data[2 * i] | blk->data[2 * i + 1] << 8));
        break;
    case 0x14: {
        auto p = TapeParams<PureDataParams>(blk);
        v = {Format("Data bits are %d (reset) and %d (set) tstates", p.zero, p.one),
             Format("Data length: %u bytes (%d bits in last byte used)", Get24(p.data_length), p.used),
             Format("Pause length: %d ms", p.pause)};
        break;
    }
    case 0x15: {
        auto p = TapeParams<DirectRecParams>(blk);
        v = {Format("Length: %u bytes", Get24(p.data_length)), Format("Bits in last byte: %d", p.used),
             Format("Each bit is %d tstates", p.tstates_per_sample), Format("Pause length: %d ms", p.pause)};
        break;
    }
    case 0x20: v = {Format("Length: %d ms", TapeParam16(blk))}; break;
    case 0x21: v = {"Name: " + data}; break;
    case 0x23: v = {Format("Offset: %d", int16_t(TapeParam16(blk)))}; break;
    case 0x24: v = {Format("Count: %d", TapeParam16(blk))}; break;
    case 0x30: v = {"Comment: " + data}; break;
    case 0x32: {
        // Each entry's text ends one of the lines.
        int pos = 1;
        for (int i = 0; i < blk->data[0]; i++) {
            int n = blk->data[pos + 1];
            v.push_back(": " + data.substr(size_t(pos + 2), size_t(n)));
            pos += 2 + n;
        }
        break;
    }
    case 0x35: {
        const char *id = static_cast<const char *>(blk->params);
        v = {"Description: " + std::string(id, 16), Format("Length: %d bytes", blk->length)};
        break;
    }
    }
    return v;
}

bool HasLine(const std::vector<std::string> &lines, const std::string &want) {
    for (const auto &l : lines) {
        if (l == want) return true;
        if (want.rfind(": ", 0) == 0 && l.size() >= want.size() &&
            l.compare(l.size() - want.size(), want.size(), want) == 0)
            return true;
    }
    return false;
}

TEST_F(FuseTools, TzxlistSeesTheBlocksWeRead) {
    if (!HaveTool("tzxlist")) GTEST_SKIP() << "tzxlist missing";
    const Bytes rom = RomBytes(0xFF, {1, 2, 3});
    struct Fixture {
        const char *name;
        Bytes file;
    } fixtures[] = {
        {"kinds.tzx", Tzx()
                          .Header()
                          .Rom(1500, HeaderBytes(3, "code", 3, 32768, 0))
                          .Rom(1000, rom)
                          .Turbo(2000, 600, 700, 800, 1600, 3000, 6, 500, {0xAA, 0x55})
                          .Tone(2168, 100)
                          .Pulses({667, 735, 1000})
                          .PureData(855, 1710, 8, 0, {0x42, 0x43})
                          .Direct(79, 20, 4, {1, 2, 3})
                          .Direct(158, 0, 8, {0xF0})
                          .Pause(1500)
                          .Jump(-2)
                          .Loop(3)
                          .LoopEnd()
                          .Text("Hello tape")
                          .Archive({{0x00, "Game"}, {0x02, "Someone"}, {0xFF, "abc"}})
                          .Hardware({0, 1, 1, 1, 5, 3, 3, 0, 0})
                          .Custom("CustomIdent12345", {'x', 'y', 'z'})
                          .b},
        {"group.tzx",
         Tzx().Header(1, 20).Group("Side A").Rom(0, rom).Tone(1000, 4).GroupEnd().Rom(100, rom).b},
        {"header.tzx", Tzx().Header(1, 13).b},
    };
    for (const Fixture &f : fixtures) {
        ResetTape();
        const std::string path = dir / f.name;
        WriteFile(path, f.file);
        testing::internal::CaptureStdout();
        ASSERT_EQ(ReadTZX(path.c_str()), 0) << f.name;
        testing::internal::GetCapturedStdout();
        std::vector<const TapeBlock *> ours;
        for (TapeBlock *p : Blocks())
            if (p->kind != 0x5A) ours.push_back(p); // tzxlist shows the header and glue blocks as no block
        const auto listed = TzxList(path);
        ASSERT_EQ(listed.size(), ours.size()) << f.name;
        for (size_t i = 0; i < ours.size(); i++) {
            EXPECT_EQ(listed[i].kind, ours[i]->kind) << f.name << " block " << i;
            for (const std::string &want : ExpectedLines(ours[i]))
                EXPECT_TRUE(HasLine(listed[i].lines, want)) << f.name << " block " << i << ": " << want;
        }
        // The hardware block: one line an entry after its duration.
        for (size_t i = 0; i < ours.size(); i++) {
            if (ours[i]->kind == 0x33) {
                EXPECT_EQ(listed[i].lines.size(), size_t(1 + ours[i]->length / 3));
            }
        }
    }
}

TEST_F(FuseTools, TapeconvTzxReadsBackAsTheTap) {
    if (!HaveTool("tapeconv") || !HaveTool("zmakebas") || !HaveTool("pasmo")) GTEST_SKIP() << "tools missing";
    ASSERT_EQ(MakeBasicAndCodeTap(dir.path(), "10 PRINT \"HELLO\"\n20 BORDER 2: GO TO 10\n", "prog",
                                  " org 40000\n ld hl,16384\n ld (hl),255\n ret\n defs 300,0x55\n", "both.tap"),
              0);
    int status = 0;
    for (const char *name : {"p.tap", "m.tap", "both.tap"}) {
        const std::string tap = dir / name, tzx = tap + ".tzx";
        Shell("tapeconv '" + tap + "' '" + tzx + "'", &status);
        ASSERT_EQ(status, 0) << name;
        ResetTape();
        ASSERT_EQ(ReadTAP(tap.c_str()), 0);
        std::vector<std::pair<Bytes, Bytes>> from_tap; // data, params
        for (TapeBlock *p : Blocks())
            from_tap.push_back({DataOf(p), ParamsOf(p)});
        ResetTape();
        testing::internal::CaptureStdout();
        ASSERT_EQ(ReadTZX(tzx.c_str()), 0);
        testing::internal::GetCapturedStdout();
        std::vector<std::pair<Bytes, Bytes>> from_tzx;
        for (TapeBlock *p : Blocks()) {
            if (IsSkippedTapeBlock(p)) continue;
            EXPECT_EQ(p->kind, 0x10) << name;
            from_tzx.push_back({DataOf(p), ParamsOf(p)});
        }
        EXPECT_EQ(from_tzx, from_tap) << name;
    }
}

} // namespace
