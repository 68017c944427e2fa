// The processor clock's controls, the emulator speed, the predefined speeds,
// fast loading's clock, and a frame's T-states at any clock with and
// without the renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/frame.h"
#include "core/memory.h"
#include "core/speed.h"
#include "core/speed_calc.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "frontend/config.h"
#include "support/test_support.h"

namespace {

bool Logged(const std::string &line) {
    for (const std::string &l : UiLog())
        if (l == line) return true;
    return false;
}

class Speed : public ::testing::Test {
  protected:
    void SetUp() override {
        snprintf(Mode, sizeof Mode, "48");
        setZ80spd_100(nullptr, 35, nullptr);
        UiLog().clear();
    }
    void TearDown() override {
        tape_loading_method = 0;
        z80_max_spd = z80_speed_calculated = z80_speed_saved = 0;
        SetEmulatorSpeed(100);
        setZ80spd_100(nullptr, 35, nullptr);
    }
};

// Each control moves the other and sets the clock, in integer division.
TEST_F(Speed, ClockControlsFollowEachOther) {
    struct Case {
        char control; // 'M' the MHz scale, '%' the percent scale, 'B' a button / the reset
        int value, clock, mhz_scale, percent_scale;
        const char *why;
    } cases[] = {
        {'%', 1000, 35, 35, -1, "100.0 % is 3.5 MHz"},
        {'%', 105, 3, 3, -1, "10.5 % truncates to 0.3 MHz"},
        {'%', 20000, 700, 700, -1, "2000 % is the top of the MHz scale"},
        {'M', 70, 70, -1, 2000, "7.0 MHz is 200.0 %"},
        {'M', 37, 37, -1, 1057, "3.7 MHz is 105.7 %, truncated"},
        {'M', 3, 3, -1, 85, "the bottom of the MHz scale"},
        {'B', 140, 140, 140, 4000, "a button moves both scales"},
    };
    for (const Case &c : cases) {
        UiLog().clear();
        if (c.control == '%')
            ClockFromPercentControl(c.value);
        else if (c.control == 'M')
            ClockFromMhzControl(c.value);
        else
            setZ80spd_100(nullptr, c.value, nullptr);
        EXPECT_EQ(z80_spd_new, c.clock) << c.why;
        EXPECT_EQ(t_frame, int(unsigned(c.clock) * 69888u / 35)) << c.why;
        if (c.mhz_scale >= 0)
            EXPECT_TRUE(Logged("SetScaleValue scale " + std::to_string(c.mhz_scale))) << c.why;
        else
            EXPECT_FALSE(Logged("SetScaleValue scale " + std::to_string(c.value)))
                << c.why << ": scale not moved";
        if (c.percent_scale >= 0)
            EXPECT_TRUE(Logged("SetScaleValue scale1 " + std::to_string(c.percent_scale))) << c.why;
        else
            EXPECT_FALSE(Logged("SetScaleValue scale1 " + std::to_string(c.value)))
                << c.why << ": the moved one";
    }
}

// A clock from the configuration or a host's rating can be anything; the
// table stays sane and the frame budget never overflows.
TEST_F(Speed, ClockOutsideTheTableIsTakenAsTheNearest) {
    setZ80spd_100(nullptr, 2147483647, nullptr);
    EXPECT_EQ(z80_spd_new, kClockMax);
    EXPECT_EQ(t_frame, int(unsigned(kClockMax) * 69888u / 35));
    setZ80spd_100(nullptr, -5, nullptr);
    EXPECT_EQ(z80_spd_new, kClockMin);
    EXPECT_GE(t_frame, 0);
}

TEST_F(Speed, EmulatorSpeedSetsThePeriodAndTheSampleCounts) {
    struct Case {
        int speed, timeout, t44, t22, t11;
        const char *why;
    } cases[] = {
        {100, 19, 882, 441, 220, "normal speed"},
        {150, 12, 557, 278, 138, "12/19 of a frame's sound, truncated"},
        {200, 9, 417, 208, 104, "the top of the control"},
        {10, 190, 8820, 4410, 2200, "the bottom of the control: none above the limit"},
        {5, 380, 10000, 8820, 4400, "from the file only: 17640 is limited"},
    };
    for (const Case &c : cases) {
        EmulatorSpeedFromControl(c.speed);
        EXPECT_EQ(emulator_speed, c.speed) << c.why;
        EXPECT_EQ(timeout, c.timeout) << c.why;
        EXPECT_EQ(SoundTicksPerFrame(44100), c.t44) << c.why;
        EXPECT_EQ(SoundTicksPerFrame(22050), c.t22) << c.why;
        EXPECT_EQ(SoundTicksPerFrame(11025), c.t11) << c.why;
    }
}

TEST(PredefinedSpeeds, ParsedAsUpToNineNumbers) {
    struct Case {
        const char *text;
        std::vector<int> clocks;
        const char *why;
    } cases[] = {
        {"35 37 40 70", {35, 37, 40, 70}, "the default"},
        {"", {}, "none"},
        {"  35\t70  ", {35, 70}, "blanks and tabs around"},
        {"35 0 -7 70", {35, 70}, "zero and negative take a place but make no button"},
        {"1 2 3 4 5 6 7 8 9 10 11", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "nine at most"},
        {"0 0 0 0 0 0 0 0 0 35", {}, "nine read, the tenth not"},
        {"35 fast 70", {35}, "a word that is not a number ends the list"},
        {"35 99999999999 70", {35, 70}, "out of range makes no button"},
    };
    for (const Case &c : cases) {
        int clocks[kMaxPredefinedSpeeds];
        int n = PredefinedSpeeds(c.text, clocks);
        EXPECT_EQ(std::vector<int>(clocks, clocks + n), c.clocks) << c.why;
    }
    char label[32];
    const std::pair<int, const char *> labels[] = {{35, "3.5 Mhz"}, {700, "70.0 Mhz"}, {3, "0.3 Mhz"}};
    for (const auto &l : labels) {
        PredefinedSpeedLabel(l.first, label, sizeof label);
        EXPECT_STREQ(label, l.second);
    }
}

TEST_F(Speed, FastLoadingClock) {
    struct Case {
        int method, max_spd, calculated, saved, during, after;
        const char *why;
    } cases[] = {
        {1, 140, 397, 35, 140, 35, "Z80_Max_Spd wins whatever the host"},
        {1, 0, 397, 35, 397, 35, "else the measured clock"},
        {1, 0, 0, 35, 70, 35, "neither: the clock stays, the end brings 3.5 MHz back"},
        {0, 140, 397, 35, 70, 70, "slow loading: the clock is the user's"},
        {1, 140, 0, 0, 140, 140, "nothing saved: nothing to go back to"},
    };
    for (const Case &c : cases) {
        tape_loading_method = c.method;
        z80_max_spd = c.max_spd;
        z80_speed_calculated = c.calculated;
        z80_speed_saved = c.saved;
        setZ80spd_100(nullptr, 70, nullptr); // a clock chosen by hand
        FastLoadingStart();
        EXPECT_EQ(z80_spd_new, c.during) << c.why;
        FastLoadingStop();
        EXPECT_EQ(z80_spd_new, c.after) << c.why;
    }
}

// The reset's rule: every reset sets 3.5 MHz.
TEST_F(Speed, ResetBringsTheClockBack) {
    ASSERT_EQ(BootModel("48"), 0);
    setZ80spd_100(nullptr, 700, nullptr);
    ASSERT_EQ(Reset(), 0);
    EXPECT_EQ(z80_spd_new, 35);
    EXPECT_EQ(t_frame, 69888);
}

// A bare machine of NOPs (BareZ80's memory is all zeros); a frame's
// T-states are tcounter after it (the sound, off, restarts it each frame).
class ClockFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        BareZ80();
        Z80NTtodo = 0;
        flashcounter = 0;
        SetImageDepth(24);
        uint8_t cells[16] = {};
        FillPalettes(CurrentImage().depth, cells);
        screen_size = 1;
        AttachImage(image);
    }
    void TearDown() override {
        RenderFrame = nullptr;
        Set_z80times_per_line(35);
        Z80NTtodo = 0;
    }
    // T-states of each of the given frames.
    std::vector<int> Run(int frames, bool drawn) {
        RenderFrame = drawn ? RenderCurrentFrame : nullptr;
        not_draw = not_draw_start = 1;
        Z80NTtodo = 0;
        std::vector<int> t;
        for (int f = 0; f < frames; f++) {
            timerfunc();
            t.push_back(tcounter);
        }
        return t;
    }
    static uint32_t image[640 * 480];
};
uint32_t ClockFrames::image[640 * 480];

// Drawn or not, a frame at any clock runs the clock's T-states: the beam's
// visible 160 T-states a line do not scale with the clock, the frame does.
TEST_F(ClockFrames, AFrameRunsTheClocksTStatesDrawnOrNot) {
    struct Case {
        int clock;
        const char *why;
    } cases[] = {
        {35, "3.5 MHz: the beam's frame is the frame"},
        {140, "14 MHz: four times the T-states"},
        {700, "70 MHz: twenty times"},
        {20, "2.0 MHz: the beam runs ahead, the balance waits for it"},
        {3, "0.3 MHz: the bottom of the control"},
    };
    for (const Case &c : cases) {
        Set_z80times_per_line(c.clock);
        for (bool drawn : {false, true}) {
            std::vector<int> t = Run(4, drawn);
            // The first frame at a low clock overruns once; after it each
            // frame is the clock's, within one NOP of the balance.
            for (size_t f = 1; f < t.size(); f++)
                EXPECT_NEAR(t[f], t_frame, 4)
                    << c.why << (drawn ? ", drawn" : ", undrawn") << " frame " << f;
        }
    }
    Set_z80times_per_line(700);
    EXPECT_EQ(t_frame, 20 * 69888);
}

} // namespace
