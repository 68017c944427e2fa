// What the instruction loop (z80.cpp) and the ED group (z80_ed.cpp)
// share: operand fetch, the stack, and the flag arithmetic of
// each instruction family. All inline: nearly every instruction uses them.
// Bits 5 and 3 of F are never computed here; every helper keeps them.
#pragma once
#include <cstdint>

#include "core/memory.h"
#include "core/z80.h"

// Flags that depend on the result byte alone, built at compile time so that
// no start-up call is needed before the first instruction.
struct Z80FlagTables {
    uint8_t sz[256];  // S and Z
    uint8_t szp[256]; // S, Z and P/V as parity
    uint8_t inc[256]; // all but C after INC of the index value
    uint8_t dec[256]; // all but C after DEC of the index value
};

constexpr Z80FlagTables MakeZ80FlagTables() {
    Z80FlagTables t{};
    for (int v = 0; v < 256; v++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        t.sz[v] = uint8_t((v & FLAG_S) | (v == 0 ? FLAG_Z : 0));
        t.szp[v] = uint8_t(t.sz[v] | ((bits & 1) ? 0 : FLAG_PV));
    }
    for (int v = 0; v < 256; v++) {
        uint8_t up = uint8_t(v + 1), down = uint8_t(v - 1);
        t.inc[v] = uint8_t(t.sz[up] | ((v & 0x0F) == 0x0F ? FLAG_H : 0) | (v == 0x7F ? FLAG_PV : 0));
        t.dec[v] = uint8_t(t.sz[down] | FLAG_N | ((down & 0x0F) == 0x0F ? FLAG_H : 0) |
                           (down == 0x7F ? FLAG_PV : 0));
    }
    return t;
}

inline constexpr Z80FlagTables z80flags = MakeZ80FlagTables();

constexpr uint8_t FLAGS_53 = FLAG_5 | FLAG_3;
constexpr uint8_t FLAGS_SZP53 = FLAG_S | FLAG_Z | FLAG_PV | FLAG_5 | FLAG_3;

inline uint8_t Fetch8() { return ReadByte(pz80.PC++); }

inline uint16_t Fetch16() {
    uint8_t lo = ReadByte(pz80.PC++);
    return uint16_t(lo | ReadByte(pz80.PC++) << 8);
}

// The signed displacement of an indexed operand, applied with 16-bit wrap.
inline uint16_t FetchIndexed(uint16_t base) { return uint16_t(base + int8_t(Fetch8())); }

inline uint16_t Read16(uint16_t address) {
    return uint16_t(ReadByte(address) | ReadByte(uint16_t(address + 1)) << 8);
}

void Write16Apart(uint16_t address, uint16_t value, int now);

// Both bytes at once while they fall in plain RAM, by the same map as
// WriteByte; otherwise one WriteByte each, out of line. Keeping the slow
// calls out of the decoders spares them saving registers on every entry.
// `now` is the sound clock at the start of the writing instruction.
inline void Write16(uint16_t address, uint16_t value, int now) {
    if (!ScreenWritesWatched() && address >= 0x4000 && (address & 0x3FFF) != 0x3FFF) {
        uint8_t *p = address >= 0xC000 ? memory_map.ram_at_c000 + (address - 0xC000) : memory_map.ram_4000_bfff + address;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        return;
    }
    Write16Apart(address, value, now);
}
// From outside the processor's loop (the ED group, the interrupt): the
// sound clock stands at the instruction's start.
inline void Write16(uint16_t address, uint16_t value) { Write16(address, value, SoundClock()); }

inline void Push16(uint16_t value) {
    pz80.SP = uint16_t(pz80.SP - 2);
    Write16(pz80.SP, value);
}

inline uint16_t Pop16() {
    uint16_t v = Read16(pz80.SP);
    pz80.SP = uint16_t(pz80.SP + 2);
    return v;
}

// Index into the H (bits 0-2) and V (bits 4-6) tables of an 8-bit operation:
// bit 3, then bit 7, of first operand, second operand and result.
inline unsigned HvIndex8(uint8_t a, uint8_t b, uint8_t r) {
    return unsigned((a & 0x88) >> 1 | (b & 0x88) >> 2 | (r & 0x88) >> 3);
}

inline unsigned HIndex16(unsigned a, unsigned b, unsigned r) {
    return (a >> 9 & 4) | (b >> 10 & 2) | (r >> 11 & 1);
}

inline unsigned VIndex16(unsigned a, unsigned b, unsigned r) {
    return (a >> 13 & 4) | (b >> 14 & 2) | (r >> 15 & 1);
}

// The flag helpers work on A and F (and HL) passed in, so that the
// instruction loop can keep them in host registers; the ED group passes
// pz80's own.

// ADD A,v (carry 0) and ADC A,v (carry = C).
inline void AddA(uint8_t &A, uint8_t &F, uint8_t v, unsigned carry) {
    uint8_t a = A;
    unsigned sum = a + v + carry;
    uint8_t r = uint8_t(sum);
    unsigned i = HvIndex8(a, v, r);
    F = uint8_t((F & FLAGS_53) | z80flags.sz[r] | hcarry_tbl[i & 7] << 4 | overflow_tbl[i >> 4] << 2 | (sum >> 8));
    A = r;
}

// Flags of a - v - carry as SUB, SBC, CP and NEG set them; returns the result.
inline uint8_t SubFlags(uint8_t &F, uint8_t a, uint8_t v, unsigned carry) {
    unsigned diff = unsigned(a) - v - carry;
    uint8_t r = uint8_t(diff);
    unsigned i = HvIndex8(a, v, r);
    F = uint8_t((F & FLAGS_53) | z80flags.sz[r] | sub_hcarry_tbl[i & 7] << 4 | sub_overflow_tbl[i >> 4] << 2 |
                FLAG_N | (diff >> 8 & 1));
    return r;
}

