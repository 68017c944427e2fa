// The settings dialog's actions on the machine: the model switch (and what
// a model without its ROM images leaves), the sound switch and the sound
// page it keeps in line, the sampling rate with sound on and off, stereo,
// joystick and mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "frontend/config.h"
#include "frontend/settings.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

// Matches a whole line, letter for letter, anywhere in the log, so it says nothing about order.
// Tests that care about order compare Tail() or back() instead.
bool Logged(const std::string &line) {
    const auto &log = UiLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The three sound page lines for sound on or off, in order.
std::vector<std::string> SoundPage(bool on) {
    // four1 is the inverse of four1_ena. With sound on the lines are EnableWidget, four1_ena 1,
    // four1 0; with it off, DisableWidget, four1_ena 0, four1 1.
    return {on ? "EnableWidget ss_slider" : "DisableWidget ss_slider",
            std::string("SetToggleQuietly four1_ena ") + (on ? "1" : "0"),
            std::string("SetToggleQuietly four1 ") + (on ? "0" : "1")};
}

// Starting from the 128, the table goes 48, 128, 48, so every step is a real change and the frame
// length is checked going both down and up.
TEST(SettingsModel, EachModelResetsWithItsFrame) {
    struct Case {
        int index;
        const char *mode;
        int frame_tstates;
        const char *toggle;
    };
    // The test root holds the 48K and 128K images only.
    const Case cases[] = {
        {0, "48", 69888, "SetToggleQuietly two_48 1"},
        {1, "128", 70908, "SetToggleQuietly two_128 1"},
        {0, "48", 69888, "SetToggleQuietly two_48 1"},
    };
    ASSERT_EQ(BootModel("128"), 0);
    for (const Case &c : cases) {
        // A non-zero PC is planted first, so that finding 0 afterwards proves a reset took place.
        pz80.PC = 0x1234;
        // The third case expects the same toggle line as the first; without clearing, the old line
        // would satisfy it.
        UiLog().clear();
        EXPECT_EQ(SettingsChangeModel(c.index), 0) << c.mode;
        EXPECT_STREQ(Mode, c.mode);
        EXPECT_EQ(t_frame, c.frame_tstates) << c.mode;
        EXPECT_EQ(pz80.PC, 0) << c.mode << ": not reset";
        EXPECT_TRUE(Logged(c.toggle)) << c.mode;
    }
}

TEST(SettingsModel, MissingRomsLeaveTheMachineAsItWas) {
    ASSERT_EQ(BootModel("48"), 0);
    pz80.PC = 0x1234;
    // This byte and the PC above are marks: a reset or a memory reload during the failed switch
    // would disturb them.
    ram_4000_bfff[0x8000] = 0x5A;
    UiLog().clear();
    for (int index : {2, 3}) { // no TR-DOS or Scorpion images in the test root
        EXPECT_EQ(SettingsChangeModel(index), -1);
        EXPECT_STREQ(Mode, "48");
        EXPECT_EQ(pz80.PC, 0x1234);
        EXPECT_EQ(ram_4000_bfff[0x8000], 0x5A);
        EXPECT_EQ(t_frame, 69888);
    }
    EXPECT_TRUE(Logged("MessageBoxErr Can't load ROM Image."));
    // The log is cleared once before the loop, so the last line comes from the second failed
    // switch: the frame work is queued again after everything else it logs.
    EXPECT_EQ(UiLog().back(), "AddWorkProc video") << "the frames do not run again";
    EXPECT_TRUE(Logged("SetToggleQuietly two_48 1"));
    EXPECT_EQ(SettingsChangeModel(4), -1);
}

class SettingsSound : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/morvelin-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Sound state is global and outlives a test, so each one starts with the device closed,
        // sound off and the rate at 44100.
        SoundcardClose();
        SetSoundOn(false);
        SetSoundFrequency(44100);
        timeout = 19;
        SetSOUND_TICKS_PER_FRAME();
        UiLog().clear();
    }
    void TearDown() override {
        SoundcardClose();
        SetSoundOn(false);
        SetSoundFrequency(44100);
        std::filesystem::remove_all(dir);
    }
    // A fresh regular file as the output device.
    std::string Device(const char *name) {
        std::string path = dir + "/" + name;
        // Opening the stream creates the file or cuts it to zero length, so sizes count from 0.
        std::ofstream(path).close();
        SetSoundDevice(path.c_str());
        return path;
    }
    // Bytes one frame of sound adds to the device file.
    long FrameBytes(const std::string &path) {
        // Taking the difference lets a test call this repeatedly on one file, even after the
        // device has been reopened.
        long before = long(std::filesystem::file_size(path));
        tcounter = 69888;
        UpdateSoundBuffer();
        return long(std::filesystem::file_size(path)) - before;
    }
    std::vector<std::string> Tail(size_t n) {
        const auto &log = UiLog();
        // The min keeps the start inside the log: asking for 3 lines of a log with 2 returns those
        // 2.
        return std::vector<std::string>(log.end() - long(std::min(n, log.size())), log.end());
    }
};

