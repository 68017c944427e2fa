// The indicator lamps' rule (see leds.h).
#include "display/leds.h"

#include <cstdint>

#include "sound/sound.h"

namespace {

struct LedsState {
    int level[3] = {};    // this frame's level, 0-15 (UL_AVol ...)
    int held[3] = {};     // peak hold, 0-15 (UL_AVol_max ...)
    int colour[3] = {};   // LedsColour of each bar (UL_colorA ...)
    int skip = 0;         // frames still to skip before the next drawing (UL_skip)
    bool showing = false; // bars are on the window since it was last cleared
} state;

} // namespace

void LedsReset() { state = LedsState{}; }

void LedsCleared() { state.showing = false; }

LedsDrawing LedsStep(int shown, int sound_on) {
    if (!shown) return LedsDrawing{LedsDrawing::kNothing, {0, 0, 0}, {0, 0, 0}};
    return LedsStepWith(TakeAyLampState(), sound_on);
}

LedsDrawing LedsStepWith(const AyLampState &chip, int sound_on) {
    LedsDrawing out{LedsDrawing::kNothing, {0, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; i++) {
        // The channel's output at the last synthesised sample: tone (or tone off) and noise (or noise off).
        const int output = (chip.tone[i] | chip.tone_off[i]) & (chip.noise[i] | chip.noise_off[i]);
        int maximum = chip.volume_max[i] & 0x0F;
        if (chip.period[i] != 0 && output == 0) {
            state.level[i] = 0;
        } else if (chip.volume[i] & 0x10) {
            state.level[i] = 15;
            state.colour[i] = kLedEnvelope;
        } else {
            state.level[i] = maximum;
            if (maximum) state.colour[i] = kLedFixed;
        }
        if (state.level[i] > state.held[i]) state.held[i] = state.level[i];
    }
    if (state.skip > 0) {
        state.skip--;
        return out;
    }
    if (!sound_on) {
        if (state.showing) out.action = LedsDrawing::kClear;
        state.showing = false;
        return out;
    }
    out.action = LedsDrawing::kBars;
    for (int i = 0; i < 3; i++) {
        out.length[i] = state.held[i];
        out.colour[i] = state.colour[i];
        state.held[i] = state.held[i] > 2 ? state.held[i] - 2 : 0;
    }
    state.showing = true;
    state.skip = 2;
    return out;
}
