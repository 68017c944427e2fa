// The DD and FD groups: the IX and IY forms of the HL instructions, with the
// undocumented halves XH and XL, and the indexed bit operations DD CB d op /
// FD CB d op, all 256 of them as the processor runs them (the register-copy
// forms and SLL (X+d) included). A byte without an indexed form makes the
// prefix a 4-T-state no-op before an ordinary instruction.
// Ways in: DD(), FD(); z80a() itself uses DDop()/FDop().
#include "core/memory.h"
#include "core/z80.h"
#include "core/z80_ops.h"

// DD CB d op / FD CB d op, PC on d.
static inline int IndexedBits(uint16_t x) {
    uint16_t address = FetchIndexed(x);
    uint8_t op = Fetch8();
    uint8_t v = ReadByte(address);
    uint8_t res = CbOp(op, v);
    if ((op & 0xC0) == 0x40) return 20; // BIT b,(X+d) whatever the low bits
    WriteByte(address, res);
    // Outside 6, the low bits name a register (H and L the real ones) that
    // gets a copy of the result.
    static uint8_t *const regs[8] = {&pz80.BC.b.h, &pz80.BC.b.l, &pz80.DE.b.h, &pz80.DE.b.l,
                                     &pz80.HL.b.h, &pz80.HL.b.l, nullptr,      &pz80.AF.b.h};
    if ((op & 7) != 6) *regs[op & 7] = res;
    return 23;
}

template <RegPair Z80Registers::*X>
static inline int Indexed() {
    uint8_t &A = pz80.AF.b.h, &B = pz80.BC.b.h, &C = pz80.BC.b.l, &D = pz80.DE.b.h, &E = pz80.DE.b.l,
            &H = pz80.HL.b.h, &L = pz80.HL.b.l;
    uint16_t &XX = (pz80.*X).w, &SP = pz80.SP;
    uint8_t &XH = (pz80.*X).b.h, &XL = (pz80.*X).b.l;

    uint8_t op = Fetch8();
    switch (op) {
    case 0x09: XX = Add16(XX, pz80.BC.w); return 15;
    case 0x19: XX = Add16(XX, pz80.DE.w); return 15;
    case 0x29: XX = Add16(XX, XX); return 15;
    case 0x39: XX = Add16(XX, SP); return 15;
    case 0x21: XX = Fetch16(); return 14;
    case 0x22: Write16(Fetch16(), XX); return 20;
    case 0x2A: XX = Read16(Fetch16()); return 20;
    case 0x23: XX++; return 10;
    case 0x2B: XX--; return 10;
    case 0x24: XH = Inc8(XH); return 8;
    case 0x25: XH = Dec8(XH); return 8;
    case 0x2C: XL = Inc8(XL); return 8;
    case 0x2D: XL = Dec8(XL); return 8;
    case 0x26: XH = Fetch8(); return 11;
    case 0x2E: XL = Fetch8(); return 11;
    case 0x34: {
        uint16_t a = FetchIndexed(XX);
        WriteByte(a, Inc8(ReadByte(a)));
        return 23;
    }
    case 0x35: {
        uint16_t a = FetchIndexed(XX);
        WriteByte(a, Dec8(ReadByte(a)));
        return 23;
    }
    case 0x36: {
        uint16_t a = FetchIndexed(XX);
        WriteByte(a, Fetch8());
        return 19;
    }

    case 0x44: B = XH; return 8;
    case 0x45: B = XL; return 8;
    case 0x4C: C = XH; return 8;
    case 0x4D: C = XL; return 8;
    case 0x54: D = XH; return 8;
    case 0x55: D = XL; return 8;
    case 0x5C: E = XH; return 8;
    case 0x5D: E = XL; return 8;
    case 0x7C: A = XH; return 8;
    case 0x7D: A = XL; return 8;
    case 0x60: XH = B; return 8;
    case 0x61: XH = C; return 8;
    case 0x62: XH = D; return 8;
    case 0x63: XH = E; return 8;
    case 0x64: return 8; // LD XH,XH
    case 0x65: XH = XL; return 8;
    case 0x67: XH = A; return 8;
    case 0x68: XL = B; return 8;
    case 0x69: XL = C; return 8;
    case 0x6A: XL = D; return 8;
    case 0x6B: XL = E; return 8;
    case 0x6C: XL = XH; return 8;
    case 0x6D: return 8; // LD XL,XL
    case 0x6F: XL = A; return 8;

    case 0x46: B = ReadByte(FetchIndexed(XX)); return 19;
    case 0x4E: C = ReadByte(FetchIndexed(XX)); return 19;
    case 0x56: D = ReadByte(FetchIndexed(XX)); return 19;
    case 0x5E: E = ReadByte(FetchIndexed(XX)); return 19;
    case 0x66: H = ReadByte(FetchIndexed(XX)); return 19;
    case 0x6E: L = ReadByte(FetchIndexed(XX)); return 19;
    case 0x7E: A = ReadByte(FetchIndexed(XX)); return 19;
    case 0x70: WriteByte(FetchIndexed(XX), B); return 19;
    case 0x71: WriteByte(FetchIndexed(XX), C); return 19;
    case 0x72: WriteByte(FetchIndexed(XX), D); return 19;
    case 0x73: WriteByte(FetchIndexed(XX), E); return 19;
    case 0x74: WriteByte(FetchIndexed(XX), H); return 19;
    case 0x75: WriteByte(FetchIndexed(XX), L); return 19;
    case 0x77: WriteByte(FetchIndexed(XX), A); return 19;

    case 0x84: case 0x8C: case 0x94: case 0x9C: case 0xA4: case 0xAC: case 0xB4: case 0xBC:
        AluA(op >> 3, XH);
        return 8;
    case 0x85: case 0x8D: case 0x95: case 0x9D: case 0xA5: case 0xAD: case 0xB5: case 0xBD:
        AluA(op >> 3, XL);
        return 8;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
        AluA(op >> 3, ReadByte(FetchIndexed(XX)));
        return 19;

    case 0xCB: return IndexedBits(XX);
    case 0xE1: XX = Pop16(); return 14;
    case 0xE5: Push16(XX); return 15;
    case 0xE3: {
        uint16_t t = Read16(SP);
        Write16(SP, XX);
        XX = t;
        return 23;
    }
    case 0xE9: pz80.PC = XX; return 8;
    case 0xF9: SP = XX; return 10;
    default:
        pz80.PC--;
        return -1;
    }
}

__attribute__((flatten)) int DDop() { return Indexed<&Z80Registers::IX>(); }
__attribute__((flatten)) int FDop() { return Indexed<&Z80Registers::IY>(); }

int DD() {
    int t = DDop();
    return t >= 0 ? t : 4 + z80a(0);
}

int FD() {
    int t = FDop();
    return t >= 0 ? t : 4 + z80a(0);
}