TEST_F(SettingsSound, EnableAndDisable) {
    std::string path = Device("dsp.raw");
    SettingsSoundEnable(1);
    EXPECT_TRUE(SoundOn());
    EXPECT_EQ(Tail(3), SoundPage(true));
    // 44100 samples a second over 50 frames is 882 samples a frame, at 4 bytes each: 3528 bytes.
    EXPECT_EQ(FrameBytes(path), 882 * 4);

    SettingsSoundEnable(0);
    EXPECT_FALSE(SoundOn());
    EXPECT_EQ(SoundcardWrite("abcd", 4), -1) << "the device is still open";
    EXPECT_EQ(Tail(3), SoundPage(false));
    EXPECT_EQ(FrameBytes(path), 0);
    SettingsSoundEnable(0); // off again: nothing to close, the page stays
    EXPECT_EQ(Tail(3), SoundPage(false));
    EXPECT_FALSE(Logged("MessageBoxErr Sound card initialization failed. No sound."));
}

TEST_F(SettingsSound, EnablingAMissingDeviceShowsTheBoxAndStaysOff) {
    SetSoundDevice("alsa:morvelin_no_such_pcm");
    SettingsSoundEnable(1);
    EXPECT_FALSE(SoundOn());
    EXPECT_TRUE(Logged("MessageBoxErr Sound card initialization failed. No sound."));
    // The page lines are the last three, so the message box must have been logged before them.
    EXPECT_EQ(Tail(3), SoundPage(false));
}

TEST_F(SettingsSound, RateChosenWhileOffIsTheOneTheDeviceOpensWith) {
    std::string path = Device("dsp.raw");
    SettingsSoundFrequency(2);
    EXPECT_EQ(SoundFrequency(), 22050);
    EXPECT_FALSE(SoundOn());
    EXPECT_EQ(SoundcardWrite("abcd", 4), -1) << "a device opened while sound is off";
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    SettingsSoundEnable(1);
    EXPECT_EQ(FrameBytes(path), 441 * 4);
}

TEST_F(SettingsSound, RateWhileOnReopensTheDevice) {
    struct Case {
        int choice, rate, frame_bytes;
    };
    // 11025 / 50 is 220.5, and the half sample is dropped: 220 * 4 = 880 bytes. Choice 0 follows
    // choice 2, so the rate is expected to stay at 22050.
    const Case cases[] = {{3, 11025, 220 * 4}, {1, 44100, 882 * 4}, {2, 22050, 441 * 4}, {0, 22050, 441 * 4}};
    std::string path = Device("dsp.raw");
    SettingsSoundEnable(1);
    for (const Case &c : cases) {
        SettingsSoundFrequency(c.choice);
        EXPECT_EQ(SoundFrequency(), c.rate) << c.choice;
        EXPECT_TRUE(SoundOn());
        EXPECT_EQ(FrameBytes(path), c.frame_bytes) << c.choice;
    }
    // The device went away meanwhile: the reopen fails, sound goes off.
    SetSoundDevice("alsa:morvelin_no_such_pcm");
    UiLog().clear();
    SettingsSoundFrequency(1);
    EXPECT_FALSE(SoundOn());
    // The new rate is kept although the device failed to open.
    EXPECT_EQ(SoundFrequency(), 44100);
    EXPECT_TRUE(Logged("MessageBoxErr SoundcardInit() failed. No sound."));
    EXPECT_EQ(Tail(3), SoundPage(false));
}

TEST(SettingsChoices, StereoJoystickMouseAndVolume) {
    SetSoundOn(false);
    for (int choice : {1, 2, 3}) {
        UiLog().clear();
        SettingsStereoMode(choice);
        EXPECT_EQ(StereoMode(), choice - 1);
        // The whole log is compared, so a stereo change must log these three lines and nothing
        // more.
        EXPECT_EQ(UiLog(), SoundPage(false));
    }
    for (int type : {1, 2, 0}) {
        SettingsJoystick(type);
        EXPECT_EQ(joy_type, type);
    }
    // 3 is outside the accepted types; the loop ended on 0, and 0 must still be there afterwards.
    SettingsJoystick(3);
    EXPECT_EQ(joy_type, 0);
    SettingsKempstonMouse(0);
    EXPECT_EQ(kempston_mouse, 0);
    SettingsKempstonMouse(1);
    EXPECT_EQ(kempston_mouse, 1);
    for (int v : {0, 7, 15}) {
        SettingsBeeperVolume(v);
        EXPECT_EQ(BeeperVolume(), v);
    }
}

} // namespace
