// The Z80 processor: register file, flag tables and the instruction loop.
// Z80Run() runs instructions up to a T-state deadline; one call of Z80Step()
// executes one instruction (or accepts an interrupt, or spends one halted
// step) and returns its T-states. No memory or I/O contention is emulated:
// every instruction takes its fixed time.
// Ways in: Z80Run(), Z80Step(), Z80SetStopPage(); the
// prefixed groups CB/ED/DD/FD are entered from the loop only.
#pragma once
#include <array>
#include <cstdint>

// A register pair: the whole 16-bit value or its two bytes (little-endian host).
union RegPair {
    uint16_t w;
    struct {
        uint8_t l, h;
    } b;
};

struct Z80Registers {
    RegPair AF, BC, DE, HL;     // main set; A is AF.b.h, F is AF.b.l
    RegPair AF_, BC_, DE_, HL_; // alternate set
    RegPair IX, IY;
    uint8_t I;      // interrupt vector base
    uint8_t R;      // refresh counter, counted as a whole byte
    uint8_t R7;     // bit 7 is bit 7 of R as LD A,R reads it
    uint16_t SP, PC;
    uint8_t IFF1;   // 1 = maskable interrupts enabled (stands for IFF1 and IFF2)
    uint8_t IM;     // interrupt mode 0, 1 or 2
    int32_t halted; // non-zero while halted
};

// The register file, the one exported piece of the processor's state: the
// snapshot loaders and savers, the tape traps, the register dump, the test
// harnesses and the tests read and set registers directly, as the hardware
// state they are.
extern Z80Registers pz80;

// 1 (the default) on the emulated Spectrum: before each fetch Z80Step applies
// the TR-DOS paging rule and the ROM tape traps. 0 for a bare Z80 (test
// harnesses), where every address is plain memory.
int Z80TrapPoints();
void SetZ80TrapPoints(int on);

// Flag bits of F.
enum : uint8_t {
    FLAG_C = 0x01,
    FLAG_N = 0x02,
    FLAG_PV = 0x04,
    FLAG_3 = 0x08, // never computed: kept unless F is loaded whole
    FLAG_H = 0x10,
    FLAG_5 = 0x20, // never computed: kept unless F is loaded whole
    FLAG_Z = 0x40,
    FLAG_S = 0x80,
};

// Index: (bit of first operand) * 4 + (bit of second operand) * 2 + (bit of result),
// bit 3 / 11 for H, bit 7 / 15 for V.
extern const uint8_t hcarry_tbl[8];
extern const uint8_t overflow_tbl[8];
extern const uint8_t sub_hcarry_tbl[8];
extern const uint8_t sub_overflow_tbl[8];
constexpr std::array<uint8_t, 256> MakeParityTable() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; v++)
        t[v] = uint8_t(__builtin_parity(unsigned(v)) ? 0 : 1);
    return t;
}
inline constexpr std::array<uint8_t, 256> ParityTBL = MakeParityTable(); // 1 = even number of set bits

// Every register 0 and the traps on, as at start-up (tests).
void Z80StateReset();
int Z80Step(int interrupt);
// Runs instructions while fewer than `limit` T-states (at least 1) have run,
// the first step offering the maskable interrupt when `interrupt`; returns
// the T-states run. It also returns early: right after a HALT (a halted
// processor then spends the rest of the next run in 4-T-state steps),
// right after a tape trap taken and before the fetch at a trap point, and
// on a bare Z80 before a fetch from a stop page. The sound clock tcounter
// advances with it (at a call out it stands at the instruction's start) and
// last_step_tstates is left with the T-states of the last instruction.
int Z80Run(int limit, int interrupt);
// Z80Run without the interrupt offer that, once `limit` is reached, goes on
// while under `ahead` T-states and the next instruction can neither change
// what the screen shows nor read what the beam sets (no memory write, no
// port, no prefix, no HALT), so that a renderer following the beam need
// not stop the processor before it.
int Z80RunAhead(int limit, int ahead);
// Marks the 256-byte page `page` of a bare Z80 as one where a run returns
// before fetching (once it has run anything), so that a harness can serve
// calls there (CP/M's BDOS at 0x0005).
void Z80SetStopPage(uint8_t page, bool stop);
void push(uint16_t value);
void pop(uint8_t *buffer);

// The prefixed groups from outside the loop, with PC past the prefix and R
// already advanced for it; each returns the T-states of the whole
// instruction (the loop itself runs CB, DD and FD inline and calls ED()).
int CB();
int ED();
int DD();
int FD();
