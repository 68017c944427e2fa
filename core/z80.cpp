// The Z80 processor: register file, flag tables, interrupt acceptance, the
// halt state, the instruction cycle with its trap points (TR-DOS paging and
// the ROM tape traps), and the 256 unprefixed opcodes. The prefixed groups
// live in z80_cb.cpp, z80_ed.cpp and z80_ddfd.cpp.
// Not emulated: memory and I/O contention, the non-maskable interrupt, the
// one-instruction delay after EI, bits 5 and 3 of F (kept, never computed).
// Ways in: z80a(), FillParityTBL(), push(), pop().
#include "core/z80.h"

#include <cstdio>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80_ops.h"
#include "tape/tape.h"

Z80Registers pz80;
int z80_trap_points = 1;

const uint8_t hcarry_tbl[8] = {0, 0, 1, 0, 1, 0, 1, 1};
const uint8_t overflow_tbl[8] = {0, 1, 0, 0, 0, 0, 1, 0};
const uint8_t sub_hcarry_tbl[8] = {0, 1, 1, 1, 0, 0, 0, 1};
const uint8_t sub_overflow_tbl[8] = {0, 0, 0, 1, 1, 0, 0, 0};
uint8_t ParityTBL[256];

void FillParityTBL() {
    for (int v = 0; v < 256; v++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        ParityTBL[v] = (bits & 1) ? 0 : 1;
    }
}

__attribute__((noinline)) void Write16Apart(uint16_t address, uint16_t value) {
    WriteByte(address, uint8_t(value));
    WriteByte(uint16_t(address + 1), uint8_t(value >> 8));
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
        pz80.PC = Read16(uint16_t(pz80.I << 8 | data_bus));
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
        if (TRDOS) return 0;
        TapeTrapSave();
        pz80.PC = Pop16();
        return 4;
    }
    if (!TapeLoadTrap()) return 0;
    pz80.PC = Pop16();
    return 4;
}

// Before a fetch on the Spectrum: TR-DOS pages out above 0x3FFF and in at
// 0x3Dxx (Pentagon and Scorpion, not under the 128 editor ROM); then the tape
// traps. Returns the T-states of a trap taken, else 0.
static inline int RomPoints() {
    uint16_t pc = pz80.PC;
    if (pc >= 0x4000) {
        TRDOS = 0;
        return 0;
    }
    if ((pc & 0xFF00) == 0x3D00 && new_rom != ROM0 && IsPentagonOrScorpion()) TRDOS = 1;
    if (pc == 0x04C2 || pc == 0x0556) return TapeTrap(pc);
    return 0;
}

