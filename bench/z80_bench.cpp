// Benchmarks of the processor and the frame loop, each against a reference
// measured in the same run:
// - the Z80 core's instruction loop running a fixed instruction mix
//   (z80_mix.asm) on a bare 64 KiB, in emulated T-states per CPU second,
//   against libz80ex running
//   the same mix from the same memory, the two taking turns;
// - whole 48K frames of OpenSE BASIC's idle loop without drawing, in frames
//   per second and as a multiple of real time (50 frames a second);
// - the same with BASIC busy running a FOR loop, undrawn and drawn
//   (single size, 32 bits), each against the idle undrawn frame of the
//   same run.
// The figures and the ratio are printed after the benchmark table.
#include <benchmark/benchmark.h>
#include <z80ex/z80ex.h>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/autotype.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "tools/ui_headless.h"

namespace {

constexpr uint16_t kMixAddress = 0x8000; // the ORG of z80_mix.asm
constexpr int kSlice = 1000000;          // T-states of each core per iteration
constexpr double kRealFramesPerSecond = 50;

uint8_t mix[0x8000];
size_t mix_size;

bool LoadMix() {
    FILE *f = fopen(MORVELIN_BENCH_MIX, "rb");
    if (!f) return false;
    mix_size = fread(mix, 1, sizeof mix, f);
    fclose(f);
    return mix_size > 0;
}

// A bare 64 KiB with the mix at kMixAddress, for our core and for libz80ex.
void LoadBareMachines() {
    BareProcessorSetUp();
    SetPagingActive(0);
    for (size_t i = 0; i < mix_size; i++)
        WriteByte(uint16_t(kMixAddress + i), mix[i]);
    memset(&pz80, 0, sizeof pz80);
    pz80.PC = kMixAddress;
}

uint8_t ex_mem[0x10000];
Z80EX_BYTE ExRead(Z80EX_CONTEXT *, Z80EX_WORD a, int, void *) { return ex_mem[a]; }
void ExWrite(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *) { ex_mem[a] = v; }
Z80EX_BYTE ExIn(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }
void ExOut(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
Z80EX_BYTE ExVector(Z80EX_CONTEXT *, void *) { return 0xFF; }

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Our core and libz80ex take turns, a slice each per iteration, so that
// both figures and their ratio come from the same moments of the machine
// (a shared machine's load would otherwise tilt the ratio).
void BM_Z80CoreVsLibz80ex(benchmark::State &state) {
    LoadBareMachines();
    memset(ex_mem, 0, sizeof ex_mem);
    memcpy(ex_mem + kMixAddress, mix, mix_size);
    Z80EX_CONTEXT *cpu =
        z80ex_create(ExRead, nullptr, ExWrite, nullptr, ExIn, nullptr, ExOut, nullptr, ExVector, nullptr);
    z80ex_set_reg(cpu, regPC, kMixAddress);
    // Each slice runs the same budget; the fastest slice of each core is the
    // one the machine's other load disturbed least, so the ratio of the
    // fastest slices is what the cores themselves can do.
    double ours_best = 1e30, theirs_best = 1e30, ours_t = 0, theirs_t = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        int t = 0;
        while (t < kSlice)
            t += Z80Run(kSlice - t, 0);
        double t1 = ThreadSeconds();
        int u = 0;
        while (u < kSlice)
            u += z80ex_step(cpu);
        double t2 = ThreadSeconds();
        if (t1 - t0 > 0 && (t1 - t0) / t < ours_best) ours_best = (t1 - t0) / t;
        if (t2 - t1 > 0 && (t2 - t1) / u < theirs_best) theirs_best = (t2 - t1) / u;
        ours_t += t;
        theirs_t += u;
    }
    z80ex_destroy(cpu);
    SetZ80TrapPoints(1); // the other benchmarks boot a Spectrum
    if (ours_t <= 0 || theirs_t <= 0 || ours_best >= 1e30 || theirs_best >= 1e30) return;
    state.counters["Tstates_per_s"] = 1 / ours_best;
    state.counters["z80ex_Tstates_per_s"] = 1 / theirs_best;
    state.counters["ratio"] = theirs_best / ours_best;
}

// OpenSE BASIC booted on the 48K and left at its idle loop (the ROM's
// keyboard scan waiting for a key), frames run as timerfunc runs them. The
// core benchmark leaves a bare machine behind, so every run boots afresh.
bool Boot48() {
    if (chdir(MORVELIN_BENCH_TESTROOT) != 0) return false;
    SetXlibDrawing(0);
    SetFrameDrawing(false);
    if (MachineSetUp("48") != 0) return false;
    for (int i = 0; i < 300; i++)
        timerfunc();
    return true;
}

void BM_Frame48(benchmark::State &state) {
    if (!Boot48()) {
        state.SkipWithError("cannot boot resources/48.rom in " MORVELIN_BENCH_TESTROOT);
        return;
    }
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        timerfunc();
        seconds += ThreadSeconds() - t0;
        frames++;
    }
    if (seconds <= 0) return;
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["x_real_time"] = frames / seconds / kRealFramesPerSecond;
}

