// The headless runner's trainer options on a running 128K machine: a poke
// into bank 3 while bank 0 is paged at 0xC000 shows only once BASIC pages
// bank 3 in; bank 8 writes through the paging of the moment; the value
// question takes --poke-value; a refusal fails the run with its message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Headless(const std::string &args, int expected_status = 0) {
    std::string cmd = std::string(MORVELIN_BUILD_DIR) + "/morvelin-headless " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, expected_status) << out;
    return out;
}

TEST(HeadlessPoke, TrainerAppliedIntoAPagedOutBank) {
    char tmpl[] = "/tmp/morvelin-hpoke-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, pok = dir + "/game.pok";
    FILE *f = fopen(pok.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The top line of the list is the file's last trainer.
    fputs("NUnused\r\nZ  8 30001  99   0\r\nNLives\r\nM  3 49152  77   0\r\nZ  8 30000 256   0\r\nY", f);
    fclose(f);
    const std::string run = "--model 128 --pok " + pok + " --apply-trainer 1 --apply-at 100 --poke-value 0x41 ";

    // Bank 0 stays at 0xC000: bank 3's byte is not seen there.
    EXPECT_EQ(Headless(run + "--frames 150 --peek 49152 --peek 30000:2"), "00\n4100\n");
    // BASIC moves its stack out of the way and pages bank 3 in.
    EXPECT_EQ(Headless(run + "--frames 700 --type-at '150:clear 32767: out 32765,19\\n' --peek 49152"), "4d\n");
    // The trainer's poke of 256 asked, and nobody answered: nothing written.
    EXPECT_EQ(Headless("--model 128 --pok " + pok + " --apply-trainer 1 --frames 2 --peek 30000"), "00\n");
    EXPECT_EQ(Headless("--model 128 --pok " + pok + " --apply-trainer 3 --frames 2", 1),
              "Nothing to apply. No trainer(s) selected.\n");
    EXPECT_EQ(Headless("--model 128 --pok " + dir + "/missing.pok --frames 1", 1),
              "LoadPok : can't open " + dir + "/missing.pok for read.\n");
    system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
