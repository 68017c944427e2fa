// Re-encodes ROM blocks (flag, bytes, checksum, as a TAP file holds them)
// into the other TZX kinds with the ROM's own timings, so that the ROM's
// loader, a program's own loader and tape2wav can all read the result:
// a turbo block, a pure tone with sync pulses and pure data, a pilot made
// of a loop of short tones, and a direct recording at 79 T-states a sample
// whose last sample is high or low as asked.
#pragma once
#include "tape/tape_fixtures.h"

namespace tapetest {

// The ROM's pulses in T-states.
constexpr unsigned kPilotT = 2168, kSync1T = 667, kSync2T = 735, kZeroT = 855, kOneT = 1710;

// The blocks of a TAP image; empty when it is cut short.
inline std::vector<Bytes> TapBlocks(const Bytes &tap) {
    std::vector<Bytes> blocks;
    size_t i = 0;
    while (i + 2 <= tap.size()) {
        const size_t n = tap[i] | tap[i + 1] << 8;
        if (i + 2 + n > tap.size()) return {};
        blocks.emplace_back(tap.begin() + long(i + 2), tap.begin() + long(i + 2 + n));
        i += 2 + n;
    }
    return blocks;
}

// The pilot counts the ROM saves: longer before a header.
inline unsigned PilotPulses(const Bytes &block) { return !block.empty() && block[0] < 0x80 ? 8063 : 3223; }

inline Tzx &AsTurbo(Tzx &t, const Bytes &block, unsigned pause) {
    return t.Turbo(kPilotT, kSync1T, kSync2T, kZeroT, kOneT, PilotPulses(block), 8, pause, block);
}

// A pure tone for the pilot (an odd count, as the ROM saves it), the two
// sync pulses, then the bytes as pure data.
inline Tzx &AsToneAndData(Tzx &t, const Bytes &block, unsigned pause) {
    return t.Tone(kPilotT, PilotPulses(block))
        .Pulses({kSync1T, kSync2T})
        .PureData(kZeroT, kOneT, 8, pause, block);
}

// The pilot as a loop of ten short tones, then as above.
inline Tzx &AsLoopedPilot(Tzx &t, const Bytes &block, unsigned pause) {
    return t.Loop(10)
        .Tone(kPilotT, PilotPulses(block) / 10)
        .LoopEnd()
        .Pulses({kSync1T, kSync2T})
        .PureData(kZeroT, kOneT, 8, pause, block);
}

// The block's pulses sampled every 79 T-states: each edge at the sample
// nearest its time. The recording ends with the last pulse, at the level
// `end_high` asks for, so its closing edge is the pause's to give.
inline Tzx &AsDirect(Tzx &t, const Bytes &block, unsigned pause, bool end_high) {
    std::vector<unsigned> pulses(PilotPulses(block), kPilotT);
    pulses.push_back(kSync1T);
    pulses.push_back(kSync2T);
    for (uint8_t v : block)
        for (int k = 7; k >= 0; k--) {
            const unsigned len = (v >> k) & 1 ? kOneT : kZeroT;
            pulses.push_back(len);
            pulses.push_back(len);
        }
    int level = (pulses.size() - 1) % 2 == 0 ? end_high : !end_high;
    std::vector<uint8_t> samples;
    double t_end = 0;
    for (unsigned len : pulses) {
        t_end += len;
        const size_t until = size_t(t_end / 79 + 0.5);
        while (samples.size() < until)
            samples.push_back(uint8_t(level));
        level ^= 1;
    }
    Bytes data((samples.size() + 7) / 8, 0);
    for (size_t i = 0; i < samples.size(); i++)
        if (samples[i]) data[i / 8] |= uint8_t(0x80 >> (i % 8));
    const unsigned used = samples.size() % 8 ? unsigned(samples.size() % 8) : 8;
    return t.Direct(79, pause, used, data);
}

} // namespace tapetest
