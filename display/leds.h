// The indicator lamps' rule, without X: three bars, one per AY channel,
// whose length follows the loudness of the frame just synthesised, with a
// peak hold that falls by 2 at each drawing, drawn every third frame. The X
// side (leds_x11.cpp) turns each step's verdict into X requests.
// Not done here: the lamp window, its colours.
// Ways in: LedsStep (once a frame), LedsReset.
#pragma once
#include "sound/sound.h"

enum LedsColour { kLedEnvelope = 0, kLedFixed = 1 }; // purple, green

struct LedsDrawing {
    enum Action { kNothing, kClear, kBars } action;
    int length[3]; // A, B, C: 0-15 pixels
    int colour[3]; // LedsColour
};

// One frame: reads and clears the synthesiser's channel maxima. `shown` is
// the Leds setting, `sound_on` whether sound output runs. With sound off
// the lamps are cleared once, not on every frame.
LedsDrawing LedsStep(int shown, int sound_on);
// The same step with the lamps on, from a given view of the chip.
LedsDrawing LedsStepWith(const AyLampState &chip, int sound_on);
// Levels, held levels, colours and the skip count back to the start.
void LedsReset();
// Tells the rule that the lamp window was cleared (F6, an expose).
void LedsCleared();
