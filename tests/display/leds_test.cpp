// The lamps' rule: a channel's bar follows the volume written in the frame,
// an envelope channel shows a full purple bar, the held peak falls by 2 at
// each drawing, one drawing every third frame, and nothing is drawn while
// the lamps are off.
#include <gtest/gtest.h>

#include "display/leds.h"
#include "sound/sound.h"

namespace {

class Leds : public ::testing::Test {
  protected:
    void SetUp() override {
        LedsReset();
        avol_max = bvol_max = cvol_max = 0;
        GeneratorA_period = GeneratorB_period = GeneratorC_period = 0;
        toneA = toneB = toneC = noiseA = noiseB = noiseC = 0;
        channelA_enabled = channelB_enabled = channelC_enabled = 0;
        noiseA_enabled = noiseB_enabled = noiseC_enabled = 1;
        ay_regs[8] = ay_regs[9] = ay_regs[10] = 0;
    }
    // Runs frames until one draws; returns it. Fails after three.
    static LedsDrawing NextDrawing(int sound_on = 1) {
        for (int i = 0; i < 3; i++) {
            LedsDrawing d = LedsStep(1, sound_on);
            if (d.action != LedsDrawing::kNothing) return d;
        }
        ADD_FAILURE() << "no drawing in three frames";
        return LedsDrawing{};
    }
};

TEST_F(Leds, AVolumeWrittenInTheFrameGivesAGreenBarOfItsLength) {
    avol_max = 15;    // written 15
    bvol_max = 0x17;  // the synthesiser keeps five bits: the lamps use four
    ay_regs[10] = 0x10; // C on the envelope
    LedsDrawing d = LedsStep(1, 1);
    ASSERT_EQ(d.action, LedsDrawing::kBars);
    EXPECT_EQ(d.length[0], 15);
    EXPECT_EQ(d.colour[0], kLedFixed);
    EXPECT_EQ(d.length[1], 7);
    EXPECT_EQ(d.length[2], 15);
    EXPECT_EQ(d.colour[2], kLedEnvelope);
    EXPECT_EQ(avol_max, 0) << "the maxima are taken each frame";
}

TEST_F(Leds, TheHeldBarFallsByTwoAtEveryThirdFrame) {
    avol_max = 15;
    const int expected[] = {15, 13, 11, 9, 7, 5, 3, 1, 0, 0};
    for (int drawing = 0; drawing < 10; drawing++) {
        LedsDrawing d = LedsStep(1, 1);
        ASSERT_EQ(d.action, LedsDrawing::kBars) << "drawing " << drawing;
        EXPECT_EQ(d.length[0], expected[drawing]) << "drawing " << drawing;
        EXPECT_EQ(d.colour[0], kLedFixed) << "the colour stays while the level is 0";
        EXPECT_EQ(LedsStep(1, 1).action, LedsDrawing::kNothing);
        EXPECT_EQ(LedsStep(1, 1).action, LedsDrawing::kNothing);
    }
}

TEST_F(Leds, ALouderFrameBetweenDrawingsRaisesTheHeldBar) {
    avol_max = 6;
    EXPECT_EQ(NextDrawing().length[0], 6);
    LedsStep(1, 1);
    avol_max = 12; // in a skipped frame
    EXPECT_EQ(NextDrawing().length[0], 12);
}

TEST_F(Leds, AToneWhoseOutputIsLowAtTheLastSampleShowsNothing) {
    struct Case {
        unsigned period;
        uint8_t tone, tone_off, noise, noise_off;
        int length;
        const char *why;
    } cases[] = {
        {0, 0, 0, 0, 1, 9, "no tone period: the written volume"},
        {20, 1, 0, 0, 1, 9, "tone high"},
        {20, 0, 0, 0, 1, 0, "tone low"},
        {20, 0, 1, 0, 1, 9, "tone off in the mixer"},
        {20, 1, 0, 0, 0, 0, "noise on and low"},
    };
    for (const Case &c : cases) {
        LedsReset();
        GeneratorA_period = c.period;
        toneA = c.tone;
        channelA_enabled = c.tone_off;
        noiseA = c.noise;
        noiseA_enabled = c.noise_off;
        avol_max = 9;
        EXPECT_EQ(NextDrawing().length[0], c.length) << c.why;
    }
}

TEST_F(Leds, OffDrawsNothingAndSoundOffClearsOnce) {
    avol_max = 15;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(LedsStep(0, 1).action, LedsDrawing::kNothing);
    EXPECT_EQ(NextDrawing().action, LedsDrawing::kBars);
    LedsStep(1, 1);
    LedsStep(1, 1);
    EXPECT_EQ(LedsStep(1, 0).action, LedsDrawing::kClear) << "sound went off: the bars go";
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(LedsStep(1, 0).action, LedsDrawing::kNothing) << "and the window is not cleared again";
}

} // namespace
