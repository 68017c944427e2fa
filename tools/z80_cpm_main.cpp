// z80-cpm: runs a CP/M .COM program on the bare Z80 (64 KiB of RAM, no ROM,
// no tape traps, no TR-DOS paging) with just the BDOS console output that
// instruction exercisers use. Not emulated: the rest of the BDOS (console
// input, files), the BIOS, and any interrupt source but the optional timer.
// Ports go to the Spectrum port decoder, so most of them read 0xFF.
#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "tools/ui_headless.h"

namespace {

constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint16_t kBdos = 0xFE00;     // also the top of the TPA, the word at 0x0006
constexpr uint16_t kWarmBoot = 0xFF03; // BIOS warm-boot entry, where 0x0000 jumps
constexpr int kExitUsage = 2;

enum BdosFunction : uint8_t { kSystemReset = 0, kConsoleOutput = 2, kPrintString = 9 };

void Usage() {
    fprintf(stderr, "usage: z80-cpm FILE.com [--stats] [--int-every N] [--max-tstates N]\n"
                    "  Runs a CP/M program on a bare Z80 with BDOS console output (functions 2 and 9).\n"
                    "  The run ends at a jump to 0000h or BDOS function 0 (exit status 0).\n"
                    "  --stats          print the T-states executed and the emulated MHz on stderr\n"
                    "  --int-every N    offer a maskable interrupt at the first instruction boundary\n"
                    "                   after every N T-states (accepted only if enabled then)\n"
                    "  --max-tstates N  give up after N T-states (exit status 3)\n");
}

bool ParseCount(const char *text, uint64_t *value) {
    char *end;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno || end == text || *end || v == 0 || text[0] == '-') return false;
    *value = v;
    return true;
}

void Poke(uint16_t address, uint8_t value) { WriteByte(address, value); }

void PokeWord(uint16_t address, uint16_t value) {
    Poke(address, value & 0xFF);
    Poke(uint16_t(address + 1), value >> 8);
}

// A bare 64 KiB of zeroed RAM: RAM0 at 0x0000 (writable because it is
// rom_at_0000), banks 5 and 2 in ram_4000_bfff, RAM1 at 0xC000.
void BareMachine() {
    BareProcessorSetUp();
    SetPagingActive(0);
    SetKempstonMouse(0);
    headless_ui_record = false; // nobody reads the log here
    SetDataBus(0xFF);
    Z80SetStopPage(0x00, true); // runs return before the warm boot and the BDOS
}

// Page zero as a program expects it: JP to the warm boot at 0x0000, JP to the
// BDOS at 0x0005 (whose address is the top of the TPA), and a stack below
// that top holding the return address 0x0000.
void CpmPageZero() {
    Poke(0x0000, 0xC3);
    PokeWord(0x0001, kWarmBoot);
    Poke(0x0005, 0xC3);
    PokeWord(0x0006, kBdos);
    Poke(kBdos, 0xC9);
    Poke(kWarmBoot, 0xC3);
    PokeWord(kWarmBoot + 1, 0x0000);
    pz80.SP = kBdos - 2;
    PokeWord(pz80.SP, 0x0000);
    pz80.PC = kLoadAddress;
}

// Answers the BDOS call at PC = 5; returns false when the program ends.
bool Bdos() {
    switch (pz80.BC.b.l) {
    case kSystemReset: return false;
    case kConsoleOutput: putchar(pz80.DE.b.l); break;
    case kPrintString: {
        uint16_t a = pz80.DE.w;
        for (int n = 0; n < 0x10000 && ReadByte(a) != '$'; n++, a++)
            putchar(ReadByte(a));
        break;
    }
    default: break; // the rest of the BDOS does not exist here
    }
    pz80.PC = ReadByte(pz80.SP) | ReadByte(uint16_t(pz80.SP + 1)) << 8;
    pz80.SP += 2;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const char *path = nullptr;
    bool stats = false;
    uint64_t int_every = 0, max_tstates = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--stats")) {
            stats = true;
        } else if (!strcmp(argv[i], "--int-every") || !strcmp(argv[i], "--max-tstates")) {
            uint64_t *value = argv[i][2] == 'i' ? &int_every : &max_tstates;
            if (i + 1 == argc || !ParseCount(argv[i + 1], value)) {
                fprintf(stderr, "z80-cpm: %s needs a positive number\n", argv[i]);
                Usage();
                return kExitUsage;
            }
            i++;
        } else if (argv[i][0] == '-' || path) {
            Usage();
            return kExitUsage;
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        Usage();
        return kExitUsage;
    }

    static uint8_t program[0x10000];
    const size_t tpa = kBdos - kLoadAddress;
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "z80-cpm: %s: %s\n", path, strerror(errno));
        return kExitUsage;
    }
    size_t size = fread(program, 1, sizeof program, f);
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        fprintf(stderr, "z80-cpm: %s: read error\n", path);
        return kExitUsage;
    }
    if (size > tpa) {
        fprintf(stderr, "z80-cpm: %s: larger than the %zu-byte TPA\n", path, tpa);
        return kExitUsage;
    }

    BareMachine();
    for (size_t i = 0; i < size; i++)
        Poke(uint16_t(kLoadAddress + i), program[i]);
    CpmPageZero();

    static char out[1 << 16];
    setvbuf(stdout, out, _IOFBF, sizeof out);

    uint64_t tstates = 0, next_int = int_every;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (pz80.PC == 0x0000) break;
        if (pz80.PC == 0x0005) {
            if (!Bdos()) break;
            continue;
        }
        if (max_tstates && tstates >= max_tstates) {
            fflush(stdout);
            fprintf(stderr, "z80-cpm: stopped after %" PRIu64 " T-states at PC=%04X\n", tstates, pz80.PC);
            status = 3;
            break;
        }
        int interrupt = 0;
        if (int_every && tstates >= next_int) {
            interrupt = 1;
            next_int = (tstates / int_every + 1) * int_every;
        }
        if (pz80.halted && !pz80.IFF1 && !interrupt) {
            fflush(stdout);
            fprintf(stderr, "z80-cpm: HALT with interrupts disabled at PC=%04X\n", pz80.PC);
            status = 1;
            break;
        }
        if (pz80.halted && !int_every) {
            fflush(stdout);
            fprintf(stderr, "z80-cpm: HALT with no interrupt source at PC=%04X\n", pz80.PC);
            status = 1;
            break;
        }
        // Run to the next thing this loop looks at: the next interrupt, the
        // limit, or (by the stop page) a call at page zero.
        uint64_t until = UINT64_MAX;
        if (int_every) until = next_int;
        if (max_tstates && max_tstates < until) until = max_tstates;
        uint64_t span = until > tstates ? until - tstates : 1;
        tstates += uint64_t(Z80Run(span < (1u << 30) ? int(span) : 1 << 30, interrupt));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fflush(stdout);
    if (stats) {
        fprintf(stderr, "T-states: %" PRIu64 "\n", tstates);
        fprintf(stderr, "Emulated MHz: %.2f\n", seconds > 0 ? tstates / seconds / 1e6 : 0.0);
    }
    return status;
}
