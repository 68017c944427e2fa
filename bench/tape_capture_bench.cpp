// The MIC capture's costs, each against a reference measured in the same run:
// - decoding the MIC recording of a ROM save of a 6912-byte screen (header
//   and data, levels as the tape tick records them: one every 168 T-states)
//   against the recording's duration: "ratio" should be at most 0.001;
// - the activity check at the start of a frame while nothing is being saved
//   (the frame's still recording scanned and dropped) against the emulated
//   frame itself on OpenSE BASIC's idle loop: "ratio" at most 0.01. Each
//   check is timed with the clock around it, so the figure is an upper bound.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "tape/capture.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "tools/ui_headless.h"
#include "bench/idle_machine.h"

namespace {

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

constexpr double kTStatesPerLevel = 168; // two tape ticks of 84 T-states
constexpr double kLevelsPerSecond = 3500000.0 / kTStatesPerLevel;

// The levels a ROM save leaves in the MIC recording: pulses in T-states
// sampled every kTStatesPerLevel, the level turning at each pulse's end.
struct MicSave {
    std::vector<uint8_t> levels;
    double t = 0, next_sample = 0;
    bool high = false;
    void Pulse(double tstates) {
        t += tstates;
        while (next_sample < t) {
            levels.push_back(high ? 250 : 5);
            next_sample += kTStatesPerLevel;
        }
        high = !high;
    }
    void Block(const std::vector<uint8_t> &bytes, int pilot_pulses) {
        for (int i = 0; i < pilot_pulses; i++)
            Pulse(2168);
        Pulse(667);
        Pulse(735);
        for (uint8_t b : bytes)
            for (int k = 7; k >= 0; k--) {
                const double p = b >> k & 1 ? 1710 : 855;
                Pulse(p);
                Pulse(p);
            }
        Pulse(855);
        Pulse(3500000); // a second of silence
    }
};

const std::vector<uint8_t> &ScreenSaveRecording() {
    static MicSave save;
    if (save.levels.empty()) {
        std::vector<uint8_t> header{0x00, 3,   'S', 'C',  'R',  'E',  'E',  'N',  ' ',
                                    ' ',  ' ', ' ', 0x00, 0x1B, 0x00, 0x40, 0x00, 0x80};
        std::vector<uint8_t> data{0xFF};
        uint32_t x = 12345;
        for (int i = 0; i < 6912; i++) {
            x = x * 1103515245 + 12345;
            data.push_back(uint8_t(x >> 16));
        }
        for (auto *b : {&header, &data}) {
            uint8_t sum = 0;
            for (uint8_t v : *b)
                sum ^= v;
            b->push_back(sum);
        }
        save.Pulse(3500000);
        save.Block(header, 8064);
        save.Block(data, 3224);
    }
    return save.levels;
}

void BM_DecodeMicRecordingOfAScreen(benchmark::State &state) {
    const std::vector<uint8_t> &rec = ScreenSaveRecording();
    headless_ui_record = false;
    FreeTape();
    double seconds = 0;
    int64_t runs = 0;
    int blocks = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        DecodeMicRecording(rec.data(), uint32_t(rec.size()));
        seconds += ThreadSeconds() - t0;
        runs++;
        state.PauseTiming();
        blocks = 0;
        for (TapeBlock *p = tape_store.first; p; p = p->next)
            blocks++;
        FreeTape();
        state.ResumeTiming();
    }
    if (runs == 0) return;
    const double duration = double(rec.size()) / kLevelsPerSecond;
    state.counters["blocks"] = blocks;
    state.counters["recording_s"] = duration;
    state.counters["ratio"] = seconds / double(runs) / duration;
}

void BM_MicActivityCheckVsFrame(benchmark::State &state) {
    if (!IdleMachine()) {
        state.SkipWithError("cannot boot OpenSE BASIC from " MORVELIN_TESTROOT);
        return;
    }
    ResetMicCapture();
    using Clock = std::chrono::steady_clock;
    double frame_s = 0, check_s = 0;
    int64_t frames = 0;
    uint32_t recorded = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        RunTStates(frame_clock.t_frame, 1);
        const auto t1 = Clock::now();
        recorded = MicRecordedBytes();
        ScanMicCapture();
        const auto t2 = Clock::now();
        frame_s += std::chrono::duration<double>(t1 - t0).count();
        check_s += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    if (frames == 0 || frame_s <= 0) return;
    state.counters["levels_a_frame"] = recorded;
    state.counters["check_ns"] = check_s * 1e9 / double(frames);
    state.counters["frame_us"] = frame_s * 1e6 / double(frames);
    state.counters["ratio"] = check_s / frame_s;
}

} // namespace

BENCHMARK(BM_DecodeMicRecordingOfAScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MicActivityCheckVsFrame)->Unit(benchmark::kMicrosecond);
