// What is typed to load a tape depends on the ROM in the machine.
#include "frontend/command_line.h"

#include <cstring>
#include <gtest/gtest.h>

#include "core/memory.h"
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
