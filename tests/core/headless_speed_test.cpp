// The headless runner's speed options: the processor clock measured by a
// counting program, and fast loading of a BASIC tape through the ROM's own
// loader (traps off).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Headless(const std::string &args) {
    std::string cmd = std::string(MORVELIN_BUILD_DIR) + "/morvelin-headless " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
    return out;
}

class HeadlessSpeed : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/morvelin-hspeed-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { system(("rm -rf '" + dir + "'").c_str()); }
    int Shell(const std::string &cmd) { return system(("cd '" + dir + "' && " + cmd).c_str()); }
    std::string dir;
};

// The count at 30000 (four bytes, little-endian) after the given frames.
long CountAfter(const std::string &tap, int clock, int frames) {
    std::string out =
        Headless("--model 48 --clock " + std::to_string(clock) + " --frames " + std::to_string(frames) +
                 " --tape " + tap + " --type-at '100:LOAD \"\"\\n' --peek 30000:4");
    unsigned b[4] = {};
    if (sscanf(out.c_str(), "%2x%2x%2x%2x", &b[0], &b[1], &b[2], &b[3]) != 4) {
        ADD_FAILURE() << out;
        return 0;
    }
    return long(b[0] | b[1] << 8 | b[2] << 16 | unsigned(b[3]) << 24);
}

// T-states of an emulated second (50 frames) at 3.5, 7 and 14 MHz: the
// frame's T-states times 50, so twice and four times as many.
TEST_F(HeadlessSpeed, ClockSetsTheTStatesOfASecond) {
    if (system("command -v pasmo > /dev/null") != 0) GTEST_SKIP() << "pasmo is not installed";
    if (system("command -v zmakebas > /dev/null") != 0) GTEST_SKIP() << "zmakebas is not installed";
    // A BASIC loader (autostart 10) and the code, one tape.
    ASSERT_EQ(Shell("printf '10 LOAD \"\" CODE\\n20 RANDOMIZE USR 32768\\n' > l.bas && "
                    "zmakebas -a 10 -n count -o l.tap l.bas && "
                    "pasmo --tap " MORVELIN_SOURCE_DIR
                    "/tests/core/clock_counter.asm m.tap && cat l.tap m.tap > c.tap"),
              0);
    const std::string tap = dir + "/c.tap";
    const struct {
        int clock;
        long tstates;
    } cases[] = {{35, 50L * 69888}, {70, 50L * 139776}, {140, 50L * 279552}};
    for (const auto &c : cases) {
        long passes = CountAfter(tap, c.clock, 400) - CountAfter(tap, c.clock, 350);
        EXPECT_NEAR(double(passes) * 56, double(c.tstates), c.tstates * 0.001) << "clock " << c.clock;
    }
}

// A BASIC tape loaded by the ROM from the signal: at a fast-loading clock of
// 14 MHz in well under a third of the frames it takes at 3.5 MHz, and the
// clock is back at 3.5 MHz once the tape stopped. Slow loading leaves the
// clock alone.
TEST_F(HeadlessSpeed, FastLoadingLoadsInAFractionOfTheFrames) {
    if (system("command -v zmakebas > /dev/null") != 0) GTEST_SKIP() << "zmakebas is not installed";
    ASSERT_EQ(Shell("printf '10 POKE 30000,42\\n' > p.bas && zmakebas -a 10 -n prog -o p.tap p.bas"), 0);
    const std::string load = " --model 48 --tape " + dir +
                             "/p.tap --traps off --type-at '100:LOAD \"\"\\n'"
                             " --play-at 150 --peek 30000 --print-clock";
    // Slow: the ROM needs about 1230 frames from Play to the program.
    EXPECT_EQ(Headless("--frames 1400" + load), "clock 35\n2a\n");
    EXPECT_EQ(Headless("--frames 500" + load + " --tape-loading slow"), "clock 35\n00\n");
    EXPECT_EQ(Headless("--frames 500" + load + " --tape-loading fast --fast-clock 140"), "clock 35\n2a\n");
    EXPECT_EQ(Headless("--frames 300" + load + " --tape-loading fast --fast-clock 140"), "clock 140\n00\n")
        << "still loading at 14 MHz";
    // A clock chosen by hand is not given back: loading ends at 3.5 MHz.
    EXPECT_EQ(Headless("--frames 500" + load + " --tape-loading fast --fast-clock 140 --clock 70"),
              "clock 35\n2a\n");
    EXPECT_EQ(Headless("--frames 500" + load + " --tape-loading slow --clock 140"), "clock 140\n2a\n")
        << "slow loading at a clock set by hand";
}

// Values out of range are refused.
TEST(HeadlessSpeedOptions, OutOfRangeValuesAreRefused) {
    for (const char *bad : {"--clock 2", "--clock 701", "--speed 9", "--speed 201", "--tape-loading quick",
                            "--fast-clock 0", "--clock"}) {
        std::string cmd = std::string(MORVELIN_BUILD_DIR) + "/morvelin-headless " + bad + " > /dev/null 2>&1";
        int status = system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
}

} // namespace