inline void SubA(uint8_t &A, uint8_t &F, uint8_t v, unsigned carry) { A = SubFlags(F, A, v, carry); }
inline void CpA(uint8_t A, uint8_t &F, uint8_t v) { SubFlags(F, A, v, 0); }

inline void AndA(uint8_t &A, uint8_t &F, uint8_t v) {
    A = A & v;
    F = uint8_t((F & FLAGS_53) | z80flags.szp[A] | FLAG_H);
}

inline void XorA(uint8_t &A, uint8_t &F, uint8_t v) {
    A = A ^ v;
    F = uint8_t((F & FLAGS_53) | z80flags.szp[A]);
}

inline void OrA(uint8_t &A, uint8_t &F, uint8_t v) {
    A = A | v;
    F = uint8_t((F & FLAGS_53) | z80flags.szp[A]);
}

// The eight accumulator operations by bits 3-5 of their opcode.
inline void AluA(uint8_t &A, uint8_t &F, unsigned kind, uint8_t v) {
    switch (kind & 7) {
    case 0: AddA(A, F, v, 0); break;
    case 1: AddA(A, F, v, F & FLAG_C); break;
    case 2: SubA(A, F, v, 0); break;
    case 3: SubA(A, F, v, F & FLAG_C); break;
    case 4: AndA(A, F, v); break;
    case 5: XorA(A, F, v); break;
    case 6: OrA(A, F, v); break;
    default: CpA(A, F, v); break;
    }
}

inline uint8_t Inc8(uint8_t &F, uint8_t v) {
    F = uint8_t((F & (FLAGS_53 | FLAG_C)) | z80flags.inc[v]);
    return uint8_t(v + 1);
}

inline uint8_t Dec8(uint8_t &F, uint8_t v) {
    F = uint8_t((F & (FLAGS_53 | FLAG_C)) | z80flags.dec[v]);
    return uint8_t(v - 1);
}

// ADD HL,rr and ADD IX/IY,rr: H from bit 11, C from bit 15, S Z P/V kept.
inline uint16_t Add16(uint8_t &F, uint16_t a, uint16_t b) {
    unsigned sum = unsigned(a) + b;
    F = uint8_t((F & FLAGS_SZP53) | hcarry_tbl[HIndex16(a, b, sum)] << 4 | (sum >> 16));
    return uint16_t(sum);
}

inline uint8_t Sz16(uint16_t r) { return uint8_t((r >> 8 & FLAG_S) | (r == 0 ? FLAG_Z : 0)); }

inline void AdcHL(uint16_t &HL, uint8_t &F, uint16_t v) {
    uint16_t a = HL;
    unsigned sum = unsigned(a) + v + (F & FLAG_C);
    uint16_t r = uint16_t(sum);
    F = uint8_t((F & FLAGS_53) | Sz16(r) | hcarry_tbl[HIndex16(a, v, r)] << 4 | overflow_tbl[VIndex16(a, v, r)] << 2 |
                (sum >> 16));
    HL = r;
}

inline void SbcHL(uint16_t &HL, uint8_t &F, uint16_t v) {
    uint16_t a = HL;
    unsigned diff = unsigned(a) - v - (F & FLAG_C);
    uint16_t r = uint16_t(diff);
    F = uint8_t((F & FLAGS_53) | Sz16(r) | sub_hcarry_tbl[HIndex16(a, v, r)] << 4 |
                sub_overflow_tbl[VIndex16(a, v, r)] << 2 | FLAG_N | (diff >> 16 & 1));
    HL = r;
}

// The CB operations on a byte, by the operation byte: rotations and shifts
// (00-3F), BIT (40-7F, flags only), RES (80-BF), SET (C0-FF). Returns the
// byte to store back (unchanged for BIT).
inline uint8_t CbOp(uint8_t &F, uint8_t op, uint8_t v) {
    unsigned bit = 1u << (op >> 3 & 7);
    switch (op >> 6) {
    case 1: {
        // S is bit 7 of the byte tested, whichever bit is tested; P/V follows Z.
        uint8_t z = (v & bit) ? 0 : FLAG_Z | FLAG_PV;
        F = uint8_t((F & (FLAGS_53 | FLAG_C)) | (v & FLAG_S) | FLAG_H | z);
        return v;
    }
    case 2: return uint8_t(v & ~bit);
    case 3: return uint8_t(v | bit);
    default: break;
    }
    unsigned c, r;
    switch (op >> 3 & 7) {
    case 0: c = v >> 7; r = v << 1 | c; break;                         // RLC
    case 1: c = v & 1; r = v >> 1 | c << 7; break;                     // RRC
    case 2: c = v >> 7; r = v << 1 | (F & FLAG_C); break;             // RL
    case 3: c = v & 1; r = v >> 1 | (F & FLAG_C) << 7; break;         // RR
    case 4: c = v >> 7; r = unsigned(v) << 1; break;                   // SLA
    case 5: c = v & 1; r = v >> 1 | (v & 0x80); break;                 // SRA
    case 6: c = v >> 7; r = v << 1 | 1; break;                         // SLL
    default: c = v & 1; r = v >> 1; break;                             // SRL
    }
    uint8_t res = uint8_t(r);
    F = uint8_t((F & FLAGS_53) | z80flags.szp[res] | c);
    return res;
}
