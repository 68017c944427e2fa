// A whole drawn 48K frame (OpenSE BASIC waiting for a key) with each
// renderer variant, against a memset of the same image: the memory
// bandwidth floor. Each variant draws into the attached image as the window
// does, where lines left as they were stay standing; the "redrawn" figures
// say the image was written by somebody else before every frame, so that
// every line is drawn. Each reports its time as a multiple of that memset
// ("x_memset"); the summary at exit lists them against the limits, with the
// same frame run undrawn (the processor's own share) and drawn by the beam
// alone (the renderer's own share) for scale.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/idle_machine.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "tools/ui_headless.h"

namespace {

constexpr double kLimit = 10.0;    // at most this many memsets a frame
constexpr double kBeamLimit = 3.0; // the renderer's own share of it

alignas(64) uint32_t image[640 * 480];

// The idle machine, with depth-8 cells that are the colour indexes.
bool IdleMachineDrawn() {
    if (!IdleMachine()) return false;
    static bool palettes = false;
    if (!palettes) {
        uint8_t cells[16];
        for (int i = 0; i < 16; i++)
            cells[i] = uint8_t(i);
        FillPalettes(8, cells);
        palettes = true;
    }
    return true;
}

// This thread's processor time: the machine may be shared, and both sides
// of every ratio are measured alike.
double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Seconds for one memset of n bytes, the best of several rounds.
double MemsetSeconds(size_t n) {
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        const int reps = 200;
        const double t0 = ThreadSeconds();
        for (int i = 0; i < reps; i++) {
            memset(image, i & 0xFF, n);
            benchmark::ClobberMemory();
        }
        best = std::min(best, (ThreadSeconds() - t0) / reps);
    }
    return best;
}

struct Ratio {
    double ratio = 0;
    double limit = 0; // 0: for scale
};
std::map<std::string, Ratio> &Ratios() {
    static std::map<std::string, Ratio> ratios;
    return ratios;
}

// Printed when the benchmark binary exits, after every run.
struct Summary {
    Summary() { Ratios(); } // built first, so that it outlives the summary
    ~Summary() {
        if (Ratios().empty()) return;
        printf("\nRenderer frame / memset of its image (limit %.0fx for the 32-bit variants, %.0fx for the "
               "beam alone):\n",
               kLimit, kBeamLimit);
        for (const auto &r : Ratios())
            printf("  %-40s %6.2fx%s\n", r.first.c_str(), r.second.ratio,
                   r.second.limit == 0 ? "" : r.second.ratio <= r.second.limit ? "  ok" : "  OVER THE LIMIT");
    }
} summary;

template <typename Draw>
void Frame(benchmark::State &state, const char *name, double limit, size_t bytes, Draw draw) {
    if (!IdleMachineDrawn()) {
        state.SkipWithError("no OpenSE BASIC in the test root (MORVELIN_TESTROOT)");
        return;
    }
    const double t0 = ThreadSeconds();
    for (auto _ : state) {
        SetSoundClock(0); // the sound step would restart it every frame
        draw();
        SetFlashPhase((FlashPhase() + 1) % 33);
        benchmark::ClobberMemory();
    }
    double frame = (ThreadSeconds() - t0) / double(state.iterations());
    double ratio = frame / MemsetSeconds(bytes);
    state.counters["x_memset"] = ratio;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    Ratios()[name] = Ratio{ratio, limit};
}

// The image attached as the window attaches its own; every line drawn
// again when `redrawn`.
void Attached(int depth, int scale, bool redrawn = false) {
    if (CurrentImage().vs32 != image || CurrentImage().depth != depth || ScreenSize() != scale) {
        AttachImage(image);
        SetImageDepth(depth);
        SetScreenSize(scale);
    }
    if (redrawn) ImageWritten();
}

constexpr size_t kSingle = 320 * 240, kDouble = 640 * 480;

void BM_Single8(benchmark::State &s) {
    Frame(s, "single size 8-bit", 0, kSingle, [] {
        Attached(8, 1);
        RenderCurrentFrame();
    });
}
void BM_Single16(benchmark::State &s) {
    Frame(s, "single size 16-bit", 0, kSingle * 2, [] {
        Attached(16, 1);
        RenderCurrentFrame();
    });
}
void BM_Single32(benchmark::State &s) {
    Frame(s, "single size 32-bit", kLimit, kSingle * 4, [] {
        Attached(24, 1);
        RenderCurrentFrame();
    });
}
void BM_Single32Redrawn(benchmark::State &s) {
    Frame(s, "single size 32-bit, redrawn", kLimit, kSingle * 4, [] {
        Attached(24, 1, true);
        RenderCurrentFrame();
    });
}
void BM_Double8(benchmark::State &s) {
    Frame(s, "double size 8-bit", 0, kDouble, [] {
        Attached(8, 2);
        RenderCurrentFrame();
    });
}
void BM_Double16(benchmark::State &s) {
    Frame(s, "double size 16-bit", 0, kDouble * 2, [] {
        Attached(16, 2);
        RenderCurrentFrame();
    });
}
void BM_Double32(benchmark::State &s) {
    Frame(s, "double size 32-bit", kLimit, kDouble * 4, [] {
        Attached(24, 2);
        RenderCurrentFrame();
    });
}
void BM_Double32Redrawn(benchmark::State &s) {
    Frame(s, "double size 32-bit, redrawn", kLimit, kDouble * 4, [] {
        Attached(24, 2, true);
        RenderCurrentFrame();
    });
}

// The processor alone through the same frame, against the 320x240 32-bit memset.
void BM_UndrawnFrame(benchmark::State &s) {
    Frame(s, "undrawn frame (vs 320x240x4)", 0, kSingle * 4, [] { RunTStates(frame_clock.t_frame, 1); });
}

// The renderer's own share: the beam draws the 32-bit single size frame,
// without the processor.
template <bool Redrawn> void BeamOnly32() {
    Attached(24, 1, Redrawn);
    if (!BeamAttach()) return;
    BeamFrameBegin(SoundClock());
    BeamFrameEnd(); // every line at once, as when nothing changed in the frame
}
void BM_BeamOnly32(benchmark::State &s) {
    Frame(s, "beam only, single size 32-bit", kBeamLimit, kSingle * 4, BeamOnly32<false>);
}
void BM_BeamOnly32Redrawn(benchmark::State &s) {
    Frame(s, "beam only, single size 32-bit, redrawn", kBeamLimit, kSingle * 4, BeamOnly32<true>);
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
BENCHMARK(BM_Single32Redrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Double32Redrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndrawnFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeamOnly32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BeamOnly32Redrawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetImage)
    ->Arg(kSingle)
    ->Arg(kSingle * 2)
    ->Arg(kSingle * 4) // = kDouble
    ->Arg(kDouble * 2)
    ->Arg(kDouble * 4)
    ->Unit(benchmark::kMicrosecond);
