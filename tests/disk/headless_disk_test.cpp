// The headless runner's disk options and key names: BASIC typed on the
// Pentagon and the Scorpion calls the stand-in TR-DOS ROM (USR 15628 copies
// sector 1 of drive A to sector 2), which reads and writes the image given
// with --disk; --disk-ro makes the write fail; an SCL is converted.
#include <gtest/gtest.h>

#include "disk_fixtures.h"

using namespace disk_test;

namespace {

// The last line the runner printed.
std::string ResultLine(const RunResult &r) {
    size_t n = r.out.rfind('\n', r.out.size() - 2);
    return r.out.substr(n == std::string::npos ? 0 : n + 1);
}

struct RunCase {
    const char *model;
    bool read_only;
};

class HeadlessDisk : public testing::TestWithParam<RunCase> {};

TEST_P(HeadlessDisk, BasicReachesTheControllerThroughTheRom) {
    const RunCase c = GetParam();
    Scratch scratch;
    std::string image = scratch.Path("a.trd");
    Bytes original = MakeTrd({{"boot", 'B', 1, 0x31}});
    for (int i = 0; i < 256; i++) original[size_t(i)] = uint8_t(i ^ 0x5A); // sector 1, side 0
    WriteAll(image, original);
    // {DELETE} takes back the mistyped digits, {ENTER} runs the line.
    RunResult r = RunHeadless(std::string("--model ") + c.model + " --disk A:" + image +
                              (c.read_only ? " --disk-ro A" : "") +
                              " --frames 1500 --type-at '150:RANDOMIZE USR 15699{DELETE}{DELETE}28{ENTER}'"
                              " --type-at '1100:POKE 30000,77\\n' --peek 0x5B00:4 --peek 30000");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes want = original;
    if (!c.read_only) memcpy(&want[256], &original[0], 256);
    EXPECT_EQ(ReadAll(image), want);
    EXPECT_NE(r.out.find(c.read_only ? "60000280\n" : "00000280\n"), std::string::npos) << r.out;
    EXPECT_EQ(ResultLine(r), "4d\n") << "BASIC did not run on after the ROM: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(Models, HeadlessDisk,
                         testing::Values(RunCase{"pentagon", false}, RunCase{"pentagon", true},
                                         RunCase{"scorpion", false}));

TEST(HeadlessDiskOptions, AnSclIsConvertedAndAMissingImageCreated) {
    Scratch scratch;
    std::string scl = scratch.Path("g.scl"), fresh = scratch.Path("fresh.trd");
    WriteAll(scl, MakeScl({{"g", 'C', 2, 7}}));
    RunResult r = RunHeadless("--model pentagon --disk b:" + scl + " --disk C:" + fresh + " --frames 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, fresh + " - No such file. Creating it.\n");
    Bytes converted = ReadAll(scratch.Path("g.trd"));
    ASSERT_EQ(converted.size(), size_t(kTrdImageSize));
    EXPECT_EQ(converted[2048 + 228], 1);
    EXPECT_EQ(ReadAll(fresh), Bytes(size_t(kTrdImageSize), 0));
}

TEST(HeadlessDiskOptions, BadDiskOptionsAndKeyNamesAreRefused) {
    for (const char *args : {"--disk E:x.trd", "--disk A", "--disk A:", "--disk-ro AB", "--disk-ro 1",
                             "--type-at '5:{UPP}'", "--type-at '5:{UP'"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunHeadless(std::string(args) + " --frames 1").status, 2);
    }
    EXPECT_EQ(RunHeadless("--type-at '5:{UP}{DOWN}{LEFT}{RIGHT}{BREAK}{EDIT}' --frames 1").status, 0);
    // A drive whose image cannot be opened stops the run.
    EXPECT_EQ(RunHeadless("--disk A:/ --frames 1").status, 1);
}

} // namespace
