// The real-tape input's costs, each against a reference of the same run:
// - a full recovery of a 60-second recording at 22,050 samples a second
//   whose block never checks out, so that all 33 decodes run (two trials,
//   seven rounds of two, the fallback): "ratio" = its CPU time / 60 s,
//   which should be at most 1/20 (0.05);
// - a frame of OpenSE BASIC's idle loop with Direct Tape on (its 882
//   samples read from a regular file, so nothing waits) against the same
//   frame with it off, interleaved: "extra" = on / off - 1, at most 0.05.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "frontend/config.h"
#include "tape/deck.h"
#include "tape/realtape.h"
#include "tools/ui_headless.h"
#include "bench/idle_machine.h"

namespace {

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

constexpr double kRate = 22050;
constexpr double kTStatesPerSample = 3500000.0 / kRate;

// A ROM save as a sound card hears it: levels 200 and 56 with a little noise.
struct Sound {
    std::vector<uint8_t> samples;
    double t = 0, next = 0;
    bool high = false;
    uint32_t noise = 1;
    void Pulse(double tstates) {
        t += tstates;
        while (next < t) {
            noise = noise * 1664525u + 1013904223u;
            samples.push_back(uint8_t((high ? 200 : 56) + int(noise >> 28) - 8));
            next += kTStatesPerSample;
        }
        high = !high;
    }
    void Block(const std::vector<uint8_t> &bytes, int pilot) {
        for (int i = 0; i < pilot; i++)
            Pulse(2168);
        Pulse(667);
        Pulse(735);
        for (uint8_t b : bytes)
            for (int k = 7; k >= 0; k--) {
                Pulse(b >> k & 1 ? 1710 : 855);
                Pulse(b >> k & 1 ? 1710 : 855);
            }
        Pulse(855);
    }
};

// A minute: a pilot and 9,000 data bytes whose checksum is wrong, then silence.
const std::vector<uint8_t> &AMinute() {
    static Sound s;
    if (s.samples.empty()) {
        std::vector<uint8_t> data{0xFF};
        uint32_t x = 7;
        for (int i = 0; i < 9000; i++) {
            x = x * 1103515245 + 12345;
            data.push_back(uint8_t(x >> 16));
        }
        data.push_back(0); // almost surely not the checksum
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < data.size(); i++)
            sum ^= data[i];
        data.back() = uint8_t(sum ^ 0x55);
        s.Block(data, 3224);
        while (s.samples.size() < size_t(60 * kRate))
            s.Pulse(kTStatesPerSample);
        s.samples.resize(size_t(60 * kRate));
    }
    return s.samples;
}

void Drop(const DecodedBlock &) {}

void BM_FullRecoveryOfAMinute(benchmark::State &state) {
    const std::vector<uint8_t> &rec = AMinute();
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        RecoveryTape(uint32_t(rec.size()), rec.data(), Drop);
        seconds += ThreadSeconds() - t0;
        runs++;
    }
    if (runs == 0) return;
    state.counters["fallback"] = rom_summary.verdict_style == 1; // 1: every trial ran and failed
    state.counters["recording_s"] = double(rec.size()) / kRate;
    state.counters["ratio"] = seconds / double(runs) / (double(rec.size()) / kRate);
}

void BM_DirectTapeFrameCost(benchmark::State &state) {
    if (!IdleMachine()) {
        state.SkipWithError("cannot boot OpenSE BASIC from " MORVELIN_TESTROOT);
        return;
    }
    // Enough samples for every frame the benchmark runs.
    char path[] = "/tmp/morvelin-bench-direct-XXXXXX";
    const int fd = mkstemp(path);
    if (fd == -1) {
        state.SkipWithError("cannot make a recording file");
        return;
    }
    std::vector<uint8_t> chunk(882 * 100);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = (i / 20) % 2 ? 200 : 56;
    for (int k = 0; k < 100; k++)
        if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) break;
    close(fd);
    SetRecordingDevice(path);
    using Clock = std::chrono::steady_clock;
    constexpr int64_t kRun = 50; // frames each way in turn, so the reads settle into their rhythm
    double on_s = 0, off_s = 0;
    constexpr int64_t kSettle = 3;
    int64_t frames = 0, on_frames = 0, off_frames = 0;
    for (auto _ : state) {
        const bool on = (frames / kRun) % 2 == 1;
        if (frames % kRun == 0) {
            state.PauseTiming();
            direct_tape_start(on ? 1 : 0);
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        timerfunc();
        const double d = std::chrono::duration<double>(Clock::now() - t0).count();
        // The first frames after a switch settle the caches and the read rhythm.
        if (frames % kRun >= kSettle) {
            (on ? on_s : off_s) += d;
            (on ? on_frames : off_frames)++;
        }
        frames++;
    }
    direct_tape_start(0);
    unlink(path);
    if (on_frames == 0 || off_frames == 0 || off_s <= 0) return;
    state.counters["off_us"] = off_s * 1e6 / double(off_frames);
    state.counters["on_us"] = on_s * 1e6 / double(on_frames);
    state.counters["extra"] = (on_s / double(on_frames)) / (off_s / double(off_frames)) - 1;
}

} // namespace

BENCHMARK(BM_FullRecoveryOfAMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTapeFrameCost)->Unit(benchmark::kMicrosecond)->Iterations(20000);
