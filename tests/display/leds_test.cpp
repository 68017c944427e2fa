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
    // The chip as the lamps see it: tones on, noise off, nothing written.
    AyLampState chip{};
    void SetUp() override {
        LedsReset();
        for (int i = 0; i < 3; i++)
            chip.noise_off[i] = 1;
    }
    // One frame with the lamps on; the frame takes the maxima, as from the chip.
    LedsDrawing Step(int sound_on = 1) {
        LedsDrawing d = LedsStepWith(chip, sound_on);
        for (uint8_t &m : chip.volume_max)
            m = 0;
        return d;
    }
    // Runs frames until one draws; returns it. Fails after three.
    LedsDrawing NextDrawing(int sound_on = 1) {
        for (int i = 0; i < 3; i++) {
            LedsDrawing d = Step(sound_on);
            if (d.action != LedsDrawing::kNothing) return d;
        }
        ADD_FAILURE() << "no drawing in three frames";
        return LedsDrawing{};
    }
};

TEST_F(Leds, AVolumeWrittenInTheFrameGivesAGreenBarOfItsLength) {
    // Through the chip: the volumes as the synthesiser applies them.
    ApplySoundRegister(8, 15);    // written 15
    ApplySoundRegister(9, 0x17);  // the synthesiser keeps five bits as the maximum: the lamps use four
    ApplySoundRegister(9, 0x07);  // and B is off the envelope at the frame's end
    ApplySoundRegister(10, 0x10); // C on the envelope
    LedsDrawing d = LedsStep(1, 1);
    ASSERT_EQ(d.action, LedsDrawing::kBars);
    EXPECT_EQ(d.length[0], 15);
    EXPECT_EQ(d.colour[0], kLedFixed);
    EXPECT_EQ(d.length[1], 7);
    EXPECT_EQ(d.length[2], 15);
    EXPECT_EQ(d.colour[2], kLedEnvelope);
    EXPECT_EQ(TakeAyLampState().volume_max[0], 0) << "the maxima are taken each frame";
}

TEST_F(Leds, TheHeldBarFallsByTwoAtEveryThirdFrame) {
    chip.volume_max[0] = 15;
    const int expected[] = {15, 13, 11, 9, 7, 5, 3, 1, 0, 0};
    for (int drawing = 0; drawing < 10; drawing++) {
        LedsDrawing d = Step();
        ASSERT_EQ(d.action, LedsDrawing::kBars) << "drawing " << drawing;
        EXPECT_EQ(d.length[0], expected[drawing]) << "drawing " << drawing;
        EXPECT_EQ(d.colour[0], kLedFixed) << "the colour stays while the level is 0";
        EXPECT_EQ(Step().action, LedsDrawing::kNothing);
        EXPECT_EQ(Step().action, LedsDrawing::kNothing);
    }
}

TEST_F(Leds, ALouderFrameBetweenDrawingsRaisesTheHeldBar) {
    chip.volume_max[0] = 6;
    EXPECT_EQ(NextDrawing().length[0], 6);
    Step();
    chip.volume_max[0] = 12; // in a skipped frame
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
        chip.period[0] = c.period;
        chip.tone[0] = c.tone;
        chip.tone_off[0] = c.tone_off;
        chip.noise[0] = c.noise;
        chip.noise_off[0] = c.noise_off;
        chip.volume_max[0] = 9;
        EXPECT_EQ(NextDrawing().length[0], c.length) << c.why;
    }
}

TEST_F(Leds, OffDrawsNothingAndSoundOffClearsOnce) {
    ApplySoundRegister(8, 15);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(LedsStep(0, 1).action, LedsDrawing::kNothing);
    EXPECT_EQ(TakeAyLampState().volume_max[0], 15) << "lamps off: the chip's maxima are not taken";
    chip.volume_max[0] = 15;
    EXPECT_EQ(NextDrawing().action, LedsDrawing::kBars);
    Step();
    Step();
    EXPECT_EQ(Step(0).action, LedsDrawing::kClear) << "sound went off: the bars go";
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(Step(0).action, LedsDrawing::kNothing) << "and the window is not cleared again";
}

} // namespace
