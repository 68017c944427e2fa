// What is typed to load a tape depends on the ROM in the machine.
#include "frontend/command_line.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "core/autotype.h"
#include "core/memory.h"
#include "disk/drives.h"
#include "support/test_support.h"

TEST(CommandLine, TheRomDecidesHowATapeIsLoaded) {
    struct Case {
        const char *model;
        const char *rom0_text, *rom1_text; // planted in the ROMs after booting OpenSE
        const char *keys;
        long boot;
        const char *why;
    } cases[] = {
        {"48", nullptr, nullptr, "load \"\"\n", 120, "OpenSE BASIC takes the word letter by letter"},
        {"48", nullptr, "1982 Sinclair Research Ltd", "j\"\"\n", 120,
         "the Sinclair ROM's keyword mode: J is LOAD"},
        {"128", nullptr, nullptr, "load \"\"\n", 170, "OpenSE's 128K stub has no menu"},
        {"128", "Tape Loader", "1982 Sinclair Research Ltd", "{ENTER}", 170, "the 128K menu's first entry"},
        {"48", "Tape Loader", nullptr, "load \"\"\n", 120, "the 48K has no menu whatever ROM 0 holds"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(BootModel(c.model), 0) << c.why;
        if (c.rom0_text) memcpy(ROM0 + 0x1000, c.rom0_text, strlen(c.rom0_text));
        if (c.rom1_text) memcpy(ROM1 + 0x1539, c.rom1_text, strlen(c.rom1_text));
        long boot = 0;
        EXPECT_EQ(TapeLoadKeys(&boot), c.keys) << c.why;
        EXPECT_EQ(boot, c.boot) << c.why;
    }
    ASSERT_EQ(BootModel("48"), 0); // the planted texts go with a new boot
}

// A disk image goes into drive A; TR-DOS is booted only where there is one.
TEST(CommandLine, ADiskGoesIntoDriveA) {
    char dir[] = "/tmp/morvelin-cmdline-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string image = std::string(dir) + "/game.trd";
    FILE *f = fopen(image.c_str(), "wb");
    std::vector<uint8_t> blank(655360, 0);
    fwrite(blank.data(), 1, blank.size(), f);
    fclose(f);
    DrivesReset();
    ASSERT_EQ(BootModel("128"), 0);
    UiLog().clear();
    EXPECT_EQ(OpenCommandLineFile(image.c_str()), 0);
    EXPECT_EQ(std::string(Drive(0).image_path), image);
    bool told = false;
    for (const std::string &line : UiLog())
        told |= line.find("MessageBoxInfo The disk is in drive A.") == 0;
    EXPECT_TRUE(told) << "the 128K has no TR-DOS: the user is told where the disk went";
    EXPECT_FALSE(AutoTypeBusy());
    AutoTypeReset();
    DrivesReset();
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, TrdosIsBootedAsEachMenuWants) {
    struct Case {
        const char *mode, *rom0_text, *keys;
    } cases[] = {
        {"Scorpion", nullptr, "{ENTER}"},
        {"Pentagon", nullptr, "randomize usr 15616\n{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}r\n"},
        {"Pentagon", "Tape Loader",
         "{DOWN}{ENTER}{PAUSE}{PAUSE}{PAUSE}randomize usr "
         "15616\n{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}r\n"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(BootModel("128"), 0); // OpenSE's ROMs, whatever Mode names
        snprintf(Mode, sizeof Mode, "%s", c.mode);
        if (c.rom0_text) memcpy(ROM0 + 0x1000, c.rom0_text, strlen(c.rom0_text));
        long boot = 0;
        EXPECT_EQ(TrdosBootKeys(&boot), c.keys) << c.mode;
        std::vector<KeyChord> chords;
        EXPECT_TRUE(ParseKeyText(c.keys, chords, nullptr)) << c.mode;
    }
    ASSERT_EQ(BootModel("48"), 0);
}
