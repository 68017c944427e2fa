// The instruction loop Z80Run against the step Z80Step it replaces: the same
// machine at the same boundary for any deadline, and the places where a
// run ends early (a HALT, a stop page, a tape trap point).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "support/test_support.h"

namespace {

// A loop that goes through every kind of dispatch: unprefixed, CB, ED (a
// block load and a port), DD and FD (with DD CB / FD CB), an ignored prefix,
// a call and the stack.
std::vector<uint8_t> MixedLoop() {
    std::vector<uint8_t> c = {
        0x31, 0x00, 0xFF,       // LD SP,0xFF00
        0x21, 0x00, 0x90,       // LD HL,0x9000
        0x11, 0x00, 0x91,       // LD DE,0x9100
        0xFD, 0x21, 0x40, 0x90, // LD IY,0x9040
    };
    const size_t loop = c.size();
    const uint8_t body[] = {
        0x01, 0x10, 0x00,       // LD BC,0x0010
        0xED, 0xB0,             // LDIR
        0xDD, 0x21, 0x00, 0x90, // LD IX,0x9000
        0xDD, 0x34, 0x03,       // INC (IX+3)
        0xDD, 0xCB, 0x04, 0x06, // RLC (IX+4)
        0xFD, 0xCB, 0x05, 0xCE, // SET 1,(IY+5)
        0xDD, 0x00,             // an ignored prefix, then NOP
        0xCB, 0x3F,             // SRL A
        0x86,                   // ADD A,(HL)
        0xED, 0x79,             // OUT (C),A
        0xCD, 0x00, 0x00,       // CALL sub (patched below)
        0x2B,                   // DEC HL
        0x10, 0x00,             // DJNZ (patched: back to the loop)
        0x18, 0x00,             // JR loop (patched)
    };
    c.insert(c.end(), body, body + sizeof body);
    const size_t call = loop + 27, djnz = loop + 31, jr = loop + 33;
    const uint16_t sub = uint16_t(0x8000 + c.size());
    c[call + 1] = uint8_t(sub), c[call + 2] = uint8_t(sub >> 8);
    c[djnz + 1] = uint8_t(int(loop) - int(djnz + 2));
    c[jr + 1] = uint8_t(int(loop) - int(jr + 2));
    const uint8_t sub_code[] = {0xF5, 0xC1, 0x3C, 0xC9}; // PUSH AF, POP BC, INC A, RET
    c.insert(c.end(), sub_code, sub_code + sizeof sub_code);
    return c;
}

struct Machine {
    Z80Registers regs;
    std::vector<uint8_t> ram0, cpu12, ram1;
};

Machine Save() {
    return {pz80, std::vector<uint8_t>(RamBank(0), RamBank(0) + kBankSize),
            std::vector<uint8_t>(memory_map.ram_4000_bfff, memory_map.ram_4000_bfff + sizeof memory_map.ram_4000_bfff),
            std::vector<uint8_t>(RamBank(1), RamBank(1) + kBankSize)};
}

void Restore(const Machine &m) {
    pz80 = m.regs;
    memcpy(RamBank(0), m.ram0.data(), kBankSize);
    memcpy(memory_map.ram_4000_bfff, m.cpu12.data(), sizeof memory_map.ram_4000_bfff);
    memcpy(RamBank(1), m.ram1.data(), kBankSize);
}

void ExpectSameRegisters(const Z80Registers &a, const Z80Registers &b) {
    EXPECT_EQ(a.AF.w, b.AF.w);
    EXPECT_EQ(a.BC.w, b.BC.w);
    EXPECT_EQ(a.DE.w, b.DE.w);
    EXPECT_EQ(a.HL.w, b.HL.w);
    EXPECT_EQ(a.IX.w, b.IX.w);
    EXPECT_EQ(a.IY.w, b.IY.w);
    EXPECT_EQ(a.SP, b.SP);
    EXPECT_EQ(a.PC, b.PC);
    EXPECT_EQ(a.R, b.R);
    EXPECT_EQ(a.IFF1, b.IFF1);
    EXPECT_EQ(a.halted, b.halted);
}

TEST(Z80Run, StopsWhereStepsWouldAndLeavesTheSameMachine) {
    const std::vector<uint8_t> code = MixedLoop();
    for (int limit : {1, 2, 11, 97, 1000, 20000, 100000}) {
        SCOPED_TRACE(limit);
        BareZ80();
        SetPagingActive(0); // the OUT goes nowhere: no paging port
        memcpy(memory_map.ram_4000_bfff + 0x8000, code.data(), code.size());
        pz80.PC = 0x8000;
        const Machine start = Save();

        int stepped = 0;
        while (stepped < limit)
            stepped += Z80Step(0);
        const Machine by_steps = Save();

        Restore(start);
        SetSoundClock(1000);
        int run = Z80Run(limit, 0);
        EXPECT_EQ(run, stepped);
        EXPECT_EQ(SoundClock(), 1000 + run); // the sound clock moves with the run
        ExpectSameRegisters(pz80, by_steps.regs);
        EXPECT_EQ(memcmp(RamBank(0), by_steps.ram0.data(), kBankSize), 0);
        EXPECT_EQ(memcmp(memory_map.ram_4000_bfff, by_steps.cpu12.data(), sizeof memory_map.ram_4000_bfff), 0);
        EXPECT_EQ(memcmp(RamBank(1), by_steps.ram1.data(), kBankSize), 0);
    }
}

// A HALT ends the run; a halted processor then spends 4 T-states and one R
// a step up to the deadline, and an interrupt wakes it.
TEST(Z80Run, EndsAtAHaltAndWaitsHaltedInFourTStateSteps) {
    BareZ80();
    memory_map.ram_4000_bfff[0x8000] = 0x00; // NOP
    memory_map.ram_4000_bfff[0x8001] = 0x76; // HALT
    pz80.PC = 0x8000;
    pz80.IM = 1;
    pz80.IFF1 = 1;
    pz80.SP = 0xFF00;
    EXPECT_EQ(Z80Run(1000, 0), 8);
    EXPECT_EQ(pz80.PC, 0x8002);
    EXPECT_EQ(pz80.halted, 1);

    struct {
        int limit, tstates;
    } const waits[] = {{1, 4}, {4, 4}, {5, 8}, {10, 12}, {69888, 69888}};
    for (auto w : waits) {
        uint8_t r = pz80.R;
        EXPECT_EQ(Z80Run(w.limit, 0), w.tstates) << w.limit;
        EXPECT_EQ(uint8_t(pz80.R - r), uint8_t(w.tstates / 4)) << w.limit;
        EXPECT_EQ(pz80.PC, 0x8002);
    }
    EXPECT_EQ(Z80Run(1, 1), 13); // IM 1 accepted
    EXPECT_EQ(pz80.PC, 0x0038);
    EXPECT_EQ(pz80.halted, 0);
}

// On a bare Z80 a stop page ends the run before its fetch, so that a
// harness sees the call; a run that starts there executes it.
TEST(Z80Run, ReturnsBeforeAFetchFromAStopPage) {
    BareZ80();
    const uint8_t call5[] = {0xCD, 0x05, 0x00}; // CALL 0x0005
    memcpy(memory_map.ram_4000_bfff + 0x8000, call5, sizeof call5);
    RamBank(0)[0x0005] = 0xC9; // RET
    pz80.PC = 0x8000;
    pz80.SP = 0xFF00;
    Z80SetStopPage(0x00, true);
    EXPECT_EQ(Z80Run(1000, 0), 17);
    EXPECT_EQ(pz80.PC, 0x0005);
    EXPECT_EQ(Z80Run(10, 0), 10); // the RET
    EXPECT_EQ(pz80.PC, 0x8003);
    Z80SetStopPage(0x00, false);
    pz80.PC = 0x8000;
    EXPECT_EQ(Z80Run(27, 0), 27); // CALL and RET in one run
    EXPECT_EQ(pz80.PC, 0x8003);
}

// The load trap point ends a run before it, so that the trap's step runs
// alone and the tape's clock sees it apart from what ran before.
TEST(Z80Run, ATapeTrapPointEndsTheRunBeforeIt) {
    BareZ80();
    SetZ80TrapPoints(1);
    const uint8_t jp[] = {0xC3, 0x56, 0x05}; // JP 0x0556 (NOPs there: no tape to trap)
    memcpy(memory_map.ram_4000_bfff + 0x8000, jp, sizeof jp);
    pz80.PC = 0x8000;
    EXPECT_EQ(Z80Run(1000, 0), 10);
    EXPECT_EQ(pz80.PC, 0x0556);
    EXPECT_EQ(Z80Run(8, 0), 8); // no trap taken: the ROM's code runs
    EXPECT_EQ(pz80.PC, 0x0558);
    SetZ80TrapPoints(0);
}

} // namespace

