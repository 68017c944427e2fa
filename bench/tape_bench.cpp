// The tape's costs, each against a reference measured in the same run:
// - tapeF on its common path (no tick) against the average instruction of
//   the Z80 mix (z80_mix.asm) it follows: "ratio" should be at most 0.1
//   (a figure near 0 can come out a little below it: it is a difference);
// - synthesising a 6912-byte ROM block (a 48K screen) against the time the
//   signal takes to play: "ratio" should be below 1/5000 (0.0002);
// - the load trap copying the same block, as a fraction of a 20 ms frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "core/z80.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The mix on a bare 64 KiB at its ORG, as the Z80 benchmark runs it.
bool BareMachineWithMix() {
    FILE *f = fopen(MORVELIN_BENCH_MIX, "rb");
    if (!f) return false;
    static uint8_t mix[0x8000];
    size_t n = fread(mix, 1, sizeof mix, f);
    fclose(f);
    if (n == 0) return false;
    BareProcessorSetUp();
    for (size_t i = 0; i < n; i++)
        WriteByte(uint16_t(0x8000 + i), mix[i]);
    memset(&pz80, 0, sizeof pz80);
    pz80.PC = 0x8000;
    return true;
}

// The instructions alone, then each followed by tapeF as the frame loop
// does: the difference is tapeF's cost. The counter is kept far from a tick
// in both loops alike.
void BM_TapeStepVsZ80Instruction(benchmark::State &state) {
    if (!BareMachineWithMix()) {
        state.SkipWithError("cannot read the instruction mix " MORVELIN_BENCH_MIX);
        return;
    }
    tape_deck.pos = tape_deck.len = 0;
    constexpr int kSlice = 1000000;
    // The fastest slice of each loop is the one the machine's other load
    // disturbed least; the order alternates so neither loop always runs first.
    double alone_s = 1e30, with_s = 1e30;
    int64_t instructions = 0;
    bool alone_first = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            bool alone = (pass == 0) == alone_first;
            double t0 = ThreadSeconds();
            if (alone) {
                for (int i = 0; i < kSlice; i++) {
                    if ((i & 15) == 0) tape_deck.tick_countdown = 30000;
                    benchmark::DoNotOptimize(Z80Step(0));
                }
            } else {
                for (int i = 0; i < kSlice; i++) {
                    if ((i & 15) == 0) tape_deck.tick_countdown = 30000;
                    tapeF(Z80Step(0));
                }
            }
            double t = ThreadSeconds() - t0;
            double &best = alone ? alone_s : with_s;
            if (t < best) best = t;
        }
        alone_first = !alone_first;
        instructions += kSlice;
    }
    SetZ80TrapPoints(1);
    if (alone_s <= 0 || alone_s >= 1e30 || instructions == 0) return;
    const double z80_ns = alone_s * 1e9 / kSlice;
    const double tape_ns = (with_s - alone_s) * 1e9 / kSlice;
    state.counters["z80_instruction_ns"] = z80_ns;
    state.counters["tapeF_ns"] = tape_ns;
    state.counters["ratio"] = tape_ns / z80_ns;
}

// A 6912-byte screen as a ROM data block: flag, bytes, checksum.
const TapeBlock &ScreenBlock() {
    static std::vector<uint8_t> data;
    static RomBlockParams params{1000, 6914};
    static TapeBlock block{};
    if (data.empty()) {
        data.push_back(0xFF);
        uint32_t x = 12345;
        uint8_t sum = 0xFF;
        for (int i = 0; i < 6912; i++) {
            x = x * 1103515245 + 12345;
            data.push_back(uint8_t(x >> 16));
            sum ^= data.back();
        }
        data.push_back(sum);
        block.kind = 0x10;
        block.length = int32_t(data.size());
        block.data = data.data();
        block.params = &params;
        block.params_length = sizeof params;
    }
    return block;
}

void BM_SynthesiseRomBlock(benchmark::State &state) {
    const TapeBlock &block = ScreenBlock();
    double seconds = 0;
    uint32_t samples = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        uint32_t pos = 0;
        double t0 = ThreadSeconds();
        Fill(tape_signal, &pos, &block);
        seconds += ThreadSeconds() - t0;
        benchmark::DoNotOptimize(tape_signal[pos / 16]);
        samples = pos;
        runs++;
    }
    if (runs == 0 || samples == 0) return;
    const double play = double(samples) / TAPE_RATE;
    state.counters["samples"] = samples;
    state.counters["play_s"] = play;
    state.counters["ratio"] = seconds / double(runs) / play;
}

void BM_TrapLoadScreen(benchmark::State &state) {
    static TapeBlock block = ScreenBlock();
    SetModelName("48");
    SetXlibDrawing(0);
    SetTrdosPaged(0);
    SetRamAtC000(RamBank(1));
    tape_store.current = &block;
    double seconds = 0;
    int64_t loads = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        TapeTrapLoadBytes(0x4000, 6912);
        seconds += ThreadSeconds() - t0;
        loads++;
    }
    tape_store.current = nullptr;
    if (loads) state.counters["x_frame"] = seconds / double(loads) / 0.020;
}

} // namespace

BENCHMARK(BM_TapeStepVsZ80Instruction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthesiseRomBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrapLoadScreen)->Unit(benchmark::kMicrosecond);
