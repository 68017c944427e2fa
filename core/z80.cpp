// The Z80 processor: register file, flag tables, interrupt acceptance, the
// halt state, the instruction cycle with its trap points (TR-DOS paging and
// the ROM tape traps), the instruction loop and the 256 unprefixed opcodes.
// The ED group lives in z80_ed.cpp (the loop runs its block loads itself).
// Not emulated: memory and I/O contention, the non-maskable interrupt, the
// one-instruction delay after EI, bits 5 and 3 of F (kept, never computed).
// The CB group (rotations, shifts with SLL, BIT, RES, SET) and the DD and
// FD groups (IX and IY forms of the HL instructions with the undocumented
// halves, DD CB d op / FD CB d op with the register copies and SLL (X+d))
// run inline in the loop; a byte without an indexed form makes the prefix a
// 4-T-state no-op before an ordinary instruction.
// Ways in: Z80Run(), Z80Step(), CB(), DD(), FD(), push(), pop().
#include "core/z80.h"

#include <cstdio>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80_ops.h"
#include "tape/tape.h"

Z80Registers pz80;

namespace {
// The processor's own switches.
struct Z80Switches {
    int trap_points = 1; // 1: the Spectrum's trap and TR-DOS points; 0: a bare Z80
};
Z80Switches z80_switches;
} // namespace

int Z80TrapPoints() { return z80_switches.trap_points; }
void SetZ80TrapPoints(int on) { z80_switches.trap_points = on; }

const uint8_t hcarry_tbl[8] = {0, 0, 1, 0, 1, 0, 1, 1};
const uint8_t overflow_tbl[8] = {0, 1, 0, 0, 0, 0, 1, 0};
const uint8_t sub_hcarry_tbl[8] = {0, 1, 1, 1, 0, 0, 0, 1};
const uint8_t sub_overflow_tbl[8] = {0, 0, 0, 1, 1, 0, 0, 0};

__attribute__((noinline)) void Write16Apart(uint16_t address, uint16_t value, int now) {
    WriteByteAt(address, uint8_t(value), now);
    WriteByteAt(uint16_t(address + 1), uint8_t(value >> 8), now);
}

void push(uint16_t value) { Push16(value); }

void pop(uint8_t *buffer) {
    buffer[0] = ReadByte(pz80.SP);
    buffer[1] = ReadByte(uint16_t(pz80.SP + 1));
    pz80.SP = uint16_t(pz80.SP + 2);
}

// A run of index prefixes executes in one call; past this many the call ends
// after a prefix, so that memory full of prefixes cannot hold the frame loop.
static const int kMaxPrefixRun = 1024;

__attribute__((noinline, cold)) static int AcceptInterrupt() {
    pz80.IFF1 = 0;
    pz80.halted = 0;
    switch (pz80.IM) {
    case 0: // nothing drives the bus, so the device's byte is 0xFF: RST 38h
        Push16(pz80.PC);
        pz80.PC = 0x0038;
        return 12;
    case 1:
        Push16(pz80.PC);
        pz80.PC = 0x0038;
        return 13;
    case 2:
        Push16(pz80.PC);
        pz80.PC = Read16(uint16_t(pz80.I << 8 | DataBus()));
        return 19;
    default:
        printf("Unknown interrupts type %d.\n", pz80.IM);
        ExitWithError(255, "");
    }
}

// The ROM's byte-saving (0x04C2) and byte-loading (0x0556) routines, replaced
// by the tape. Returns the T-states of a trap taken, 0 to run the routine.
__attribute__((noinline, cold)) static int TapeTrap(uint16_t pc) {
    if (pc == 0x04C2) {
        if (TrdosPaged()) return 0;
        TapeTrapSave();
        pz80.PC = Pop16();
        return 4;
    }
    if (!TapeLoadTrap()) return 0;
    pz80.PC = Pop16();
    return 4;
}

// DAA as the processor does it: H from the low nibble (and, after a
// subtraction, from the old H), the 0x60 correction from the value before
// any adjustment.
static inline void Daa(uint8_t &A, uint8_t &F) {
    uint8_t a = A, low = a & 0x0F, add = 0, carry = F & FLAG_C, h;
    if ((F & FLAG_H) || low > 9) add = 0x06;
    if (carry || a > 0x99) {
        add |= 0x60;
        carry = FLAG_C;
    }
    if (F & FLAG_N) {
        A = uint8_t(a - add);
        h = (F & FLAG_H) && low < 6 ? FLAG_H : 0;
    } else {
        A = uint8_t(a + add);
        h = low > 9 ? FLAG_H : 0;
    }
    F = uint8_t((F & (FLAGS_53 | FLAG_N)) | z80flags.szp[A] | h | carry);
}


// Pages of 256 bytes whose fetch leaves the fast path, by kind.
enum : uint8_t {
    kFetchTrap = 1,  // the Spectrum's trap and TR-DOS points (0x04xx, 0x05xx, 0x3Dxx)
    kFetchTrdos = 2, // TR-DOS is paged in: a fetch above 0x3FFF pages it out
    kFetchStop = 4,  // a harness's stop page: the run returns before fetching there
};

struct FetchTables {
    uint8_t bare[256];     // trap points off
    uint8_t spectrum[256]; // TR-DOS paged out
    uint8_t trdos[256];    // TR-DOS paged in
};

static FetchTables MakeFetchTables() {
    FetchTables f{};
    f.spectrum[0x04] = f.spectrum[0x05] = f.spectrum[0x3D] = kFetchTrap;
    for (int p = 0; p < 256; p++) f.trdos[p] = uint8_t(f.spectrum[p] | (p >= 0x40 ? kFetchTrdos : 0));
    return f;
}

static FetchTables fetch_tables = MakeFetchTables();

// Where each 256-byte page's opcodes are fetched from, null where a fetch
// takes the slow path: one lookup a fetch. A cache, rebuilt only when the
// read pages or the slow-fetch table it was built from change.
struct FetchMap {
    const uint8_t *page[4] = {};   // the read pages it was built from
    const uint8_t *slow = nullptr; // and the slow-fetch table
    const uint8_t *at[256] = {};
};
static FetchMap fetch_map;

void Z80SetStopPage(uint8_t page, bool stop) {
    uint8_t *tables[] = {fetch_tables.bare, fetch_tables.spectrum, fetch_tables.trdos};
    for (uint8_t *t : tables) t[page] = uint8_t(stop ? (t[page] | kFetchStop) : (t[page] & ~kFetchStop));
    fetch_map = FetchMap{};
}

// What the run keeps in locals and rebuilds after anything outside the
// processor ran: the four 16 KiB pages as reads see them and the table of
// pages whose fetch takes the slow path.
struct RunMap {
    const uint8_t *page[4];
    const uint8_t *slow;
    union {
        uint16_t watch[4]; // bytes at the start of each page whose writes take the slow path
        uint64_t watches;  // the four at once
    };
};

__attribute__((noinline, cold)) static void BuildFetchMap(const RunMap &m) {
    for (int i = 0; i < 4; i++) fetch_map.page[i] = m.page[i];
    fetch_map.slow = m.slow;
    for (int p = 0; p < 256; p++) fetch_map.at[p] = m.slow[p] ? nullptr : m.page[p >> 6] + ((p & 63) << 8);
}

static inline uint8_t MapRead(const RunMap &m, uint16_t a) { return m.page[a >> 14][a & 0x3FFF]; }

