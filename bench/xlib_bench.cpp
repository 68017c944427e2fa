// The Xlib mode's share of a frame in which the whole bitmap changes (two
// pixels of every byte, as bench/xlib_cpu.sh's scrolling program does):
// 6144 bytes drawn as the screen hook draws them and the frame's points
// gathered into batches, against the single-size 32-bit renderer drawing
// one frame of the same screen (the processor halted). The counter
// "x_render" is the Xlib work as a multiple of the renderer's frame; the
// X requests themselves are not in it (bench/xlib_cpu.sh measures those).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "display/xlib_draw.h"

namespace {

alignas(64) uint32_t image[320 * 240];
long sunk_points = 0;

void CountPoints(int, const XlibPoint *, int n) { sunk_points += n; }
void CountRects(int, const XlibRect *, int) {}
const XlibSink kCounter = {CountPoints, CountRects};

// A halted processor over a striped screen.
void SetUpMachine() {
    snprintf(Mode, sizeof Mode, "48");
    XLib = 0;
    TRDOS = 0;
    memset(RAM0, 0, sizeof RAM0);
    RAM0[0] = 0x76; // HALT
    rom_at_0000 = RAM0;
    ram_at_c000 = RAM1;
    memset(&pz80, 0, sizeof pz80);
    screen48 = ram_4000_bfff + 0x4000;
    attrib48 = ram_4000_bfff + 0x5800;
    memset(ram_4000_bfff + 0x4000, 0x0F, 6144);
    memset(ram_4000_bfff + 0x5800, 0x38, 768);
    Set_z80times_per_line(35);
    screen_size = 1;
    scan = smoothing = 0;
    FillXLib_Help_Array();
    SetXlibSink(&kCounter);
}

double RenderSeconds() {
    double best = 1e9;
    for (int round = 0; round < 5; round++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; i++) {
            Z80NTtodo = 0;
            ScreenNT_Single32(image, XColors32.data(), XColors32_2);
            benchmark::ClobberMemory();
        }
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count() / 50);
    }
    return best;
}

void BM_XlibFrameOfChanges(benchmark::State &state) {
    SetUpMachine();
    sunk_points = 0;
    const double render = RenderSeconds();
    double best = 1e9;
    uint8_t pattern = 0x0F;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        uint8_t next = uint8_t(pattern >> 1 | pattern << 7);
        XlibBatch(true);
        for (int o = 0; o < 6144; o++) {
            ram_4000_bfff[0x4000 + o] = next;
            XlibDrawByte(o, pattern, next, kInkAndPaper);
        }
        XlibBatch(false);
        pattern = next;
        std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        best = std::min(best, d.count());
    }
    SetXlibSink(nullptr);
    state.counters["x_render"] = best / render;
    state.counters["points"] = double(sunk_points) / double(state.iterations());
}
BENCHMARK(BM_XlibFrameOfChanges);

} // namespace