// OpenSE BASIC running "10 FOR i=1 TO 1E9: NEXT i": the interpreter's
// own code on every frame, not the idle loop.
bool BootBusy48() {
    if (!Boot48()) return false;
    // The line, then RUN once the editor has taken it.
    for (const char *text : {"10 FOR i=1 TO 1E9: NEXT i\n", "RUN\n"}) {
        std::vector<KeyChord> chords;
        if (!ParseKeyText(text, chords, nullptr)) return false;
        AutoTypeStart(chords, 0);
        while (AutoTypeBusy())
            timerfunc();
        for (int i = 0; i < 100; i++)
            timerfunc();
    }
    return true;
}

alignas(64) uint32_t busy_image[320 * 240];

// Busy BASIC frames, undrawn (range 0) or drawn in 32 bits at single size
// (range 1), as frames per second.
void BM_BusyFrame48(benchmark::State &state) {
    if (!BootBusy48()) {
        state.SkipWithError("cannot boot resources/48.rom in " MORVELIN_BENCH_TESTROOT);
        return;
    }
    const bool drawn = state.range(0) != 0;
    if (drawn) {
        uint8_t cells[16];
        for (int i = 0; i < 16; i++)
            cells[i] = uint8_t(i);
        FillPalettes(8, cells);
    }
    int64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (drawn) {
            SetSoundClock(0);
            ScreenNT_Single32(busy_image, XColors32.data(), XColors32_2);
            SetFlashPhase((FlashPhase() + 1) % 33);
        } else {
            timerfunc();
        }
        seconds += ThreadSeconds() - t0;
        frames++;
        benchmark::ClobberMemory();
    }
    if (seconds <= 0) return;
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["x_real_time"] = frames / seconds / kRealFramesPerSecond;
}

BENCHMARK(BM_Z80CoreVsLibz80ex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame48)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyFrame48)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The console table as usual, keeping each benchmark's counters for the
// summary (with repetitions, the median).
class Keeper : public benchmark::ConsoleReporter {
  public:
    Keeper() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, benchmark::UserCounters> counters;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                counters[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.counters;
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const char *benchmark, const char *counter) const {
        auto b = counters.find(benchmark);
        if (b == counters.end()) return 0;
        auto c = b->second.find(counter);
        return c == b->second.end() ? 0 : c->second.value;
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!LoadMix()) {
        fprintf(stderr, "cannot read the instruction mix %s\n", MORVELIN_BENCH_MIX);
        return 1;
    }
    headless_ui_record = false; // the frame loop would only grow the log

    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();

    double ours = keeper.Get("BM_Z80CoreVsLibz80ex", "Tstates_per_s");
    double theirs = keeper.Get("BM_Z80CoreVsLibz80ex", "z80ex_Tstates_per_s");
    if (ours > 0 && theirs > 0) {
        printf("z80 T-states per second: ours %.0f, libz80ex %.0f\n", ours, theirs);
        printf("z80 ratio vs libz80ex: %.2f\n", ours / theirs);
    }
    double fps = keeper.Get("BM_Frame48", "frames_per_s");
    if (fps > 0) printf("48K frames per second: %.0f (x%.1f real time)\n", fps, fps / kRealFramesPerSecond);
    for (const char *name : {"BM_BusyFrame48/0", "BM_BusyFrame48/1"}) {
        double busy = keeper.Get(name, "frames_per_s");
        if (busy > 0 && fps > 0)
            printf("48K busy BASIC %s frames per second: %.0f (x%.1f real time, %.2f of an idle frame's "
                   "speed)\n",
                   name[15] == '1' ? "drawn" : "undrawn", busy, busy / kRealFramesPerSecond, busy / fps);
    }
    return 0;
}