static inline uint16_t MapRead16(const RunMap &m, uint16_t a) {
    return uint16_t(MapRead(m, a) | MapRead(m, uint16_t(a + 1)) << 8);
}

__attribute__((noinline, cold)) static void WatchScreenPages(RunMap &m) {
    m.watch[1] = uint16_t(WritePageOf(1).watch);
    m.watch[3] = uint16_t(WritePageOf(3).watch);
}

// Out of line: it follows every call out, and one copy keeps the loop small.
__attribute__((noinline)) static void MapMemory(RunMap &m) {
    m.page[0] = memory_map.trdos ? memory_map.trdos_rom : memory_map.rom_at_0000;
    m.page[1] = memory_map.ram_4000_bfff + 0x4000;
    m.page[2] = memory_map.ram_4000_bfff + 0x8000;
    m.page[3] = memory_map.ram_at_c000;
    m.slow = !z80_switches.trap_points ? fetch_tables.bare : memory_map.trdos ? fetch_tables.trdos : fetch_tables.spectrum;
    // Writes go where reads go, but for page 0 while it holds a ROM (lost
    // writes) or TR-DOS covers RAM 0 there: the slow path; and the screen's
    // pages while watched. Page 0 alone: the host is little-endian, as
    // RegPair assumes.
    m.watches = !memory_map.trdos && memory_map.rom_at_0000 == RamBank(0) ? 0 : 0x4000;
    if (__builtin_expect(ScreenWritesWatched(), 0)) WatchScreenPages(m);
    if (fetch_map.slow != m.slow || fetch_map.page[0] != m.page[0] || fetch_map.page[1] != m.page[1] ||
        fetch_map.page[2] != m.page[2] || fetch_map.page[3] != m.page[3])
        BuildFetchMap(m);
}

enum RunEntry { kAtFetch, kInCbGroup, kInDdGroup, kInFdGroup };

// Under clang's sanitizers (the fuzz build) a copy of the dispatch in every
// handler makes this one function take minutes to compile; there the
// handlers share one copy: the same code, one jump site.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z80_SHARED_DISPATCH 1
#endif
#endif
#ifndef Z80_SHARED_DISPATCH
#define Z80_SHARED_DISPATCH 0
#endif

// The instruction loop. PC, R, the T-states run and the main registers
// (A, F, BC, DE, HL, SP, IX, IY) stay in locals; they are stored into pz80
// (and the sound clock tcounter brought up to the instruction's start) and
// reloaded only around a call out of the processor: a port, a trap, a
// prefixed group, an interrupt. Dispatch is threaded: each handler
// ends by fetching the next opcode and jumping through the table itself.
// `entry` says where the run begins: at a fetch, or inside a group whose
// prefix was already fetched (the groups' ways in from outside the loop).

// Opcodes whose instruction may show on the screen or read what the beam
// sets: memory writes, port I/O, the prefixes (all of them, to be safe) and
// HALT. The rest only compute and read memory.
struct ShowTable {
    bool op[256];
};
static constexpr ShowTable MakeShowTable() {
    ShowTable s{};
    const uint8_t shows[] = {
        0x02, 0x12, 0x22, 0x32, 0x34, 0x35, 0x36,                   // stores
        0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,             // LD (HL),r and HALT
        0xC4, 0xCC, 0xD4, 0xDC, 0xE4, 0xEC, 0xF4, 0xFC, 0xCD,       // calls
        0xC5, 0xD5, 0xE5, 0xF5, 0xE3,                               // pushes, EX (SP),HL
        0xC7, 0xCF, 0xD7, 0xDF, 0xE7, 0xEF, 0xF7, 0xFF,             // restarts
        0xD3, 0xDB, 0xCB, 0xDD, 0xED, 0xFD,                         // ports, prefixes
    };
    for (uint8_t o : shows) s.op[o] = true;
    return s;
}
static constexpr ShowTable kShowTable = MakeShowTable();
static constexpr const bool *kShows = kShowTable.op;

// One byte of a 16-bit register pair kept in a local: reads and writes
// of B, C, D, E, H, L (and the index halves) as the pair's bits.
template <int kShift> struct PairHalf {
    uint16_t &pair;
    operator uint8_t() const { return uint8_t(pair >> kShift); }
    PairHalf &operator=(uint8_t v) {
        pair = uint16_t((pair & ~(0xFF << kShift)) | v << kShift);
        return *this;
    }
    PairHalf &operator=(const PairHalf &o) { return *this = uint8_t(o); }
};
using HighHalf = PairHalf<8>;
using LowHalf = PairHalf<0>;

