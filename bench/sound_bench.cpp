// The sound's two figures. SoundFrame: one frame of synthesis (882 samples,
// three tones, one on the envelope, noise on one channel or on all three,
// fourteen logged writes) against emulating the same 48K frame's 69888
// T-states in the same loop; "x_frame" is their ratio (limit 0.05). FifoPacing: the blocking write
// into a FIFO whose reader takes 176400 bytes a second (44100 Hz stereo)
// must hold UpdateSoundBuffer to 50 frames a second; "fps" and "x_50".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/idle_machine.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "tools/ui_headless.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNoiseOnA = 0x30, kNoiseOnAll = 0x00; // register 7: every tone on

// A music player's registers: tones on A, B, C, C on the envelope, and the
// mixer (register 7) given: noise on some channels.
void PlayerSetUp(uint8_t mixer) {
    const uint8_t regs[14] = {0x1C, 0x01, 0xFD, 0x00, 0x7E, 0x02, 0x0C, mixer, 15, 11, 0x10, 0x40, 0x00, 14};
    for (uint8_t r = 0; r < 14; r++)
        AYWriteReg(r, regs[r]);
}

// The writes a player makes each interrupt, spread over the frame's start:
// registers 0-12 (13 would restart the envelope) and a beeper change.
void PlayerFrame(int frame) {
    for (uint8_t r = 0; r < 13; r++) {
        SetSoundClock(200 + 40 * r);
        AYWriteReg(r, r == 0 ? uint8_t(0x10 + (frame & 0x3F)) : AyRegister(r));
    }
    AYWriteRegNV(PSG_BEEPER, (frame & 1) ? 0x10 : 0);
}

void BM_SoundFrame(benchmark::State &state) {
    if (!IdleMachine()) {
        state.SkipWithError("no OpenSE BASIC in the test root");
        return;
    }
    SoundcardClose();
    SetSoundOn(true); // nothing open: the frame is made and mixed, the write goes nowhere
    SetSoundFrequency(44100);
    SetFramePeriodMs(19);
    SetSOUND_TICKS_PER_FRAME();
    PlayerSetUp(uint8_t(state.range(0)));
    state.SetLabel(state.range(0) == kNoiseOnA ? "noise on A" : "noise on A, B and C");
    double synth = 0, emulate = 0;
    int frame = 0;
    for (auto _ : state) {
        PlayerFrame(frame++);
        SetSoundClock(frame_clock.t_frame);
        auto t0 = Clock::now();
        UpdateSoundBuffer();
        auto t1 = Clock::now();
        RunTStates(frame_clock.t_frame, 1);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(SoundDeviceSamples()[0]);
        synth += std::chrono::duration<double>(t1 - t0).count();
        emulate += std::chrono::duration<double>(t2 - t1).count();
    }
    SetSoundOn(false);
    const double n = double(state.iterations());
    state.counters["sound_us"] = synth / n * 1e6;
    state.counters["frame_us"] = emulate / n * 1e6;
    state.counters["x_frame"] = synth / emulate;
}

// Takes bytes from the FIFO at a fixed rate until told to stop.
void FixedRateReader(int fd, double bytes_per_second, const std::atomic<bool> &stop) {
    std::vector<char> buf(65536);
    const auto start = Clock::now();
    double consumed = 0;
    while (!stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double due =
            std::chrono::duration<double>(Clock::now() - start).count() * bytes_per_second - consumed;
        size_t want = due > double(buf.size()) ? buf.size() : due > 0 ? size_t(due) : 0;
        if (want == 0) continue;
        ssize_t r = read(fd, buf.data(), want);
        if (r > 0)
            consumed += double(r);
        else
            consumed = std::chrono::duration<double>(Clock::now() - start).count() * bytes_per_second;
    }
}

void BM_FifoPacing(benchmark::State &state) {
    char tmpl[] = "/tmp/morvelin-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string fifo = std::string(tmpl) + "/fifo";
    mkfifo(fifo.c_str(), 0600);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    SetSoundDevice(fifo.c_str());
    SetSoundFrequency(44100);
    SetFramePeriodMs(19);
    SetSOUND_TICKS_PER_FRAME();
    if (reader == -1 || SoundcardInit(0) != 0) {
        state.SkipWithError("cannot open the FIFO");
        return;
    }
    SetSoundOn(true);
    std::atomic<bool> stop{false};
    std::thread consumer(FixedRateReader, reader, 176400.0, std::cref(stop));
    constexpr int kWarmUp = 10, kFrames = 150; // the pipe's 93 ms fill at once, then 3 s paced
    double fps = 0;
    for (auto _ : state) {
        for (int f = 0; f < kWarmUp; f++) {
            SetSoundClock(69888);
            UpdateSoundBuffer();
        }
        auto t0 = Clock::now();
        for (int f = 0; f < kFrames; f++) {
            SetSoundClock(69888);
            UpdateSoundBuffer();
        }
        fps = kFrames / std::chrono::duration<double>(Clock::now() - t0).count();
    }
    SetSoundOn(false);
    SoundcardClose();
    stop = true;
    consumer.join();
    close(reader);
    unlink(fifo.c_str());
    rmdir(tmpl);
    state.counters["fps"] = fps;
    state.counters["x_50"] = fps / 50;
}

} // namespace

BENCHMARK(BM_SoundFrame)->Arg(kNoiseOnA)->Arg(kNoiseOnAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FifoPacing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
