// A whole drawn 48K frame (OpenSE BASIC waiting for a key) with each
// renderer variant, against a memset of the same image: the memory
// bandwidth floor. Each variant reports its time as a multiple of that
// memset ("x_memset"); the summary at exit lists them against the limit,
// with the same frame run undrawn for scale (the processor's own share).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "tools/ui_headless.h"

namespace {

constexpr double kLimit = 10.0; // at most this many memsets a frame

alignas(64) uint32_t image[640 * 480];

// Boots OpenSE BASIC once and runs it to its idle loop; false without ROMs.
bool IdleMachine() {
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    if (state != 0) return state == 1;
    state = -1;
#ifdef MORVELIN_TESTROOT
    if (chdir(MORVELIN_TESTROOT) != 0) return false;
#else
    return false;
#endif
    headless_ui_record = false;
    XLib = 0;
    if (MachineSetUp("48") != 0) return false;
    for (int f = 0; f < 200; f++) {
        tcounter = 0;
        RunTStates(t_frame, 1);
    }
    uint8_t cells[16];
    for (int i = 0; i < 16; i++)
        cells[i] = uint8_t(i);
    FillPalettes(8, cells);
    state = 1;
    return true;
}

// Seconds for one memset of n bytes, the best of several rounds.
double MemsetSeconds(size_t n) {
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        const int reps = 200;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; i++) {
            memset(image, i & 0xFF, n);
            benchmark::ClobberMemory();
        }
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count() / reps);
    }
    return best;
}

std::map<std::string, double> &Ratios() {
    static std::map<std::string, double> ratios;
    return ratios;
}

// Printed when the benchmark binary exits, after every run.
struct Summary {
    Summary() { Ratios(); } // built first, so that it outlives the summary
    ~Summary() {
        if (Ratios().empty()) return;
        printf("\nRenderer frame / memset of its image (limit %.0fx for the 32-bit variants):\n", kLimit);
        for (const auto &r : Ratios()) {
            bool limited = r.first.find("ScreenNT_") == 0 && r.first.find("32") != std::string::npos;
            printf("  %-32s %6.2fx%s\n", r.first.c_str(), r.second,
                   limited ? (r.second <= kLimit ? "  ok" : "  OVER THE LIMIT") : "");
        }
    }
} summary;

template <typename Draw> void Frame(benchmark::State &state, const char *name, size_t bytes, Draw draw) {
    if (!IdleMachine()) {
        state.SkipWithError("no OpenSE BASIC in the test root (MORVELIN_TESTROOT)");
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tcounter = 0; // the sound step would restart it every frame
        draw();
        flashcounter = (flashcounter + 1) % 33;
        benchmark::ClobberMemory();
    }
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    double frame = d.count() / double(state.iterations());
    double ratio = frame / MemsetSeconds(bytes);
    state.counters["x_memset"] = ratio;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    Ratios()[name] = ratio;
}

constexpr size_t kSingle = 320 * 240, kDouble = 640 * 480;

void BM_Single8(benchmark::State &s) {
    Frame(s, "ScreenNT_Single8", kSingle, [] {
        ScreenNT_Single8(reinterpret_cast<uint8_t *>(image), CurrentImage().colors.data(),
                         CurrentImage().XColors8_2.data());
    });
}
void BM_Single16(benchmark::State &s) {
    Frame(s, "ScreenNT_Single16", kSingle * 2, [] {
        ScreenNT_Single16(reinterpret_cast<uint16_t *>(image), XColors16.data(), XColors16_2.data());
    });
}
void BM_Single32(benchmark::State &s) {
    Frame(s, "ScreenNT_Single32", kSingle * 4,
          [] { ScreenNT_Single32(image, XColors32.data(), XColors32_2); });
}
void BM_Double8(benchmark::State &s) {
    Frame(s, "ScreenNT_Double8", kDouble,
          [] { ScreenNT_Double8(reinterpret_cast<uint8_t *>(image), CurrentImage().colors.data()); });
}
void BM_Double16(benchmark::State &s) {
    Frame(s, "ScreenNT_Double16", kDouble * 2,
          [] { ScreenNT_Double16(reinterpret_cast<uint16_t *>(image), XColors16.data()); });
}
void BM_Double32(benchmark::State &s) {
    Frame(s, "ScreenNT_Double32", kDouble * 4, [] { ScreenNT_Double32(image, XColors32.data()); });
}

// The processor alone through the same frame, against the 320x240 32-bit memset.
void BM_UndrawnFrame(benchmark::State &s) {
    Frame(s, "undrawn frame (vs 320x240x4)", kSingle * 4, [] { RunTStates(t_frame, 1); });
}

// The floors themselves, for reading the ratios.
void BM_MemsetImage(benchmark::State &state) {
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        memset(image, 0x55, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

} // namespace

BENCHMARK(BM_Single8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Single16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Single32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndrawnFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetImage)
    ->Arg(kSingle)
    ->Arg(kSingle * 2)
    ->Arg(kSingle * 4) // = kDouble
    ->Arg(kDouble * 2)
    ->Arg(kDouble * 4)
    ->Unit(benchmark::kMicrosecond);
