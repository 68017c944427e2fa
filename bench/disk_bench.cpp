// The disk controller's costs:
// - a data-register read (port 0x7F through InPort while TR-DOS is paged
//   in, during a multi-sector read) against an ordinary port read (the
//   keyboard at 0xFE): "ratio" should be at most 2;
// - a figure, not a goal: the emulated milliseconds a 4096-byte
//   multi-sector read takes from the command to the last byte, read by the
//   stand-in TR-DOS ROM's polling loop (tests/disk/trdos_test.asm).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "disk/betadisk.h"
#include "disk/drives.h"

namespace {

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Runs f with standard output silenced (the controller reports every
// multi-sector read there).
template <typename F> void Quietly(F f) {
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    f();
    fflush(stdout);
    if (saved >= 0) dup2(saved, 1);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
}

uint64_t tstates = 0;
int64_t EmulatedNow() { return int64_t(1000000 + tstates / 3500); }

// A formatted-looking image in a private directory, in drive A.
struct BenchImage {
    std::string dir, path;
    BenchImage() {
        char t[] = "/tmp/morvelin-disk-bench-XXXXXX";
        if (!mkdtemp(t)) return;
        dir = t;
        path = dir + "/bench.trd";
        std::vector<uint8_t> image(static_cast<size_t>(kTrdImageSize));
        for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 13 + i / 256);
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) return;
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
        DrivesReset();
        FdcReset();
        SelectTRDFile(0, path.c_str(), 0);
    }
    ~BenchImage() {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    bool ok() const { return Drive(0).image_path[0] == '/'; }
};

void BM_DataRegisterReadVsPortRead(benchmark::State &state) {
    BenchImage image;
    if (!image.ok()) {
        state.SkipWithError("cannot make the benchmark image");
        return;
    }
    FdcSetClock(EmulatedNow);
    OutPortTRDOS(0xFF, 0x3C);
    constexpr int kReads = 4096;
    double disk_s = 1e30, plain_s = 1e30;
    bool disk_first = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; pass++) {
            bool disk = (pass == 0) == disk_first;
            if (disk) {
                Quietly([] {
                    OutPortTRDOS(0x5F, 1);
                    OutPortTRDOS(0x1F, 0x90); // a whole track waits in the data register
                });
            }
            TRDOS = disk ? 1 : 0;
            double t0 = ThreadSeconds();
            if (disk) {
                for (int i = 0; i < kReads; i++) benchmark::DoNotOptimize(InPort(0x7F, 0x00));
            } else {
                for (int i = 0; i < kReads; i++) benchmark::DoNotOptimize(InPort(0xFE, 0xFE));
            }
            double t = ThreadSeconds() - t0;
            double &best = disk ? disk_s : plain_s;
            if (t < best) best = t;
        }
        disk_first = !disk_first;
    }
    TRDOS = 0;
    FdcSetClock(nullptr);
    if (plain_s <= 0 || plain_s >= 1e30) return;
    state.counters["data_read_ns"] = disk_s * 1e9 / kReads;
    state.counters["port_read_ns"] = plain_s * 1e9 / kReads;
    state.counters["ratio"] = disk_s / plain_s;
}
BENCHMARK(BM_DataRegisterReadVsPortRead)->Iterations(2000);

void BM_MultiSectorReadEmulatedTime(benchmark::State &state) {
    BenchImage image;
    FILE *f = fopen(MORVELIN_BENCH_TRDOS_ROM, "rb");
    size_t n = f ? fread(ROMTRD, 1, sizeof ROMTRD, f) : 0;
    if (f) fclose(f);
    if (!image.ok() || n != sizeof ROMTRD) {
        state.SkipWithError("cannot read " MORVELIN_BENCH_TRDOS_ROM " or make the image");
        return;
    }
    snprintf(Mode, sizeof Mode, "Pentagon");
    XLib = 0;
    RAM5 = ram_4000_bfff + 0x4000;
    RAM2 = ram_4000_bfff + 0x8000;
    ram_at_c000 = RAM0;
    rom_at_0000 = ROM1;
    FdcSetClock(EmulatedNow);
    double ms = 0;
    for (auto _ : state) {
        // CALL 3D06h with A = 90h (read sectors), B = 3Ch (drive A), D = 1, HL = 8000h.
        pz80.AF.b.h = 0x90;
        pz80.BC.b.h = 0x3C;
        pz80.DE.b.h = 1;
        pz80.HL.w = 0x8000;
        pz80.SP = 0x5FFE;
        WriteByte(0x5FFE, 0x00);
        WriteByte(0x5FFF, 0x70); // returns to 7000h
        pz80.PC = 0x3D06;
        uint64_t start = tstates;
        Quietly([&] {
            while (pz80.PC != 0x7000 && tstates - start < 100000000) tstates += uint64_t(Z80Step(0));
        });
        ms = double(tstates - start) / 3500.0;
    }
    TRDOS = 0;
    FdcSetClock(nullptr);
    state.counters["emulated_ms"] = ms;
    state.counters["bytes"] = ReadByte(0x5B04) | ReadByte(0x5B05) << 8;
}
BENCHMARK(BM_MultiSectorReadEmulatedTime)->Iterations(20);

} // namespace
