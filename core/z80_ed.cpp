// The ED group: 16-bit arithmetic and loads, port I/O through C, NEG, the
// returns, interrupt modes, I and R, RRD/RLD and the block instructions.
// Every operation byte executes: the undocumented mirrors of NEG, RETN, RETI
// and IM exist (ED 76 is IM 1), ED 70 is IN F,(C), ED 71 is OUT (C),0, and
// the bytes without an instruction are 8-T-state no-ops. A repeating block
// instruction runs one step per call and leaves PC on its ED byte.
// Way in: ED(), from Z80Step() with PC past the prefix.
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "core/z80_ops.h"

// INI, IND, OUTI, OUTD and their repeats: Z from the new B, N set, the other
// flags kept. When a repeat goes on, PC goes back on the ED byte.
static inline int BlockIoEnd(bool repeat) {
    uint8_t &F = pz80.AF.b.l;
    F = uint8_t((F & ~FLAG_Z) | FLAG_N | (pz80.BC.b.h == 0 ? FLAG_Z : 0));
    if (repeat && pz80.BC.b.h != 0) {
        pz80.PC = uint16_t(pz80.PC - 2);
        return 21;
    }
    return 16;
}

static inline int BlockIn(int step, bool repeat) {
    WriteByte(pz80.HL.w, InPort(pz80.BC.b.l, pz80.BC.b.h));
    pz80.BC.b.h--;
    pz80.HL.w = uint16_t(pz80.HL.w + step);
    return BlockIoEnd(repeat);
}

static inline int BlockOut(int step, bool repeat) {
    uint8_t v = ReadByte(pz80.HL.w);
    pz80.BC.b.h--;
    OutPort(pz80.BC.b.l, pz80.BC.b.h, v);
    pz80.HL.w = uint16_t(pz80.HL.w + step);
    return BlockIoEnd(repeat);
}

// LDI, LDD, LDIR, LDDR: H and N reset, P/V = (BC != 0), S Z C kept.
static inline int BlockLoad(int step, bool repeat) {
    WriteByte(pz80.DE.w, ReadByte(pz80.HL.w));
    pz80.HL.w = uint16_t(pz80.HL.w + step);
    pz80.DE.w = uint16_t(pz80.DE.w + step);
    pz80.BC.w--;
    uint8_t &F = pz80.AF.b.l;
    F = uint8_t((F & (FLAG_S | FLAG_Z | FLAG_C | FLAGS_53)) | (pz80.BC.w ? FLAG_PV : 0));
    if (repeat && pz80.BC.w) {
        pz80.PC = uint16_t(pz80.PC - 2);
        return 21;
    }
    return 16;
}

// CPI, CPD, CPIR, CPDR: S, Z, H of A - (HL), P/V = (BC != 0), N set, C kept.
static inline int BlockCompare(int step, bool repeat) {
    uint8_t &F = pz80.AF.b.l;
    uint8_t c = F & FLAG_C;
    SubFlags(F, pz80.AF.b.h, ReadByte(pz80.HL.w), 0);
    pz80.HL.w = uint16_t(pz80.HL.w + step);
    pz80.BC.w--;
    F = uint8_t((F & (FLAG_S | FLAG_Z | FLAG_H | FLAG_N | FLAGS_53)) | c | (pz80.BC.w ? FLAG_PV : 0));
    if (repeat && pz80.BC.w && !(F & FLAG_Z)) {
        pz80.PC = uint16_t(pz80.PC - 2);
        return 21;
    }
    return 16;
}

// S, Z and parity of a value; H and N reset; C kept.
static inline void SzpKeepC(uint8_t v) {
    uint8_t &F = pz80.AF.b.l;
    F = uint8_t((F & (FLAGS_53 | FLAG_C)) | z80flags.szp[v]);
}

