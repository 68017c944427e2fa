// Loading and saving a 128K snapshot (OpenSE BASIC booted on the 128, saved
// with raw pages: 131182 bytes) against the 20 ms frame period. "x_frame" is
// the wall time of one load or save as a fraction of a frame; the goal is 1
// or less, so that F2 and F3 never cost the user a frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "snapshot/snapshot.h"
#include "tools/ui_headless.h"

namespace {

constexpr double kFrameSeconds = 0.020;

std::string scratch_dir, snapshot_path;

// Boots the 128 and saves it once; false when it cannot.
bool SavedMachine() {
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    if (state != 0) return state == 1;
    state = -1;
    // The 128 ROM image comes from the tests' directory when the build names it.
#if defined(MORVELIN_BENCH_TESTROOT)
    if (chdir(MORVELIN_BENCH_TESTROOT) != 0) return false;
#elif defined(MORVELIN_TESTROOT)
    if (chdir(MORVELIN_TESTROOT) != 0) return false;
#endif
    headless_ui_record = false;
    SetXlibDrawing(0);
    if (MachineSetUp("128") != 0) return false;
    for (int f = 0; f < 100; f++) {
        SetSoundClock(0);
        RunTStates(frame_clock.t_frame, 1);
    }
    char tmpl[] = "/tmp/morvelin-snapshot-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    scratch_dir = tmpl;
    snapshot_path = scratch_dir + "/bench.z80";
    if (SaveZ80(snapshot_path.c_str()) != 0) return false;
    atexit([] {
        unlink(snapshot_path.c_str());
        rmdir(scratch_dir.c_str());
    });
    state = 1;
    return true;
}

// The loader's line goes to standard output on every call; keep the
// benchmark's table readable while the loop runs.
class QuietStdout {
  public:
    QuietStdout() {
        fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

  private:
    int saved_;
};

// Wall time of one call of f over the loop, as a fraction of a frame.
template <class F> void TimedAgainstFrame(benchmark::State &state, F f) {
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(f());
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    if (state.iterations() > 0)
        state.counters["x_frame"] = d.count() / double(state.iterations()) / kFrameSeconds;
}

void BM_Load128KSnapshot(benchmark::State &state) {
    if (!SavedMachine()) {
        state.SkipWithError("cannot boot the 128 or save its snapshot");
        return;
    }
    QuietStdout quiet;
    TimedAgainstFrame(state, [] { return Loadz80(snapshot_path.c_str()); });
}
BENCHMARK(BM_Load128KSnapshot)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Save128KSnapshot(benchmark::State &state) {
    if (!SavedMachine()) {
        state.SkipWithError("cannot boot the 128 or save its snapshot");
        return;
    }
    {
        QuietStdout quiet;
        Loadz80(snapshot_path.c_str()); // the 128 state, whatever ran before
    }
    TimedAgainstFrame(state, [] { return SaveZ80(snapshot_path.c_str()); });
}
BENCHMARK(BM_Save128KSnapshot)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