// DAA as the processor does it: H from the low nibble (and, after a
// subtraction, from the old H), the 0x60 correction from the value before
// any adjustment.
static inline void Daa() {
    uint8_t &A = pz80.AF.b.h, &F = pz80.AF.b.l;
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

// A prefix hands over to its group, which works on pz80.PC.
template <int (*group)()>
static inline int Prefixed(uint16_t &pc) {
    pz80.R++;
    pz80.PC = pc;
    int t = group();
    pc = pz80.PC;
    return t;
}

// Stores through the memory map with PC parked in pz80 and read back: no
// value then outlives a call into the map, and the decoder needs no saved
// registers on its hot path.
static inline void Store(uint16_t address, uint8_t value, uint16_t &pc) {
    pz80.PC = pc;
    WriteByte(address, value);
    pc = pz80.PC;
}

static inline void Store16(uint16_t address, uint16_t value, uint16_t &pc) {
    pz80.PC = pc;
    Write16(address, value);
    pc = pz80.PC;
}

static inline void Push(uint16_t value, uint16_t &pc) {
    pz80.PC = pc;
    Push16(value);
    pc = pz80.PC;
}

static inline uint8_t Imm8(uint16_t &pc) { return ReadByte(pc++); }

static inline uint16_t Imm16(uint16_t &pc) {
    uint8_t lo = ReadByte(pc++);
    return uint16_t(lo | ReadByte(pc++) << 8);
}

// One unprefixed opcode, PC past it. Returns its T-states, or -1 for an
// index prefix whose next byte has no indexed form. PC is a copy that the
// caller stores back, so that it can live in a machine register: the byte
// stores of the memory map could otherwise alias it.
static inline __attribute__((always_inline)) int Execute(uint8_t op, uint16_t &PC) {
    uint8_t &A = pz80.AF.b.h, &F = pz80.AF.b.l, &B = pz80.BC.b.h, &C = pz80.BC.b.l, &D = pz80.DE.b.h,
            &E = pz80.DE.b.l, &H = pz80.HL.b.h, &L = pz80.HL.b.l;
    uint16_t &BC = pz80.BC.w, &DE = pz80.DE.w, &HL = pz80.HL.w, &SP = pz80.SP;

    switch (op) {
    case 0x00: return 4;
    case 0x01: BC = Imm16(PC); return 10;
    case 0x02: Store(BC, A, PC); return 7;
    case 0x03: BC++; return 6;
    case 0x04: B = Inc8(B); return 4;
    case 0x05: B = Dec8(B); return 4;
    case 0x06: B = Imm8(PC); return 7;
    case 0x07: // RLCA
        A = uint8_t(A << 1 | A >> 7);
        F = uint8_t((F & FLAGS_SZP53) | (A & FLAG_C));
        return 4;
    case 0x08: {
        uint16_t t = pz80.AF.w;
        pz80.AF.w = pz80.AF_.w;
        pz80.AF_.w = t;
        return 4;
    }
    case 0x09: HL = Add16(HL, BC); return 11;
    case 0x0A: A = ReadByte(BC); return 7;
    case 0x0B: BC--; return 6;
    case 0x0C: C = Inc8(C); return 4;
    case 0x0D: C = Dec8(C); return 4;
    case 0x0E: C = Imm8(PC); return 7;
    case 0x0F: // RRCA
        F = uint8_t((F & FLAGS_SZP53) | (A & FLAG_C));
        A = uint8_t(A >> 1 | A << 7);
        return 4;
    case 0x10: { // DJNZ
        int8_t e = int8_t(Imm8(PC));
        if (--B == 0) return 8;
        PC = uint16_t(PC + e);
        return 13;
    }
    case 0x11: DE = Imm16(PC); return 10;
    case 0x12: Store(DE, A, PC); return 7;
    case 0x13: DE++; return 6;
    case 0x14: D = Inc8(D); return 4;
    case 0x15: D = Dec8(D); return 4;
    case 0x16: D = Imm8(PC); return 7;
    case 0x17: { // RLA
        uint8_t c = A >> 7;
        A = uint8_t(A << 1 | (F & FLAG_C));
        F = uint8_t((F & FLAGS_SZP53) | c);
        return 4;
    }
    case 0x18: {
        int8_t e = int8_t(Imm8(PC));
        PC = uint16_t(PC + e);
        return 12;
    }
    case 0x19: HL = Add16(HL, DE); return 11;
    case 0x1A: A = ReadByte(DE); return 7;
    case 0x1B: DE--; return 6;
    case 0x1C: E = Inc8(E); return 4;
    case 0x1D: E = Dec8(E); return 4;
    case 0x1E: E = Imm8(PC); return 7;
    case 0x1F: { // RRA
        uint8_t c = A & 1;
        A = uint8_t(A >> 1 | (F & FLAG_C) << 7);
        F = uint8_t((F & FLAGS_SZP53) | c);
        return 4;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: { // JR cc
        int8_t e = int8_t(Imm8(PC));
        bool taken;
        switch (op) {
        case 0x20: taken = !(F & FLAG_Z); break;
        case 0x28: taken = F & FLAG_Z; break;
        case 0x30: taken = !(F & FLAG_C); break;
        default: taken = F & FLAG_C; break;
        }
        if (!taken) return 7;
        PC = uint16_t(PC + e);
        return 12;
    }
    case 0x21: HL = Imm16(PC); return 10;
    case 0x22: Store16(Imm16(PC), HL, PC); return 16;
    case 0x23: HL++; return 6;
    case 0x24: H = Inc8(H); return 4;
    case 0x25: H = Dec8(H); return 4;
    case 0x26: H = Imm8(PC); return 7;
    case 0x27: Daa(); return 4;
    case 0x29: HL = Add16(HL, HL); return 11;
    case 0x2A: HL = Read16(Imm16(PC)); return 16;
    case 0x2B: HL--; return 6;
    case 0x2C: L = Inc8(L); return 4;
    case 0x2D: L = Dec8(L); return 4;
    case 0x2E: L = Imm8(PC); return 7;
    case 0x2F: A = uint8_t(~A); F |= FLAG_H | FLAG_N; return 4;
    case 0x31: SP = Imm16(PC); return 10;
    case 0x32: Store(Imm16(PC), A, PC); return 13;
    case 0x33: SP++; return 6;
    case 0x34: Store(HL, Inc8(ReadByte(HL)), PC); return 11;
    case 0x35: Store(HL, Dec8(ReadByte(HL)), PC); return 11;
    case 0x36: Store(HL, Imm8(PC), PC); return 10;
    case 0x37: F = uint8_t((F & FLAGS_SZP53) | FLAG_C); return 4;
    case 0x39: HL = Add16(HL, SP); return 11;
    case 0x3A: A = ReadByte(Imm16(PC)); return 13;
    case 0x3B: SP--; return 6;
    case 0x3C: A = Inc8(A); return 4;
    case 0x3D: A = Dec8(A); return 4;
    case 0x3E: A = Imm8(PC); return 7;
    case 0x3F: // CCF: H takes the old carry
        F = uint8_t((F & FLAGS_SZP53) | ((F & FLAG_C) ? FLAG_H : FLAG_C));
        return 4;

    case 0x76: pz80.halted = 1; return 4;
    case 0x40: return 4; // LD B,B
    case 0x41: B = C; return 4;
    case 0x42: B = D; return 4;
    case 0x43: B = E; return 4;
    case 0x44: B = H; return 4;
    case 0x45: B = L; return 4;
    case 0x46: B = ReadByte(HL); return 7;
    case 0x47: B = A; return 4;
    case 0x48: C = B; return 4;
    case 0x49: return 4; // LD C,C
    case 0x4A: C = D; return 4;
    case 0x4B: C = E; return 4;
    case 0x4C: C = H; return 4;
    case 0x4D: C = L; return 4;
    case 0x4E: C = ReadByte(HL); return 7;
    case 0x4F: C = A; return 4;
    case 0x50: D = B; return 4;
    case 0x51: D = C; return 4;
    case 0x52: return 4; // LD D,D
    case 0x53: D = E; return 4;
    case 0x54: D = H; return 4;
    case 0x55: D = L; return 4;
    case 0x56: D = ReadByte(HL); return 7;
    case 0x57: D = A; return 4;
    case 0x58: E = B; return 4;
    case 0x59: E = C; return 4;
    case 0x5A: E = D; return 4;
    case 0x5B: return 4; // LD E,E
    case 0x5C: E = H; return 4;
    case 0x5D: E = L; return 4;
    case 0x5E: E = ReadByte(HL); return 7;
    case 0x5F: E = A; return 4;
    case 0x60: H = B; return 4;
    case 0x61: H = C; return 4;
    case 0x62: H = D; return 4;
    case 0x63: H = E; return 4;
    case 0x64: return 4; // LD H,H
    case 0x65: H = L; return 4;
    case 0x66: H = ReadByte(HL); return 7;
    case 0x67: H = A; return 4;
    case 0x68: L = B; return 4;
    case 0x69: L = C; return 4;
    case 0x6A: L = D; return 4;
    case 0x6B: L = E; return 4;
    case 0x6C: L = H; return 4;
    case 0x6D: return 4; // LD L,L
    case 0x6E: L = ReadByte(HL); return 7;
    case 0x6F: L = A; return 4;
    case 0x70: Store(HL, B, PC); return 7;
    case 0x71: Store(HL, C, PC); return 7;
    case 0x72: Store(HL, D, PC); return 7;
    case 0x73: Store(HL, E, PC); return 7;
    case 0x74: Store(HL, H, PC); return 7;
    case 0x75: Store(HL, L, PC); return 7;
    case 0x77: Store(HL, A, PC); return 7;
    case 0x78: A = B; return 4;
    case 0x79: A = C; return 4;
    case 0x7A: A = D; return 4;
    case 0x7B: A = E; return 4;
    case 0x7C: A = H; return 4;
    case 0x7D: A = L; return 4;
    case 0x7E: A = ReadByte(HL); return 7;
    case 0x7F: return 4; // LD A,A
    case 0x80: AddA(B, 0); return 4;
    case 0x81: AddA(C, 0); return 4;
    case 0x82: AddA(D, 0); return 4;
    case 0x83: AddA(E, 0); return 4;
    case 0x84: AddA(H, 0); return 4;
    case 0x85: AddA(L, 0); return 4;
    case 0x86: AddA(ReadByte(HL), 0); return 7;
    case 0x87: AddA(A, 0); return 4;
    case 0x88: AddA(B, F & FLAG_C); return 4;
    case 0x89: AddA(C, F & FLAG_C); return 4;
    case 0x8A: AddA(D, F & FLAG_C); return 4;
    case 0x8B: AddA(E, F & FLAG_C); return 4;
    case 0x8C: AddA(H, F & FLAG_C); return 4;
    case 0x8D: AddA(L, F & FLAG_C); return 4;
    case 0x8E: AddA(ReadByte(HL), F & FLAG_C); return 7;
    case 0x8F: AddA(A, F & FLAG_C); return 4;
    case 0x90: SubA(B, 0); return 4;
    case 0x91: SubA(C, 0); return 4;
    case 0x92: SubA(D, 0); return 4;
    case 0x93: SubA(E, 0); return 4;
    case 0x94: SubA(H, 0); return 4;
    case 0x95: SubA(L, 0); return 4;
    case 0x96: SubA(ReadByte(HL), 0); return 7;
    case 0x97: SubA(A, 0); return 4;
    case 0x98: SubA(B, F & FLAG_C); return 4;
    case 0x99: SubA(C, F & FLAG_C); return 4;
    case 0x9A: SubA(D, F & FLAG_C); return 4;
    case 0x9B: SubA(E, F & FLAG_C); return 4;
    case 0x9C: SubA(H, F & FLAG_C); return 4;
    case 0x9D: SubA(L, F & FLAG_C); return 4;
    case 0x9E: SubA(ReadByte(HL), F & FLAG_C); return 7;
    case 0x9F: SubA(A, F & FLAG_C); return 4;
    case 0xA0: AndA(B); return 4;
    case 0xA1: AndA(C); return 4;
    case 0xA2: AndA(D); return 4;
    case 0xA3: AndA(E); return 4;
    case 0xA4: AndA(H); return 4;
    case 0xA5: AndA(L); return 4;
    case 0xA6: AndA(ReadByte(HL)); return 7;
    case 0xA7: AndA(A); return 4;
    case 0xA8: XorA(B); return 4;
    case 0xA9: XorA(C); return 4;
    case 0xAA: XorA(D); return 4;
    case 0xAB: XorA(E); return 4;
    case 0xAC: XorA(H); return 4;
    case 0xAD: XorA(L); return 4;
    case 0xAE: XorA(ReadByte(HL)); return 7;
    case 0xAF: XorA(A); return 4;
    case 0xB0: OrA(B); return 4;
    case 0xB1: OrA(C); return 4;
    case 0xB2: OrA(D); return 4;
    case 0xB3: OrA(E); return 4;
    case 0xB4: OrA(H); return 4;
    case 0xB5: OrA(L); return 4;
    case 0xB6: OrA(ReadByte(HL)); return 7;
    case 0xB7: OrA(A); return 4;
    case 0xB8: CpA(B); return 4;
    case 0xB9: CpA(C); return 4;
    case 0xBA: CpA(D); return 4;
    case 0xBB: CpA(E); return 4;
    case 0xBC: CpA(H); return 4;
    case 0xBD: CpA(L); return 4;
    case 0xBE: CpA(ReadByte(HL)); return 7;
    case 0xBF: CpA(A); return 4;

    case 0xC0: if (F & FLAG_Z) return 5; PC = Pop16(); return 11;
    case 0xC8: if (!(F & FLAG_Z)) return 5; PC = Pop16(); return 11;
    case 0xD0: if (F & FLAG_C) return 5; PC = Pop16(); return 11;
    case 0xD8: if (!(F & FLAG_C)) return 5; PC = Pop16(); return 11;
    case 0xE0: if (F & FLAG_PV) return 5; PC = Pop16(); return 11;
    case 0xE8: if (!(F & FLAG_PV)) return 5; PC = Pop16(); return 11;
    case 0xF0: if (F & FLAG_S) return 5; PC = Pop16(); return 11;
    case 0xF8: if (!(F & FLAG_S)) return 5; PC = Pop16(); return 11;
    case 0xC9: PC = Pop16(); return 10;

    case 0xC1: BC = Pop16(); return 10;
    case 0xD1: DE = Pop16(); return 10;
    case 0xE1: HL = Pop16(); return 10;
    case 0xF1: pz80.AF.w = Pop16(); return 10;
    case 0xC5: Push(BC, PC); return 11;
    case 0xD5: Push(DE, PC); return 11;
    case 0xE5: Push(HL, PC); return 11;
    case 0xF5: Push(pz80.AF.w, PC); return 11;

    case 0xC2: { uint16_t nn = Imm16(PC); if (!(F & FLAG_Z)) PC = nn; return 10; }
    case 0xCA: { uint16_t nn = Imm16(PC); if (F & FLAG_Z) PC = nn; return 10; }
    case 0xD2: { uint16_t nn = Imm16(PC); if (!(F & FLAG_C)) PC = nn; return 10; }
    case 0xDA: { uint16_t nn = Imm16(PC); if (F & FLAG_C) PC = nn; return 10; }
    case 0xE2: { uint16_t nn = Imm16(PC); if (!(F & FLAG_PV)) PC = nn; return 10; }
    case 0xEA: { uint16_t nn = Imm16(PC); if (F & FLAG_PV) PC = nn; return 10; }
    case 0xF2: { uint16_t nn = Imm16(PC); if (!(F & FLAG_S)) PC = nn; return 10; }
    case 0xFA: { uint16_t nn = Imm16(PC); if (F & FLAG_S) PC = nn; return 10; }
    case 0xC3: PC = Imm16(PC); return 10;

    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
        uint16_t nn = Imm16(PC);
        bool taken;
        switch (op >> 4 & 3) { // NZ/Z, NC/C, PO/PE, P/M by bits 4-5, bit 3 the sense
        case 0: taken = F & FLAG_Z; break;
        case 1: taken = F & FLAG_C; break;
        case 2: taken = F & FLAG_PV; break;
        default: taken = F & FLAG_S; break;
        }
        if (taken != bool(op & 0x08)) return 10;
        uint16_t ret = PC;
        PC = nn;
        Push(ret, PC);
        return 17;
    }
    case 0xCD: {
        uint16_t nn = Imm16(PC);
        uint16_t ret = PC;
        PC = nn;
        Push(ret, PC);
        return 17;
    }

    case 0xC6: AddA(Imm8(PC), 0); return 7;
    case 0xCE: AddA(Imm8(PC), F & FLAG_C); return 7;
    case 0xD6: SubA(Imm8(PC), 0); return 7;
    case 0xDE: SubA(Imm8(PC), F & FLAG_C); return 7;
    case 0xE6: AndA(Imm8(PC)); return 7;
    case 0xEE: XorA(Imm8(PC)); return 7;
    case 0xF6: OrA(Imm8(PC)); return 7;
    case 0xFE: CpA(Imm8(PC)); return 7;

    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF: {
        uint16_t ret = PC;
        PC = op & 0x38;
        Push(ret, PC);
        return 11;
    }

    case 0xCB: return Prefixed<CB>(PC);
    case 0xED: return Prefixed<ED>(PC);
    case 0xDD: return Prefixed<DDop>(PC);
    case 0xFD: return Prefixed<FDop>(PC);

    case 0xD3: { // a port that looks at PC finds it past the instruction
        uint8_t n = Imm8(PC);
        pz80.PC = PC;
        OutPort(n, A, A);
        PC = pz80.PC;
        return 11;
    }
    case 0xDB: {
        uint8_t n = Imm8(PC);
        pz80.PC = PC;
        A = InPort(n, A);
        PC = pz80.PC;
        return 11;
    }
    case 0xD9: {
        uint16_t t = BC; BC = pz80.BC_.w; pz80.BC_.w = t;
        t = DE; DE = pz80.DE_.w; pz80.DE_.w = t;
        t = HL; HL = pz80.HL_.w; pz80.HL_.w = t;
        return 4;
    }
    case 0xEB: {
        uint16_t t = DE;
        DE = HL;
        HL = t;
        return 4;
    }
    case 0xE3: {
        uint16_t old = HL;
        HL = Read16(SP);
        Store16(SP, old, PC);
        return 19;
    }
    case 0xE9: PC = HL; return 4;
    case 0xF9: SP = HL; return 6;
    case 0xF3: pz80.IFF1 = 0; return 4;
    case 0xFB: pz80.IFF1 = 1; return 4;
    }
    return 4; // not reached: all 256 opcodes are cases
}

// The paging rule, the traps, then one opcode: T-states, or -1 after an
// index prefix that the next byte ignores.
static inline __attribute__((always_inline)) int FetchExecute() {
    if (z80_trap_points) {
        int n = RomPoints();
        if (n) return n;
    }
    uint16_t pc = pz80.PC;
    uint8_t op = ReadByte(pc++);
    int n = Execute(op, pc);
    pz80.PC = pc;
    return n;
}

// After an ignored index prefix (4 T-states) the next byte runs as an
// instruction of its own: R, the paging rule and the traps apply to it as
// to any fetch. Kept out of z80a so that its hot path stays small.
__attribute__((noinline, flatten)) static int AfterIgnoredPrefix() {
    for (int t = 4;; t += 4) {
        if (t > kMaxPrefixRun * 4) return t;
        pz80.R++;
        int n = FetchExecute();
        if (n >= 0) return t + n;
    }
}

__attribute__((flatten)) int z80a(int interrupt) {
    pz80.R++;
    if (__builtin_expect(interrupt | pz80.halted, 0)) {
        if (interrupt && pz80.IFF1) return AcceptInterrupt();
        if (pz80.halted) return 4;
    }
    int n = FetchExecute();
    return n >= 0 ? n : AfterIgnoredPrefix();
}
