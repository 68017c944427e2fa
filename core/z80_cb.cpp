// The CB group: rotations, shifts (with the undocumented SLL), BIT, RES and
// SET on the eight operands B, C, D, E, H, L, (HL), A. All 256 operation
// bytes are defined. Way in: CB(), from z80a() with PC past the prefix.
#include "core/memory.h"
#include "core/z80.h"
#include "core/z80_ops.h"

__attribute__((flatten)) int CB() {
    uint8_t op = Fetch8();
    unsigned r = op & 7;
    if (r == 6) {
        uint16_t hl = pz80.HL.w;
        uint8_t v = ReadByte(hl);
        uint8_t res = CbOp(op, v);
        if ((op & 0xC0) == 0x40) return 12; // BIT only reads
        WriteByte(hl, res);
        return 15;
    }
    // Operands by the low three bits; 6, (HL), is handled above.
    static uint8_t *const regs[8] = {&pz80.BC.b.h, &pz80.BC.b.l, &pz80.DE.b.h, &pz80.DE.b.l,
                                     &pz80.HL.b.h, &pz80.HL.b.l, nullptr,      &pz80.AF.b.h};
    uint8_t *reg = regs[r];
    *reg = CbOp(op, *reg);
    return 8;
}
