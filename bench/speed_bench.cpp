// The fastest the emulation runs: whole drawn frames of an idle 48K
// (OpenSE BASIC waiting for a key, 32-bit single size) at 3.5 and 70 MHz,
// through timerfunc as the window runs them. Each reports "x_realtime", how
// many times faster than the machine's 50 frames a second it goes (the
// wall clock is the reference); the summary at exit puts 70 MHz against
// 3.5 MHz in the same run. A figure for the compass, no goal.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "bench/idle_machine.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/speed.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "tools/ui_headless.h"

namespace {

alignas(64) uint32_t frame_image[640 * 480];

// The idle machine drawing every frame into the image, as the window does.
bool BootIdle48() {
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    if (state != 0) return state == 1;
    state = -1;
    if (!IdleMachine()) return false;
    uint8_t cells[16] = {};
    SetImageDepth(24);
    FillPalettes(CurrentImage().depth, cells);
    SetScreenSize(1);
    AttachImage(frame_image);
    SetFrameDrawing(true);
    SetDrawEvery(1);
    state = 1;
    return true;
}

std::map<int, double> &RealTime() {
    static std::map<int, double> figures;
    return figures;
}

struct Summary {
    Summary() { RealTime(); }
    ~Summary() {
        if (RealTime().count(35) == 0 || RealTime().count(700) == 0) return;
        printf("\nIdle 48K, drawn frames, as a multiple of real time (50 frames a second):\n");
        printf("  3.5 MHz %8.1fx\n  70 MHz  %8.1fx  (%.3f of the 3.5 MHz pace for 20 times the T-states)\n",
               RealTime()[35], RealTime()[700], RealTime()[700] / RealTime()[35]);
    }
} summary;

void BM_IdleFrameAtClock(benchmark::State &state) {
    if (!BootIdle48()) {
        state.SkipWithError("no OpenSE BASIC in the test root (MORVELIN_TESTROOT)");
        return;
    }
    const int clock = int(state.range(0));
    setZ80spd_100(nullptr, clock, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        timerfunc();
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    const double fps = double(state.iterations()) / d.count();
    state.counters["frames_per_s"] = fps;
    state.counters["x_realtime"] = fps / 50;
    RealTime()[clock] = fps / 50;
    setZ80spd_100(nullptr, 35, nullptr);
}

} // namespace

BENCHMARK(BM_IdleFrameAtClock)->Arg(35)->Arg(700)->Unit(benchmark::kMicrosecond);