namespace {

// Past its limit a run ahead of the beam goes on only through instructions
// that can neither show nor read what the beam sets.
TEST(Z80Run, RunsAheadOnlyThroughInstructionsThatCannotShow) {
    struct {
        const char *why;
        std::vector<uint8_t> code;
        int limit, ahead, tstates;
    } const cases[] = {
        {"compute-only instructions run on to the ahead limit",
         {0x00, 0x3C, 0x47, 0x80, 0x00, 0x00},
         1,
         14,
         16},
        {"a store waits for its turn", {0x00, 0x00, 0x77, 0x00}, 1, 100, 8},
        {"a port waits", {0x00, 0xD3, 0xFE, 0x00}, 1, 100, 4},
        {"a push waits", {0x00, 0xC5}, 1, 100, 4},
        {"a prefix waits", {0x00, 0xDD, 0x21, 0x00, 0x00}, 1, 100, 4},
        {"reads run ahead", {0x7E, 0x3A, 0x00, 0x40, 0x00, 0x77}, 1, 100, 24},
        {"before the limit a store runs as usual", {0x00, 0x77, 0x77}, 10, 10, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        BareZ80();
        memcpy(memory_map.ram_4000_bfff + 0x8000, c.code.data(), c.code.size());
        pz80.PC = 0x8000;
        pz80.HL.w = 0x9000;
        pz80.SP = 0xFF00;
        EXPECT_EQ(Z80RunAhead(c.limit, c.ahead), c.tstates);
    }
}

} // namespace