// `ahead` (at least `limit`): past `limit` the run goes on while it is under
// `ahead` and the next instruction is none that may show.
__attribute__((flatten, noinline)) static int RunLoop(int limit, int ahead, int interrupt, RunEntry entry) {
    uint16_t PC = pz80.PC;
    uint8_t r = pz80.R;
    int t = 0, last = 0;
    int chain = 0; // index prefixes ignored so far in this step
    int pre = 0;   // their T-states, while the instruction after them that may show runs
    int pre_t = -1; // t while that instruction runs (t only grows, so it tells its own)
    unsigned tc0 = unsigned(frame_clock.tcounter);
    uint8_t op;
    RunMap map;
    MapMemory(map);

    // The main registers, SP and the index registers live in locals too,
    // so that the host can keep them in its own registers: in pz80, a byte
    // written (LD D,(HL)) and its pair then read whole (EX DE,HL) would
    // stall the host's store forwarding.
    uint8_t A, F;
    uint16_t BC, DE, HL, SP, IX, IY;
    HighHalf B{BC}, D{DE}, H{HL};
    LowHalf C{BC}, E{DE}, L{HL};
#define LOAD_REGS()                                                                                     \
    (A = pz80.AF.b.h, F = pz80.AF.b.l, BC = pz80.BC.w, DE = pz80.DE.w, HL = pz80.HL.w, SP = pz80.SP,  \
     IX = pz80.IX.w, IY = pz80.IY.w)
#define STORE_REGS()                                                                                    \
    (pz80.AF.b.h = A, pz80.AF.b.l = F, pz80.BC.w = BC, pz80.DE.w = DE, pz80.HL.w = HL, pz80.SP = SP,  \
     pz80.IX.w = IX, pz80.IY.w = IY)
    LOAD_REGS();
    // Registers by the low three bits of an operation byte; 6 is memory
    // (the caller's to handle).
    auto reg = [&](unsigned i) -> uint8_t {
        switch (i & 7) {
        case 0: return B;
        case 1: return C;
        case 2: return D;
        case 3: return E;
        case 4: return H;
        case 5: return L;
        default: return A;
        }
    };
    auto set_reg = [&](unsigned i, uint8_t v) {
        switch (i & 7) {
        case 0: B = v; break;
        case 1: C = v; break;
        case 2: D = v; break;
        case 3: E = v; break;
        case 4: H = v; break;
        case 5: L = v; break;
        default: A = v; break;
        }
    };

    static const void *const table[256] = {
&&L_00, &&L_01, &&L_02, &&L_03, &&L_04, &&L_05, &&L_06, &&L_07,
&&L_08, &&L_09, &&L_0A, &&L_0B, &&L_0C, &&L_0D, &&L_0E, &&L_0F,
&&L_10, &&L_11, &&L_12, &&L_13, &&L_14, &&L_15, &&L_16, &&L_17,
&&L_18, &&L_19, &&L_1A, &&L_1B, &&L_1C, &&L_1D, &&L_1E, &&L_1F,
&&L_20, &&L_21, &&L_22, &&L_23, &&L_24, &&L_25, &&L_26, &&L_27,
&&L_28, &&L_29, &&L_2A, &&L_2B, &&L_2C, &&L_2D, &&L_2E, &&L_2F,
&&L_30, &&L_31, &&L_32, &&L_33, &&L_34, &&L_35, &&L_36, &&L_37,
&&L_38, &&L_39, &&L_3A, &&L_3B, &&L_3C, &&L_3D, &&L_3E, &&L_3F,
&&L_40, &&L_41, &&L_42, &&L_43, &&L_44, &&L_45, &&L_46, &&L_47,
&&L_48, &&L_49, &&L_4A, &&L_4B, &&L_4C, &&L_4D, &&L_4E, &&L_4F,
&&L_50, &&L_51, &&L_52, &&L_53, &&L_54, &&L_55, &&L_56, &&L_57,
&&L_58, &&L_59, &&L_5A, &&L_5B, &&L_5C, &&L_5D, &&L_5E, &&L_5F,
&&L_60, &&L_61, &&L_62, &&L_63, &&L_64, &&L_65, &&L_66, &&L_67,
&&L_68, &&L_69, &&L_6A, &&L_6B, &&L_6C, &&L_6D, &&L_6E, &&L_6F,
&&L_70, &&L_71, &&L_72, &&L_73, &&L_74, &&L_75, &&L_76, &&L_77,
&&L_78, &&L_79, &&L_7A, &&L_7B, &&L_7C, &&L_7D, &&L_7E, &&L_7F,
&&L_80, &&L_81, &&L_82, &&L_83, &&L_84, &&L_85, &&L_86, &&L_87,
&&L_88, &&L_89, &&L_8A, &&L_8B, &&L_8C, &&L_8D, &&L_8E, &&L_8F,
&&L_90, &&L_91, &&L_92, &&L_93, &&L_94, &&L_95, &&L_96, &&L_97,
&&L_98, &&L_99, &&L_9A, &&L_9B, &&L_9C, &&L_9D, &&L_9E, &&L_9F,
&&L_A0, &&L_A1, &&L_A2, &&L_A3, &&L_A4, &&L_A5, &&L_A6, &&L_A7,
&&L_A8, &&L_A9, &&L_AA, &&L_AB, &&L_AC, &&L_AD, &&L_AE, &&L_AF,
&&L_B0, &&L_B1, &&L_B2, &&L_B3, &&L_B4, &&L_B5, &&L_B6, &&L_B7,
&&L_B8, &&L_B9, &&L_BA, &&L_BB, &&L_BC, &&L_BD, &&L_BE, &&L_BF,
&&L_C0, &&L_C1, &&L_C2, &&L_C3, &&L_C4, &&L_C5, &&L_C6, &&L_C7,
&&L_C8, &&L_C9, &&L_CA, &&L_CB, &&L_CC, &&L_CD, &&L_CE, &&L_CF,
&&L_D0, &&L_D1, &&L_D2, &&L_D3, &&L_D4, &&L_D5, &&L_D6, &&L_D7,
&&L_D8, &&L_D9, &&L_DA, &&L_DB, &&L_DC, &&L_DD, &&L_DE, &&L_DF,
&&L_E0, &&L_E1, &&L_E2, &&L_E3, &&L_E4, &&L_E5, &&L_E6, &&L_E7,
&&L_E8, &&L_E9, &&L_EA, &&L_EB, &&L_EC, &&L_ED, &&L_EE, &&L_EF,
&&L_F0, &&L_F1, &&L_F2, &&L_F3, &&L_F4, &&L_F5, &&L_F6, &&L_F7,
&&L_F8, &&L_F9, &&L_FA, &&L_FB, &&L_FC, &&L_FD, &&L_FE, &&L_FF
    };

#define RD(a) MapRead(map, uint16_t(a))
#define RD16(a) MapRead16(map, uint16_t(a))
#define IMM8() RD(PC++)
#define IMM16() (PC = uint16_t(PC + 2), RD16(uint16_t(PC - 2)))
#define POP16() (SP = uint16_t(SP + 2), RD16(uint16_t(SP - 2)))
// Around a call out: the state others may look at (the sound clock at the
// step's start), then what they may have changed.
// The sound clock at the start of the step (ignored prefixes included).
#define NOW() int(tc0 + unsigned(t - (t == pre_t ? pre : 0)))
#define CALL_OUT() (pz80.PC = PC, pz80.R = r, frame_clock.tcounter = NOW(), STORE_REGS())
#define CALLED_BACK() \
    (PC = pz80.PC, r = pz80.R, tc0 = unsigned(frame_clock.tcounter) - unsigned(t - (t == pre_t ? pre : 0)), \
     LOAD_REGS(), MapMemory(map))
// Writes by the map: in place, or the slow path at the step's start.
#define WR(a, v)                                                                                        \
    do {                                                                                                \
        const uint16_t a_ = uint16_t(a);                                                                \
        const uint8_t v_ = uint8_t(v);                                                                  \
        const unsigned o_ = a_ & 0x3FFFu;                                                               \
        if (__builtin_expect(o_ >= map.watch[a_ >> 14], 1)) const_cast<uint8_t *>(map.page[a_ >> 14])[o_] = v_;               \
        else WriteByteSlow(a_, v_, NOW());                                                              \
    } while (0)
#define WR16(a, v)                                                                                      \
    do {                                                                                                \
        const uint16_t a_ = uint16_t(a), v_ = uint16_t(v);                                              \
        const unsigned o_ = a_ & 0x3FFFu;                                                               \
        if (__builtin_expect(o_ >= map.watch[a_ >> 14] && o_ != 0x3FFFu, 1)) {                          \
            uint8_t *p_ = const_cast<uint8_t *>(map.page[a_ >> 14]) + o_;                                                     \
            p_[0] = uint8_t(v_);                                                                        \
            p_[1] = uint8_t(v_ >> 8);                                                                   \
        } else {                                                                                        \
            Write16Apart(a_, v_, NOW());                                                                \
        }                                                                                               \
    } while (0)
#define PUSH16(v)                                                                                       \
    do {                                                                                                \
        const uint16_t pv_ = uint16_t(v);                                                               \
        SP = uint16_t(SP - 2);                                                                          \
        WR16(SP, pv_);                                                                                  \
    } while (0)
#if Z80_SHARED_DISPATCH
#define DISPATCH() goto dispatch
#else
#define DISPATCH()                                                                                      \
    do {                                                                                                \
        r++;                                                                                            \
        const uint8_t *f_ = fetch_map.at[PC >> 8];                                                      \
        if (__builtin_expect(f_ == nullptr, 0)) goto slow_fetch;                                        \
        op = f_[PC & 0xFF];                                                                             \
        PC++;                                                                                           \
        goto *table[op];                                                                                \
    } while (0)
#endif
#define NEXT(n)                                                                                         \
    do {                                                                                                \
        t += (n);                                                                                       \
        if (__builtin_expect(t >= limit, 0)) {                                                          \
            if (t < ahead && !kShows[RD(PC)]) DISPATCH();                                               \
            last = (n);                                                                                 \
            goto out;                                                                                   \
        }                                                                                               \
        DISPATCH();                                                                                     \
    } while (0)
// A prefixed group works on pz80 itself.
#define GROUP(g)                                                                                        \
    do {                                                                                                \
        r++;                                                                                            \
        CALL_OUT();                                                                                     \
        int n_ = g();                                                                                   \
        CALLED_BACK();                                                                                  \
        NEXT(n_);                                                                                       \
    } while (0)

    if (__builtin_expect(entry != kAtFetch, 0)) {
        if (entry == kInCbGroup) goto cb_group;
        if (entry == kInDdGroup) goto dd_group;
        goto fd_group;
    }
    // The first step: the interrupt offer, and the halt that waits for it.
    r++;
    if (__builtin_expect(interrupt | pz80.halted, 0)) {
        if (interrupt && pz80.IFF1) {
            CALL_OUT();
            int n = AcceptInterrupt();
            CALLED_BACK();
            t += n;
            if (t >= limit) {
                last = n;
                goto out;
            }
            r++;
        } else if (pz80.halted) {
            // Halted, the processor spends 4 T-states (and one R) a step.
            t = 4;
            int steps = limit > 4 ? (limit - 1) / 4 : 0;
            t += 4 * steps;
            r = uint8_t(r + steps);
            last = 4;
            goto out;
        }
    }
    if (__builtin_expect(fetch_map.at[PC >> 8] == nullptr, 0)) goto slow_fetch;
    op = fetch_map.at[PC >> 8][PC & 0xFF];
    PC++;
    goto *table[op];

#if Z80_SHARED_DISPATCH
dispatch:
    r++;
    if (__builtin_expect(fetch_map.at[PC >> 8] == nullptr, 0)) goto slow_fetch;
    op = fetch_map.at[PC >> 8][PC & 0xFF];
    PC++;
    goto *table[op];
#endif

chained_fetch:
    r++;
    if (fetch_map.at[PC >> 8] == nullptr) goto slow_fetch;
chained_op:
    op = RD(PC);
    PC++;
    // An instruction after ignored prefixes that may show (a port, a
    // write) still sees the sound clock at the start of the whole step.
    if (kShows[op]) pre = 4 * chain, pre_t = t;
    if (op != 0xDD && op != 0xFD) chain = 0; // else the prefix may go on the run
    goto *table[op];

slow_fetch: {
    uint8_t kind = map.slow[PC >> 8];
    if ((kind & kFetchStop) && t > 0 && !chain) {
        r--;
        goto out_unfinished;
    }
    if (kind & kFetchTrdos) {
        SetTrdosPaged(0); // leaving the TR-DOS ROM pages it out
        MapMemory(map);
    } else if (kind & kFetchTrap) {
        if ((PC & 0xFF00) == 0x3D00 && memory_map.rom_at_0000 != RomBank(kRom0) && IsPentagonOrScorpion()) {
            SetTrdosPaged(1); // Pentagon and Scorpion, not under the 128 editor ROM
            MapMemory(map);
        }
        if (PC == 0x04C2 || PC == 0x0556) {
            // A trap changes the tape: the run ends before it, and a trap
            // taken ends the run, so the tape's clock sees it alone.
            if (t > 0 && !chain) {
                r--;
                goto out_unfinished;
            }
            CALL_OUT();
            int n = TapeTrap(PC);
            CALLED_BACK();
            if (n) {
                t += n;
                last = chain ? t : n;
                goto out;
            }
        }
    }
    if (chain) goto chained_op;
    op = RD(PC);
    PC++;
    goto *table[op];
}

    L_00: NEXT(4);
    L_01: BC = IMM16(); NEXT(10);
    L_02: WR(BC, A); NEXT(7);
    L_03: BC++; NEXT(6);
    L_04: B = Inc8(F, B); NEXT(4);
    L_05: B = Dec8(F, B); NEXT(4);
    L_06: B = IMM8(); NEXT(7);
    L_07: // RLCA
        A = uint8_t(A << 1 | A >> 7);
        F = uint8_t((F & FLAGS_SZP53) | (A & FLAG_C));
        NEXT(4);
    L_08: {
        uint16_t swap = uint16_t(A << 8 | F);
        A = pz80.AF_.b.h;
        F = pz80.AF_.b.l;
        pz80.AF_.w = swap;
        NEXT(4);
    }
    L_09: HL = Add16(F, HL, BC); NEXT(11);
    L_0A: A = RD(BC); NEXT(7);
    L_0B: BC--; NEXT(6);
    L_0C: C = Inc8(F, C); NEXT(4);
    L_0D: C = Dec8(F, C); NEXT(4);
    L_0E: C = IMM8(); NEXT(7);
    L_0F: // RRCA
        F = uint8_t((F & FLAGS_SZP53) | (A & FLAG_C));
        A = uint8_t(A >> 1 | A << 7);
        NEXT(4);
    L_10: { // DJNZ
        int8_t e = int8_t(IMM8());
        B = uint8_t(B - 1);
        if (B == 0) NEXT(8);
        PC = uint16_t(PC + e);
        NEXT(13);
    }
    L_11: DE = IMM16(); NEXT(10);
    L_12: WR(DE, A); NEXT(7);
    L_13: DE++; NEXT(6);
    L_14: D = Inc8(F, D); NEXT(4);
    L_15: D = Dec8(F, D); NEXT(4);
    L_16: D = IMM8(); NEXT(7);
    L_17: { // RLA
        uint8_t c = A >> 7;
        A = uint8_t(A << 1 | (F & FLAG_C));
        F = uint8_t((F & FLAGS_SZP53) | c);
        NEXT(4);
    }
    L_18: {
        int8_t e = int8_t(IMM8());
        PC = uint16_t(PC + e);
        NEXT(12);
    }
    L_19: HL = Add16(F, HL, DE); NEXT(11);
    L_1A: A = RD(DE); NEXT(7);
    L_1B: DE--; NEXT(6);
    L_1C: E = Inc8(F, E); NEXT(4);
    L_1D: E = Dec8(F, E); NEXT(4);
    L_1E: E = IMM8(); NEXT(7);
    L_1F: { // RRA
        uint8_t c = A & 1;
        A = uint8_t(A >> 1 | (F & FLAG_C) << 7);
        F = uint8_t((F & FLAGS_SZP53) | c);
        NEXT(4);
    }
    // JR cc and CALL cc: a handler per condition, so that each condition's
    // branch is predicted on its own.
#define JR_IF(cond)                                                                                     \
    do {                                                                                                \
        int8_t e = int8_t(IMM8());                                                                      \
        if (!(cond)) NEXT(7);                                                                           \
        PC = uint16_t(PC + e);                                                                          \
        NEXT(12);                                                                                       \
    } while (0)
    L_20: JR_IF(!(F & FLAG_Z));
    L_28: JR_IF(F & FLAG_Z);
    L_30: JR_IF(!(F & FLAG_C));
    L_38: JR_IF(F & FLAG_C);
    L_21: HL = IMM16(); NEXT(10);
    L_22: WR16(IMM16(), HL); NEXT(16);
    L_23: HL++; NEXT(6);
    L_24: H = Inc8(F, H); NEXT(4);
    L_25: H = Dec8(F, H); NEXT(4);
    L_26: H = IMM8(); NEXT(7);
    L_27: Daa(A, F); NEXT(4);
    L_29: HL = Add16(F, HL, HL); NEXT(11);
    L_2A: HL = RD16(IMM16()); NEXT(16);
    L_2B: HL--; NEXT(6);
    L_2C: L = Inc8(F, L); NEXT(4);
    L_2D: L = Dec8(F, L); NEXT(4);
    L_2E: L = IMM8(); NEXT(7);
    L_2F: A = uint8_t(~A); F |= FLAG_H | FLAG_N; NEXT(4);
    L_31: SP = IMM16(); NEXT(10);
    L_32: WR(IMM16(), A); NEXT(13);
    L_33: SP++; NEXT(6);
    L_34: WR(HL, Inc8(F, RD(HL))); NEXT(11);
    L_35: WR(HL, Dec8(F, RD(HL))); NEXT(11);
    L_36: WR(HL, IMM8()); NEXT(10);
    L_37: F = uint8_t((F & FLAGS_SZP53) | FLAG_C); NEXT(4);
    L_39: HL = Add16(F, HL, SP); NEXT(11);
    L_3A: A = RD(IMM16()); NEXT(13);
    L_3B: SP--; NEXT(6);
    L_3C: A = Inc8(F, A); NEXT(4);
    L_3D: A = Dec8(F, A); NEXT(4);
    L_3E: A = IMM8(); NEXT(7);
    L_3F: // CCF: H takes the old carry
        F = uint8_t((F & FLAGS_SZP53) | ((F & FLAG_C) ? FLAG_H : FLAG_C));
        NEXT(4);

    L_76: pz80.halted = 1; t += 4; last = 4; goto out; // the run ends: a halt waits for the next one
    L_40: NEXT(4); // LD B,B
    L_41: B = C; NEXT(4);
    L_42: B = D; NEXT(4);
    L_43: B = E; NEXT(4);
    L_44: B = H; NEXT(4);
    L_45: B = L; NEXT(4);
    L_46: B = RD(HL); NEXT(7);
    L_47: B = A; NEXT(4);
    L_48: C = B; NEXT(4);
    L_49: NEXT(4); // LD C,C
    L_4A: C = D; NEXT(4);
    L_4B: C = E; NEXT(4);
    L_4C: C = H; NEXT(4);
    L_4D: C = L; NEXT(4);
    L_4E: C = RD(HL); NEXT(7);
    L_4F: C = A; NEXT(4);
    L_50: D = B; NEXT(4);
    L_51: D = C; NEXT(4);
    L_52: NEXT(4); // LD D,D
    L_53: D = E; NEXT(4);
    L_54: D = H; NEXT(4);
    L_55: D = L; NEXT(4);
    L_56: D = RD(HL); NEXT(7);
    L_57: D = A; NEXT(4);
    L_58: E = B; NEXT(4);
    L_59: E = C; NEXT(4);
    L_5A: E = D; NEXT(4);
    L_5B: NEXT(4); // LD E,E
    L_5C: E = H; NEXT(4);
    L_5D: E = L; NEXT(4);
    L_5E: E = RD(HL); NEXT(7);
    L_5F: E = A; NEXT(4);
    L_60: H = B; NEXT(4);
    L_61: H = C; NEXT(4);
    L_62: H = D; NEXT(4);
    L_63: H = E; NEXT(4);
    L_64: NEXT(4); // LD H,H
    L_65: H = L; NEXT(4);
    L_66: H = RD(HL); NEXT(7);
    L_67: H = A; NEXT(4);
    L_68: L = B; NEXT(4);
    L_69: L = C; NEXT(4);
    L_6A: L = D; NEXT(4);
    L_6B: L = E; NEXT(4);
    L_6C: L = H; NEXT(4);
    L_6D: NEXT(4); // LD L,L
    L_6E: L = RD(HL); NEXT(7);
    L_6F: L = A; NEXT(4);
    L_70: WR(HL, B); NEXT(7);
    L_71: WR(HL, C); NEXT(7);
    L_72: WR(HL, D); NEXT(7);
    L_73: WR(HL, E); NEXT(7);
    L_74: WR(HL, H); NEXT(7);
    L_75: WR(HL, L); NEXT(7);
    L_77: WR(HL, A); NEXT(7);
    L_78: A = B; NEXT(4);
    L_79: A = C; NEXT(4);
    L_7A: A = D; NEXT(4);
    L_7B: A = E; NEXT(4);
    L_7C: A = H; NEXT(4);
    L_7D: A = L; NEXT(4);
    L_7E: A = RD(HL); NEXT(7);
    L_7F: NEXT(4); // LD A,A
    L_80: AddA(A, F, B, 0); NEXT(4);
    L_81: AddA(A, F, C, 0); NEXT(4);
    L_82: AddA(A, F, D, 0); NEXT(4);
    L_83: AddA(A, F, E, 0); NEXT(4);
    L_84: AddA(A, F, H, 0); NEXT(4);
    L_85: AddA(A, F, L, 0); NEXT(4);
    L_86: AddA(A, F, RD(HL), 0); NEXT(7);
    L_87: AddA(A, F, A, 0); NEXT(4);
    L_88: AddA(A, F, B, F & FLAG_C); NEXT(4);
    L_89: AddA(A, F, C, F & FLAG_C); NEXT(4);
    L_8A: AddA(A, F, D, F & FLAG_C); NEXT(4);
    L_8B: AddA(A, F, E, F & FLAG_C); NEXT(4);
    L_8C: AddA(A, F, H, F & FLAG_C); NEXT(4);
    L_8D: AddA(A, F, L, F & FLAG_C); NEXT(4);
    L_8E: AddA(A, F, RD(HL), F & FLAG_C); NEXT(7);
    L_8F: AddA(A, F, A, F & FLAG_C); NEXT(4);
    L_90: SubA(A, F, B, 0); NEXT(4);
    L_91: SubA(A, F, C, 0); NEXT(4);
    L_92: SubA(A, F, D, 0); NEXT(4);
    L_93: SubA(A, F, E, 0); NEXT(4);
    L_94: SubA(A, F, H, 0); NEXT(4);
    L_95: SubA(A, F, L, 0); NEXT(4);
    L_96: SubA(A, F, RD(HL), 0); NEXT(7);
    L_97: SubA(A, F, A, 0); NEXT(4);
    L_98: SubA(A, F, B, F & FLAG_C); NEXT(4);
    L_99: SubA(A, F, C, F & FLAG_C); NEXT(4);
    L_9A: SubA(A, F, D, F & FLAG_C); NEXT(4);
    L_9B: SubA(A, F, E, F & FLAG_C); NEXT(4);
    L_9C: SubA(A, F, H, F & FLAG_C); NEXT(4);
    L_9D: SubA(A, F, L, F & FLAG_C); NEXT(4);
    L_9E: SubA(A, F, RD(HL), F & FLAG_C); NEXT(7);
    L_9F: SubA(A, F, A, F & FLAG_C); NEXT(4);
    L_A0: AndA(A, F, B); NEXT(4);
    L_A1: AndA(A, F, C); NEXT(4);
    L_A2: AndA(A, F, D); NEXT(4);
    L_A3: AndA(A, F, E); NEXT(4);
    L_A4: AndA(A, F, H); NEXT(4);
    L_A5: AndA(A, F, L); NEXT(4);
    L_A6: AndA(A, F, RD(HL)); NEXT(7);
    L_A7: AndA(A, F, A); NEXT(4);
    L_A8: XorA(A, F, B); NEXT(4);
    L_A9: XorA(A, F, C); NEXT(4);
    L_AA: XorA(A, F, D); NEXT(4);
    L_AB: XorA(A, F, E); NEXT(4);
    L_AC: XorA(A, F, H); NEXT(4);
    L_AD: XorA(A, F, L); NEXT(4);
    L_AE: XorA(A, F, RD(HL)); NEXT(7);
    L_AF: XorA(A, F, A); NEXT(4);
    L_B0: OrA(A, F, B); NEXT(4);
    L_B1: OrA(A, F, C); NEXT(4);
    L_B2: OrA(A, F, D); NEXT(4);
    L_B3: OrA(A, F, E); NEXT(4);
    L_B4: OrA(A, F, H); NEXT(4);
    L_B5: OrA(A, F, L); NEXT(4);
    L_B6: OrA(A, F, RD(HL)); NEXT(7);
    L_B7: OrA(A, F, A); NEXT(4);
    L_B8: CpA(A, F, B); NEXT(4);
    L_B9: CpA(A, F, C); NEXT(4);
    L_BA: CpA(A, F, D); NEXT(4);
    L_BB: CpA(A, F, E); NEXT(4);
    L_BC: CpA(A, F, H); NEXT(4);
    L_BD: CpA(A, F, L); NEXT(4);
    L_BE: CpA(A, F, RD(HL)); NEXT(7);
    L_BF: CpA(A, F, A); NEXT(4);

    L_C0: if (F & FLAG_Z) NEXT(5); PC = POP16(); NEXT(11);
    L_C8: if (!(F & FLAG_Z)) NEXT(5); PC = POP16(); NEXT(11);
    L_D0: if (F & FLAG_C) NEXT(5); PC = POP16(); NEXT(11);
    L_D8: if (!(F & FLAG_C)) NEXT(5); PC = POP16(); NEXT(11);
    L_E0: if (F & FLAG_PV) NEXT(5); PC = POP16(); NEXT(11);
    L_E8: if (!(F & FLAG_PV)) NEXT(5); PC = POP16(); NEXT(11);
    L_F0: if (F & FLAG_S) NEXT(5); PC = POP16(); NEXT(11);
    L_F8: if (!(F & FLAG_S)) NEXT(5); PC = POP16(); NEXT(11);
    L_C9: PC = POP16(); NEXT(10);

    L_C1: BC = POP16(); NEXT(10);
    L_D1: DE = POP16(); NEXT(10);
    L_E1: HL = POP16(); NEXT(10);
    L_F1: {
        uint16_t af = POP16();
        A = uint8_t(af >> 8);
        F = uint8_t(af);
        NEXT(10);
    }
    L_C5: PUSH16(BC); NEXT(11);
    L_D5: PUSH16(DE); NEXT(11);
    L_E5: PUSH16(HL); NEXT(11);
    L_F5: PUSH16(A << 8 | F); NEXT(11);

    L_C2: { uint16_t nn = IMM16(); if (!(F & FLAG_Z)) PC = nn; NEXT(10); }
    L_CA: { uint16_t nn = IMM16(); if (F & FLAG_Z) PC = nn; NEXT(10); }
    L_D2: { uint16_t nn = IMM16(); if (!(F & FLAG_C)) PC = nn; NEXT(10); }
    L_DA: { uint16_t nn = IMM16(); if (F & FLAG_C) PC = nn; NEXT(10); }
    L_E2: { uint16_t nn = IMM16(); if (!(F & FLAG_PV)) PC = nn; NEXT(10); }
    L_EA: { uint16_t nn = IMM16(); if (F & FLAG_PV) PC = nn; NEXT(10); }
    L_F2: { uint16_t nn = IMM16(); if (!(F & FLAG_S)) PC = nn; NEXT(10); }
    L_FA: { uint16_t nn = IMM16(); if (F & FLAG_S) PC = nn; NEXT(10); }
    L_C3: PC = IMM16(); NEXT(10);

#define CALL_IF(cond)                                                                                   \
    do {                                                                                                \
        uint16_t nn = IMM16();                                                                          \
        if (!(cond)) NEXT(10);                                                                          \
        uint16_t ret = PC;                                                                              \
        PC = nn;                                                                                        \
        PUSH16(ret);                                                                                    \
        NEXT(17);                                                                                       \
    } while (0)
    L_C4: CALL_IF(!(F & FLAG_Z));
    L_CC: CALL_IF(F & FLAG_Z);
    L_D4: CALL_IF(!(F & FLAG_C));
    L_DC: CALL_IF(F & FLAG_C);
    L_E4: CALL_IF(!(F & FLAG_PV));
    L_EC: CALL_IF(F & FLAG_PV);
    L_F4: CALL_IF(!(F & FLAG_S));
    L_FC: CALL_IF(F & FLAG_S);
    L_CD: {
        uint16_t nn = IMM16();
        uint16_t ret = PC;
        PC = nn;
        PUSH16(ret);
        NEXT(17);
    }

    L_C6: AddA(A, F, IMM8(), 0); NEXT(7);
    L_CE: AddA(A, F, IMM8(), F & FLAG_C); NEXT(7);
    L_D6: SubA(A, F, IMM8(), 0); NEXT(7);
    L_DE: SubA(A, F, IMM8(), F & FLAG_C); NEXT(7);
    L_E6: AndA(A, F, IMM8()); NEXT(7);
    L_EE: XorA(A, F, IMM8()); NEXT(7);
    L_F6: OrA(A, F, IMM8()); NEXT(7);
    L_FE: CpA(A, F, IMM8()); NEXT(7);

    L_C7: L_CF: L_D7: L_DF: L_E7: L_EF: L_F7: L_FF: {
        uint16_t ret = PC;
        PC = op & 0x38;
        PUSH16(ret);
        NEXT(11);
    }

    L_CB: {
        // Rotations, shifts, BIT, RES and SET on B, C, D, E, H, L, (HL), A.
        r++;
    cb_group:
        op = IMM8();
        if ((op & 7) == 6) {
            uint8_t res = CbOp(F, op, RD(HL));
            if ((op & 0xC0) == 0x40) NEXT(12); // BIT only reads
            WR(HL, res);
            NEXT(15);
        }
        set_reg(op, CbOp(F, op, reg(op)));
        NEXT(8);
    }
    L_ED: {
        // The block loads run here (LDIR is most of a copy loop's time);
        // the rest of the group, with its ports, is ED() itself.
        uint8_t sub = RD(PC);
        if ((sub & 0xE7) != 0xA0) {
            // LD (nn),rr and LD rr,(nn) run here too: the ROM's calculator
            // uses them all the time, and a call out stores and reloads
            // every register.
            if ((sub & 0xC7) != 0x43) GROUP(ED);
            r++;
            PC++;
            uint16_t nn = IMM16();
            if (sub & 0x08) {
                uint16_t v = RD16(nn);
                if (sub == 0x4B) BC = v;
                else if (sub == 0x5B) DE = v;
                else if (sub == 0x6B) HL = v;
                else SP = v;
            } else {
                WR16(nn, sub == 0x43 ? BC : sub == 0x53 ? DE : sub == 0x63 ? HL : SP);
            }
            NEXT(20);
        }
        r++;
        PC++;
        int step = (sub & 0x08) ? -1 : 1;
        WR(DE, RD(HL));
        HL = uint16_t(HL + step);
        DE = uint16_t(DE + step);
        BC--;
        F = uint8_t((F & (FLAG_S | FLAG_Z | FLAG_C | FLAGS_53)) | (BC ? FLAG_PV : 0));
        if ((sub & 0x10) && BC) {
            PC = uint16_t(PC - 2);
            NEXT(21);
        }
        NEXT(16);
    }
    L_DD: {
        // The IX group, inline; a byte without an indexed form leaves the
        // prefix as a 4-T-state no-op before it.
        r++;
    dd_group:
        int prior = chain;
        chain = 0;
        uint16_t &XX = IX;
        HighHalf XH{IX};
        LowHalf XL{IX};
        op = IMM8();
        switch (op) {
        case 0x09: XX = Add16(F, XX, BC); NEXT(15);
        case 0x19: XX = Add16(F, XX, DE); NEXT(15);
        case 0x29: XX = Add16(F, XX, XX); NEXT(15);
        case 0x39: XX = Add16(F, XX, SP); NEXT(15);
        case 0x21: XX = IMM16(); NEXT(14);
        case 0x22: WR16(IMM16(), XX); NEXT(20);
        case 0x2A: XX = RD16(IMM16()); NEXT(20);
        case 0x23: XX++; NEXT(10);
        case 0x2B: XX--; NEXT(10);
        case 0x24: XH = Inc8(F, XH); NEXT(8);
        case 0x25: XH = Dec8(F, XH); NEXT(8);
        case 0x2C: XL = Inc8(F, XL); NEXT(8);
        case 0x2D: XL = Dec8(F, XL); NEXT(8);
        case 0x26: XH = IMM8(); NEXT(11);
        case 0x2E: XL = IMM8(); NEXT(11);
        case 0x34: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, Inc8(F, RD(a)));
            NEXT(23);
        }
        case 0x35: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, Dec8(F, RD(a)));
            NEXT(23);
        }
        case 0x36: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, IMM8());
            NEXT(19);
        }

        case 0x44: B = XH; NEXT(8);
        case 0x45: B = XL; NEXT(8);
        case 0x4C: C = XH; NEXT(8);
        case 0x4D: C = XL; NEXT(8);
        case 0x54: D = XH; NEXT(8);
        case 0x55: D = XL; NEXT(8);
        case 0x5C: E = XH; NEXT(8);
        case 0x5D: E = XL; NEXT(8);
        case 0x7C: A = XH; NEXT(8);
        case 0x7D: A = XL; NEXT(8);
        case 0x60: XH = B; NEXT(8);
        case 0x61: XH = C; NEXT(8);
        case 0x62: XH = D; NEXT(8);
        case 0x63: XH = E; NEXT(8);
        case 0x64: NEXT(8); // LD XH,XH
        case 0x65: XH = XL; NEXT(8);
        case 0x67: XH = A; NEXT(8);
        case 0x68: XL = B; NEXT(8);
        case 0x69: XL = C; NEXT(8);
        case 0x6A: XL = D; NEXT(8);
        case 0x6B: XL = E; NEXT(8);
        case 0x6C: XL = XH; NEXT(8);
        case 0x6D: NEXT(8); // LD XL,XL
        case 0x6F: XL = A; NEXT(8);

        case 0x46: B = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x4E: C = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x56: D = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x5E: E = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x66: H = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x6E: L = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x7E: A = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x70: WR(uint16_t(XX + int8_t(IMM8())), B); NEXT(19);
        case 0x71: WR(uint16_t(XX + int8_t(IMM8())), C); NEXT(19);
        case 0x72: WR(uint16_t(XX + int8_t(IMM8())), D); NEXT(19);
        case 0x73: WR(uint16_t(XX + int8_t(IMM8())), E); NEXT(19);
        case 0x74: WR(uint16_t(XX + int8_t(IMM8())), H); NEXT(19);
        case 0x75: WR(uint16_t(XX + int8_t(IMM8())), L); NEXT(19);
        case 0x77: WR(uint16_t(XX + int8_t(IMM8())), A); NEXT(19);

        case 0x84: case 0x8C: case 0x94: case 0x9C: case 0xA4: case 0xAC: case 0xB4: case 0xBC:
            AluA(A, F, op >> 3, XH);
            NEXT(8);
        case 0x85: case 0x8D: case 0x95: case 0x9D: case 0xA5: case 0xAD: case 0xB5: case 0xBD:
            AluA(A, F, op >> 3, XL);
            NEXT(8);
        case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
            AluA(A, F, op >> 3, RD(uint16_t(XX + int8_t(IMM8()))));
            NEXT(19);

        case 0xCB: { // X CB d op: the operation byte after the displacement
            uint16_t address = uint16_t(XX + int8_t(IMM8()));
            uint8_t bop = IMM8();
            uint8_t v = RD(address);
            if ((bop & 0xC0) == 0x40) { // BIT b,(X+d) whatever the low bits: the commonest, first
                CbOp(F, bop, v);
                NEXT(20);
            }
            uint8_t res = CbOp(F, bop, v);
            WR(address, res);
            // Outside 6, the low bits name a register (H and L the real ones)
            // that gets a copy of the result.
            if ((bop & 7) != 6) set_reg(bop, res);
            NEXT(23);
        }
        case 0xE1: XX = POP16(); NEXT(14);
        case 0xE5: PUSH16(XX); NEXT(15);
        case 0xE3: {
            uint16_t swap = RD16(SP);
            WR16(SP, XX);
            XX = swap;
            NEXT(23);
        }
        case 0xE9: PC = XX; NEXT(8);
        case 0xF9: SP = XX; NEXT(10);
        default:
            PC--;
            chain = prior;
            goto ignored_prefix;
        }
    }
    L_FD: {
        // The IY group, inline; a byte without an indexed form leaves the
        // prefix as a 4-T-state no-op before it.
        r++;
    fd_group:
        int prior = chain;
        chain = 0;
        uint16_t &XX = IY;
        HighHalf XH{IY};
        LowHalf XL{IY};
        op = IMM8();
        switch (op) {
        case 0x09: XX = Add16(F, XX, BC); NEXT(15);
        case 0x19: XX = Add16(F, XX, DE); NEXT(15);
        case 0x29: XX = Add16(F, XX, XX); NEXT(15);
        case 0x39: XX = Add16(F, XX, SP); NEXT(15);
        case 0x21: XX = IMM16(); NEXT(14);
        case 0x22: WR16(IMM16(), XX); NEXT(20);
        case 0x2A: XX = RD16(IMM16()); NEXT(20);
        case 0x23: XX++; NEXT(10);
        case 0x2B: XX--; NEXT(10);
        case 0x24: XH = Inc8(F, XH); NEXT(8);
        case 0x25: XH = Dec8(F, XH); NEXT(8);
        case 0x2C: XL = Inc8(F, XL); NEXT(8);
        case 0x2D: XL = Dec8(F, XL); NEXT(8);
        case 0x26: XH = IMM8(); NEXT(11);
        case 0x2E: XL = IMM8(); NEXT(11);
        case 0x34: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, Inc8(F, RD(a)));
            NEXT(23);
        }
        case 0x35: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, Dec8(F, RD(a)));
            NEXT(23);
        }
        case 0x36: {
            uint16_t a = uint16_t(XX + int8_t(IMM8()));
            WR(a, IMM8());
            NEXT(19);
        }

        case 0x44: B = XH; NEXT(8);
        case 0x45: B = XL; NEXT(8);
        case 0x4C: C = XH; NEXT(8);
        case 0x4D: C = XL; NEXT(8);
        case 0x54: D = XH; NEXT(8);
        case 0x55: D = XL; NEXT(8);
        case 0x5C: E = XH; NEXT(8);
        case 0x5D: E = XL; NEXT(8);
        case 0x7C: A = XH; NEXT(8);
        case 0x7D: A = XL; NEXT(8);
        case 0x60: XH = B; NEXT(8);
        case 0x61: XH = C; NEXT(8);
        case 0x62: XH = D; NEXT(8);
        case 0x63: XH = E; NEXT(8);
        case 0x64: NEXT(8); // LD XH,XH
        case 0x65: XH = XL; NEXT(8);
        case 0x67: XH = A; NEXT(8);
        case 0x68: XL = B; NEXT(8);
        case 0x69: XL = C; NEXT(8);
        case 0x6A: XL = D; NEXT(8);
        case 0x6B: XL = E; NEXT(8);
        case 0x6C: XL = XH; NEXT(8);
        case 0x6D: NEXT(8); // LD XL,XL
        case 0x6F: XL = A; NEXT(8);

        case 0x46: B = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x4E: C = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x56: D = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x5E: E = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x66: H = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x6E: L = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x7E: A = RD(uint16_t(XX + int8_t(IMM8()))); NEXT(19);
        case 0x70: WR(uint16_t(XX + int8_t(IMM8())), B); NEXT(19);
        case 0x71: WR(uint16_t(XX + int8_t(IMM8())), C); NEXT(19);
        case 0x72: WR(uint16_t(XX + int8_t(IMM8())), D); NEXT(19);
        case 0x73: WR(uint16_t(XX + int8_t(IMM8())), E); NEXT(19);
        case 0x74: WR(uint16_t(XX + int8_t(IMM8())), H); NEXT(19);
        case 0x75: WR(uint16_t(XX + int8_t(IMM8())), L); NEXT(19);
        case 0x77: WR(uint16_t(XX + int8_t(IMM8())), A); NEXT(19);

        case 0x84: case 0x8C: case 0x94: case 0x9C: case 0xA4: case 0xAC: case 0xB4: case 0xBC:
            AluA(A, F, op >> 3, XH);
            NEXT(8);
        case 0x85: case 0x8D: case 0x95: case 0x9D: case 0xA5: case 0xAD: case 0xB5: case 0xBD:
            AluA(A, F, op >> 3, XL);
            NEXT(8);
        case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
            AluA(A, F, op >> 3, RD(uint16_t(XX + int8_t(IMM8()))));
            NEXT(19);

        case 0xCB: { // X CB d op: the operation byte after the displacement
            uint16_t address = uint16_t(XX + int8_t(IMM8()));
            uint8_t bop = IMM8();
            uint8_t v = RD(address);
            if ((bop & 0xC0) == 0x40) { // BIT b,(X+d) whatever the low bits: the commonest, first
                CbOp(F, bop, v);
                NEXT(20);
            }
            uint8_t res = CbOp(F, bop, v);
            WR(address, res);
            // Outside 6, the low bits name a register (H and L the real ones)
            // that gets a copy of the result.
            if ((bop & 7) != 6) set_reg(bop, res);
            NEXT(23);
        }
        case 0xE1: XX = POP16(); NEXT(14);
        case 0xE5: PUSH16(XX); NEXT(15);
        case 0xE3: {
            uint16_t swap = RD16(SP);
            WR16(SP, XX);
            XX = swap;
            NEXT(23);
        }
        case 0xE9: PC = XX; NEXT(8);
        case 0xF9: SP = XX; NEXT(10);
        default:
            PC--;
            chain = prior;
            goto ignored_prefix;
        }
    }

    L_D3: { // a port that looks at PC finds it past the instruction
        uint8_t n = IMM8();
        CALL_OUT();
        OutPort(n, A, A);
        CALLED_BACK();
        NEXT(11);
    }
    L_DB: {
        uint8_t n = IMM8();
        CALL_OUT();
        uint8_t v = InPort(n, A);
        CALLED_BACK();
        A = v;
        NEXT(11);
    }
    L_D9: {
        uint16_t swap = BC; BC = pz80.BC_.w; pz80.BC_.w = swap;
        swap = DE; DE = pz80.DE_.w; pz80.DE_.w = swap;
        swap = HL; HL = pz80.HL_.w; pz80.HL_.w = swap;
        NEXT(4);
    }
    L_EB: {
        uint16_t swap = DE;
        DE = HL;
        HL = swap;
        NEXT(4);
    }
    L_E3: {
        uint16_t old = HL;
        HL = RD16(SP);
        WR16(SP, old);
        NEXT(19);
    }
    L_E9: PC = HL; NEXT(4);
    L_F9: SP = HL; NEXT(6);
    L_F3: pz80.IFF1 = 0; NEXT(4);
    L_FB: pz80.IFF1 = 1; NEXT(4);

