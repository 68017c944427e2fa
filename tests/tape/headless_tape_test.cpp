// The headless runner's tape options: a BASIC tape made with zmakebas loads
// through the ROM trap and, with traps off, through the ROM's own loader.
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
    while (fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

TEST(HeadlessTape, BasicTapeLoadsWithAndWithoutTraps) {
    if (system("command -v zmakebas > /dev/null") != 0) GTEST_SKIP() << "zmakebas is not installed";
    char tmpl[] = "/tmp/morvelin-htape-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, tap = dir + "/p.tap";
    // Autostarting at line 10: border 4 (BORDCR 0x20) and 42 at 30000.
    std::string make = "printf '10 BORDER 4: POKE 30000,42\\n' > " + dir + "/p.bas && zmakebas -a 10 -n prog -o " +
                       tap + " " + dir + "/p.bas";
    ASSERT_EQ(system(make.c_str()), 0);

    std::string trapped = Headless("--model 48 --frames 300 --tape " + tap +
                              " --type-at '100:LOAD \"\"\\n' --tape-list --peek 30000 --peek 0x5C48");
    EXPECT_NE(trapped.find("prog"), std::string::npos) << "the header's line names the program\n" << trapped;
    EXPECT_EQ(trapped.substr(trapped.size() - 6), "2a\n20\n") << trapped;

    // Without traps the ROM reads the signal: a few seconds of emulated time.
    std::string played = Headless("--model 48 --frames 3000 --tape " + tap +
                             " --traps off --type-at '100:LOAD \"\"\\n' --play-at 150 --peek 30000 --peek 0x5C48");
    EXPECT_EQ(played, "2a\n20\n");
    // The ROM's loader starts the signal by itself; without LOAD nothing runs.
    std::string idle = Headless("--model 48 --frames 3000 --tape " + tap + " --traps off --play-at 150 --peek 0x5C48");
    EXPECT_EQ(idle, "38\n");
    std::string rm = "rm -rf '" + dir + "'";
    system(rm.c_str());
}

} // namespace