__attribute__((flatten)) int ED() {
    uint8_t &A = pz80.AF.b.h, &F = pz80.AF.b.l, &B = pz80.BC.b.h, &C = pz80.BC.b.l;
    uint16_t &HL = pz80.HL.w;
    uint8_t op = Fetch8();

    // IN r,(C), OUT (C),r: the operand by bits 3-5; 6 is F for IN and 0 for OUT.
    static uint8_t *const regs[8] = {&pz80.BC.b.h, &pz80.BC.b.l, &pz80.DE.b.h, &pz80.DE.b.l,
                                     &pz80.HL.b.h, &pz80.HL.b.l, nullptr,      &pz80.AF.b.h};
    // 16-bit operands of ADC, SBC and the loads by bits 4-5.
    static uint16_t *const pairs[4] = {&pz80.BC.w, &pz80.DE.w, &pz80.HL.w, &pz80.SP};

    switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x78: {
        uint8_t v = InPort(C, B);
        *regs[op >> 3 & 7] = v;
        SzpKeepC(v);
        return 12;
    }
    case 0x70: // IN F,(C): the flags of IN r,(C), the byte itself dropped
        SzpKeepC(InPort(C, B));
        return 12;
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x79:
        OutPort(C, B, *regs[op >> 3 & 7]);
        return 12;
    case 0x71: OutPort(C, B, 0); return 12;

    case 0x42: case 0x52: case 0x62: case 0x72: SbcHL(HL, F, *pairs[op >> 4 & 3]); return 15;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A: AdcHL(HL, F, *pairs[op >> 4 & 3]); return 15;
    case 0x43: case 0x53: case 0x63: case 0x73: Write16(Fetch16(), *pairs[op >> 4 & 3]); return 20;
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: *pairs[op >> 4 & 3] = Read16(Fetch16()); return 20;

    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C:
        A = SubFlags(F, 0, A, 0);
        return 8;
    // RETN and RETI: the one interrupt flip-flop needs no restoring
    case 0x45: case 0x55: case 0x65: case 0x75:
    case 0x4D: case 0x5D: case 0x6D: case 0x7D:
        pz80.PC = Pop16();
        return 14;
    case 0x46: case 0x4E: case 0x66: case 0x6E: pz80.IM = 0; return 8;
    case 0x56: case 0x76: pz80.IM = 1; return 8;
    case 0x5E: case 0x7E: pz80.IM = 2; return 8;

    case 0x47: pz80.I = A; return 9;
    case 0x4F: pz80.R = pz80.R7 = A; return 9;
    case 0x57:
        A = pz80.I;
        F = uint8_t((F & (FLAGS_53 | FLAG_C)) | z80flags.sz[A] | (pz80.IFF1 ? FLAG_PV : 0));
        return 9;
    case 0x5F:
        A = uint8_t((pz80.R & 0x7F) | (pz80.R7 & 0x80));
        F = uint8_t((F & (FLAGS_53 | FLAG_C)) | z80flags.sz[A] | (pz80.IFF1 ? FLAG_PV : 0));
        return 9;

    case 0x67: { // RRD
        uint8_t m = ReadByte(HL);
        WriteByte(HL, uint8_t(A << 4 | m >> 4));
        A = uint8_t((A & 0xF0) | (m & 0x0F));
        SzpKeepC(A);
        return 18;
    }
    case 0x6F: { // RLD
        uint8_t m = ReadByte(HL);
        WriteByte(HL, uint8_t(m << 4 | (A & 0x0F)));
        A = uint8_t((A & 0xF0) | m >> 4);
        SzpKeepC(A);
        return 18;
    }

    case 0xA0: return BlockLoad(1, false);
    case 0xA8: return BlockLoad(-1, false);
    case 0xB0: return BlockLoad(1, true);
    case 0xB8: return BlockLoad(-1, true);
    case 0xA1: return BlockCompare(1, false);
    case 0xA9: return BlockCompare(-1, false);
    case 0xB1: return BlockCompare(1, true);
    case 0xB9: return BlockCompare(-1, true);
    case 0xA2: return BlockIn(1, false);
    case 0xAA: return BlockIn(-1, false);
    case 0xB2: return BlockIn(1, true);
    case 0xBA: return BlockIn(-1, true);
    case 0xA3: return BlockOut(1, false);
    case 0xAB: return BlockOut(-1, false);
    case 0xB3: return BlockOut(1, true);
    case 0xBB: return BlockOut(-1, true);

    default: return 8; // no instruction: ED 77, ED 7F, ED 00-3F, ED 80-FF but the block group
    }
}