ignored_prefix:
    // That prefix cost 4 T-states, and the byte after it runs at once as an
    // instruction of its own (a long run of prefixes ends the step after
    // kMaxPrefixRun of them).
    t += 4;
    if (++chain > kMaxPrefixRun) {
        chain = 0;
        NEXT(0);
    }
    goto chained_fetch;

out_unfinished:
    last = frame_clock.last_step_tstates;
out:
    STORE_REGS();
    pz80.PC = PC;
    pz80.R = r;
    frame_clock.tcounter = int(tc0 + unsigned(t));
    frame_clock.last_step_tstates = last;
    return t;
#undef RD
#undef RD16
#undef IMM8
#undef IMM16
#undef POP16
#undef CALL_OUT
#undef CALLED_BACK
#undef DISPATCH
#undef NEXT
#undef GROUP
#undef NOW
#undef WR
#undef WR16
#undef PUSH16
#undef JR_IF
#undef CALL_IF
#undef LOAD_REGS
#undef STORE_REGS
}

int Z80Run(int limit, int interrupt) { return RunLoop(limit, limit, interrupt, kAtFetch); }

int Z80RunAhead(int limit, int ahead) { return RunLoop(limit, ahead < limit ? limit : ahead, 0, kAtFetch); }

// One step as a run of one instruction; the sound clock and the last
// step's T-states are the caller's to keep, as they always were.
int Z80Step(int interrupt) {
    int clock = frame_clock.tcounter, last = frame_clock.last_step_tstates;
    int t = Z80Run(1, interrupt);
    frame_clock.tcounter = clock;
    frame_clock.last_step_tstates = last;
    return t;
}

// The CB and index groups with PC past the prefix and R advanced for it.
static int GroupStep(RunEntry entry) {
    int clock = frame_clock.tcounter, last = frame_clock.last_step_tstates;
    int t = RunLoop(1, 1, 0, entry);
    frame_clock.tcounter = clock;
    frame_clock.last_step_tstates = last;
    return t;
}

int CB() { return GroupStep(kInCbGroup); }
int DD() { return GroupStep(kInDdGroup); }
int FD() { return GroupStep(kInFdGroup); }

// The processor as at start-up: every register 0, traps on (tests).
void Z80StateReset() {
    pz80 = Z80Registers{};
    z80_switches = Z80Switches{};
    fetch_map = FetchMap{};
}
