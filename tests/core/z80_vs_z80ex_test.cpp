// A second opinion on the processor: libz80ex runs the same instructions
// from the same registers and memory, one instruction at a time in lockstep,
// and registers, memory, T-states, port effects and the flags both define
// the same way must agree. Our core runs bare (no TR-DOS paging, no tape
// traps); libz80ex sees a flat 64 KiB and the same port decoder.
//
// Flag rules where we knowingly differ from libz80ex (which models the
// real processor's undocumented behaviour), and so mask:
// - bits 5 and 3 of F, always: we never compute them.
// - BIT b with b != 7: S. We set S from bit 7 of the byte tested whatever b;
//   the processor sets it only for BIT 7 with that bit set.
// - INI, IND, OUTI, OUTD and their repeats: S, H, P/V, N, C. We keep S, H,
//   P/V and C and set N; the processor derives them from the byte moved.
// - R: an index prefix without an indexed form counts R once more with us
//   (the byte after it runs as an instruction of its own); LD A,R after such
//   prefixes reads the same difference, with its S and Z.
// - HALT: libz80ex holds PC on the HALT byte while halted; ours is past it.
// Interrupt acceptance is compared on PC, SP and memory only: the two count
// its T-states differently.
#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "sound/sound.h"
#include "support/test_support.h"

namespace {

uint8_t ex_mem[65536];
uint16_t ex_written[16]; // addresses libz80ex wrote in the current instruction
int ex_nwritten;

Z80EX_BYTE ExRead(Z80EX_CONTEXT *, Z80EX_WORD a, int, void *) { return ex_mem[a]; }
void ExWrite(Z80EX_CONTEXT *, Z80EX_WORD a, Z80EX_BYTE v, void *) {
    ex_mem[a] = v;
    if (ex_nwritten < 16) ex_written[ex_nwritten] = a;
    ex_nwritten++;
}
Z80EX_BYTE ExIn(Z80EX_CONTEXT *, Z80EX_WORD port, void *) { return InPort(uint8_t(port), uint8_t(port >> 8)); }
void ExOut(Z80EX_CONTEXT *, Z80EX_WORD port, Z80EX_BYTE v, void *) { OutPort(uint8_t(port), uint8_t(port >> 8), v); }
Z80EX_BYTE ExIntVector(Z80EX_CONTEXT *, void *) { return data_bus; }

// What OUT can change and IN can read back.
struct PortState {
    uint8_t regs[16];
    int latch;
    uint8_t border;
    bool operator==(const PortState &o) const {
        return !memcmp(regs, o.regs, 16) && latch == o.latch && border == o.border;
    }
};
PortState SavePorts() {
    PortState p;
    for (int i = 0; i < 16; i++) p.regs[i] = AyRegister(i);
    p.latch = AyRegisterLatch();
    p.border = border;
    return p;
}
void RestorePorts(const PortState &p) {
    for (int i = 0; i < 16; i++) SetAyRegister(i, p.regs[i]);
    SetAyRegisterLatch(p.latch);
    border = p.border;
}

struct Cpu {
    uint16_t af, bc, de, hl, af_, bc_, de_, hl_, ix, iy, sp, pc;
    uint8_t i, r, r7, iff, im;
};

Cpu Ours() {
    const Z80Registers &z = pz80;
    return Cpu{z.AF.w, z.BC.w, z.DE.w, z.HL.w, z.AF_.w, z.BC_.w, z.DE_.w, z.HL_.w, z.IX.w,
               z.IY.w, z.SP,   z.PC,   z.I,    z.R,     z.R7,    z.IFF1,  z.IM};
}

void SetOurs(const Cpu &c) {
    Z80Registers &z = pz80;
    z.AF.w = c.af, z.BC.w = c.bc, z.DE.w = c.de, z.HL.w = c.hl;
    z.AF_.w = c.af_, z.BC_.w = c.bc_, z.DE_.w = c.de_, z.HL_.w = c.hl_;
    z.IX.w = c.ix, z.IY.w = c.iy, z.SP = c.sp, z.PC = c.pc;
    z.I = c.i, z.R = c.r, z.R7 = c.r7, z.IFF1 = c.iff, z.IM = c.im;
    z.halted = 0;
}

Cpu Theirs(Z80EX_CONTEXT *ex) {
    auto g = [ex](Z80_REG_T r) { return z80ex_get_reg(ex, r); };
    return Cpu{g(regAF), g(regBC),  g(regDE),  g(regHL),          g(regAF_),         g(regBC_),
               g(regDE_), g(regHL_), g(regIX),  g(regIY),          g(regSP),          g(regPC),
               uint8_t(g(regI)), uint8_t(g(regR)), uint8_t(g(regR7)), uint8_t(g(regIFF1)), uint8_t(g(regIM))};
}

void SetTheirs(Z80EX_CONTEXT *ex, const Cpu &c) {
    z80ex_reset(ex); // also leaves any halt
    const std::pair<Z80_REG_T, uint16_t> regs[] = {
        {regAF, c.af},   {regBC, c.bc},   {regDE, c.de},   {regHL, c.hl},  {regAF_, c.af_},
        {regBC_, c.bc_}, {regDE_, c.de_}, {regHL_, c.hl_}, {regIX, c.ix},  {regIY, c.iy},
        {regSP, c.sp},   {regPC, c.pc},   {regI, c.i},     {regR, c.r},    {regR7, c.r7},
        {regIM, c.im},   {regIFF1, c.iff}, {regIFF2, c.iff}};
    for (auto &r : regs) z80ex_set_reg(ex, r.first, r.second);
}

void Poke(uint16_t a, uint8_t v) {
    ex_mem[a] = v;
    WriteByte(a, v);
}

void LoadImage(const uint8_t *image) {
    memcpy(ex_mem, image, 65536);
    memcpy(RAM0, image, 0x4000);
    memcpy(ram_4000_bfff + 0x4000, image + 0x4000, 0x8000);
    memcpy(ram_at_c000, image + 0xC000, 0x4000);
}

// Our memory against an image; the first address that differs, or -1.
int FirstDifference(const uint8_t *image) {
    for (int a = 0; a < 65536; a++)
        if (ReadByte(uint16_t(a)) != image[a]) return a;
    return -1;
}

// The bytes after DD or FD that have an indexed form; any other byte makes
// the prefix one of its own.
bool HasIndexedForm(uint8_t op) {
    static const uint8_t forms[] = {
        0x09, 0x19, 0x29, 0x39, 0x21, 0x22, 0x2A, 0x23, 0x2B, 0x24, 0x25, 0x2C, 0x2D, 0x26, 0x2E, 0x34,
        0x35, 0x36, 0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55, 0x5C, 0x5D, 0x7C, 0x7D, 0x60, 0x61, 0x62, 0x63,
        0x64, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6F, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E,
        0x7E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95, 0x9C, 0x9D,
        0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5, 0xBC, 0xBD, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE,
        0xCB, 0xE1, 0xE5, 0xE3, 0xE9, 0xF9};
    return memchr(forms, op, sizeof forms) != nullptr;
}

// What may differ for the instruction at PC (see the list at the top).
struct Rules {
    uint8_t fmask = uint8_t(~(FLAG_5 | FLAG_3));
    int extra_r = 0;      // R counted once more per prefix of its own
    bool halt = false;    // HALT: libz80ex keeps PC on it
    bool reads_r = false; // LD A,R reads our R, which extra_r moved
};

Rules RulesFor(uint16_t pc) {
    auto at = [pc](int i) { return ex_mem[uint16_t(pc + i)]; };
    Rules rule;
    int i = 0;
    bool indexed = false;
    while (at(i) == 0xDD || at(i) == 0xFD) {
        if (i > 20) return rule; // a long run of prefixes: the chain is bounded; compare what it did
        uint8_t next = at(i + 1);
        i++;
        if (next != 0xDD && next != 0xFD && HasIndexedForm(next)) {
            indexed = true;
            break;
        }
        rule.extra_r++;
    }
    uint8_t op = at(i);
    uint8_t bitop = 0;
    bool has_bitop = false;
    if (indexed && op == 0xCB) {
        bitop = at(i + 2);
        has_bitop = true;
    } else if (!indexed && op == 0xCB) {
        bitop = at(i + 1);
        has_bitop = true;
    } else if (!indexed && op == 0xED) {
        uint8_t ed = at(i + 1);
        if ((ed & 0xE4) == 0xA0 && (ed & 0x02)) // INI IND OUTI OUTD INIR INDR OTIR OTDR
            rule.fmask &= uint8_t(~(FLAG_S | FLAG_H | FLAG_PV | FLAG_N | FLAG_C));
        if (ed == 0x4F) rule.extra_r = 0; // LD R,A: R is A whatever was counted
        if (ed == 0x5F && rule.extra_r) {
            rule.reads_r = true;
            rule.fmask &= uint8_t(~(FLAG_S | FLAG_Z));
        }
    } else if (!indexed && op == 0x76) {
        rule.halt = true;
    }
    if (has_bitop && (bitop & 0xC0) == 0x40 && (bitop & 0x38) != 0x38) rule.fmask &= uint8_t(~FLAG_S);
    return rule;
}

std::string Hex(unsigned v, int digits) {
    char b[8];
    snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

class Lockstep {
  public:
    Lockstep() {
        ex_ = z80ex_create(ExRead, nullptr, ExWrite, nullptr, ExIn, nullptr, ExOut, nullptr, ExIntVector, nullptr);
        BareZ80();
        mode = 0; // no paging through 0x7FFD
    }
    ~Lockstep() { z80ex_destroy(ex_); }

    void Start(const Cpu &c) {
        SetOurs(c);
        SetTheirs(ex_, c);
    }

    // Runs the instruction at PC on both; "" when they agree, else what differs.
    // Afterwards libz80ex takes our registers, so a difference that is allowed
    // does not spread to later instructions.
    std::string Step(bool *halted = nullptr) {
        uint16_t pc = pz80.PC;
        Rules rule = RulesFor(pc);
        std::string code;
        for (int i = 0; i < 4; i++) code += Hex(ex_mem[uint16_t(pc + i)], 2) + " ";

        PortState before = SavePorts();
        int t_ours = Z80Step(0);
        Cpu ours = Ours();
        PortState ports_ours = SavePorts();
        RestorePorts(before);
        ex_nwritten = 0;
        int t_theirs = 0;
        do t_theirs += z80ex_step(ex_);
        while (z80ex_last_op_type(ex_) != 0);
        Cpu theirs = Theirs(ex_);
        PortState ports_theirs = SavePorts();

        std::string d;
        auto cmp = [&d](const char *name, unsigned a, unsigned b, int digits) {
            if (a != b) d += std::string(name) + " ours " + Hex(a, digits) + " libz80ex " + Hex(b, digits) + "; ";
        };
        uint8_t a_theirs = uint8_t(theirs.af >> 8);
        if (rule.reads_r) a_theirs = uint8_t((a_theirs & 0x80) | ((a_theirs + rule.extra_r) & 0x7F));
        cmp("A", ours.af >> 8, a_theirs, 2);
        cmp("F", ours.af & rule.fmask, theirs.af & rule.fmask, 2);
        cmp("BC", ours.bc, theirs.bc, 4);
        cmp("DE", ours.de, theirs.de, 4);
        cmp("HL", ours.hl, theirs.hl, 4);
        cmp("AF'", ours.af_, theirs.af_, 4);
        cmp("BC'", ours.bc_, theirs.bc_, 4);
        cmp("DE'", ours.de_, theirs.de_, 4);
        cmp("HL'", ours.hl_, theirs.hl_, 4);
        cmp("IX", ours.ix, theirs.ix, 4);
        cmp("IY", ours.iy, theirs.iy, 4);
        cmp("SP", ours.sp, theirs.sp, 4);
        cmp("PC", ours.pc, uint16_t(theirs.pc + (rule.halt ? 1 : 0)), 4);
        cmp("I", ours.i, theirs.i, 2);
        cmp("R", ours.r, uint8_t(theirs.r + rule.extra_r), 2);
        cmp("R7", ours.r7 & 0x80, theirs.r7 & 0x80, 2);
        cmp("IFF1", ours.iff, theirs.iff, 1);
        cmp("IM", ours.im, theirs.im, 1);
        cmp("T-states", t_ours, t_theirs, 1);
        cmp("halted", pz80.halted != 0, z80ex_doing_halt(ex_) != 0, 1);
        for (int i = 0; i < ex_nwritten && i < 16; i++) {
            uint16_t a = ex_written[i];
            if (ReadByte(a) != ex_mem[a]) cmp(("(" + Hex(a, 4) + ")").c_str(), ReadByte(a), ex_mem[a], 2);
        }
        if (!(ports_ours == ports_theirs)) d += "port effects differ; ";
        if (!d.empty()) d = "at " + Hex(pc, 4) + ": " + code + "-> " + d;
        if (halted) *halted = pz80.halted != 0;
        SetTheirs(ex_, ours);
        RestorePorts(ports_ours);
        return d;
    }

    Z80EX_CONTEXT *ex() { return ex_; }

  private:
    Z80EX_CONTEXT *ex_;
};

Cpu RandomCpu(std::mt19937 &rng) {
    auto w = [&rng] { return uint16_t(rng()); };
    auto b = [&rng] { return uint8_t(rng()); };
    return Cpu{w(), w(), w(), w(), w(), w(), w(), w(), w(), w(), w(), w(),
               b(), b(), b(), uint8_t(rng() & 1), uint8_t(rng() % 3)};
}

// Port inputs: the keyboard rows, the Kempston byte, the idle bus, the AY.
void RandomPorts(std::mt19937 &rng) {
    for (uint8_t *row : {&fefe, &fdfe, &fbfe, &f7fe, &effe, &dffe, &bffe, &sffe}) *row = uint8_t(rng());
    kempston = uint8_t(rng());
    p_ff_in = uint8_t(rng());
    last7ffdout = uint8_t(rng());
    for (int i = 0; i < 16; i++) SetAyRegister(i, uint8_t(rng()));
    SetAyRegisterLatch(int(rng() & 15));
}

void RandomImage(std::mt19937 &rng, uint8_t *image) {
    for (int a = 0; a < 65536; a += 4) {
        uint32_t v = rng();
        memcpy(image + a, &v, 4);
    }
}

// Every operation byte of every group, each from several states: F clear,
// F full, counters at their ends (BC = 1, B = 1), and random ones.
TEST(Z80VsZ80ex, EveryOpcodeOfEveryGroup) {
    Lockstep ls;
    std::mt19937 rng(1984);
    static uint8_t images[4][65536];
    for (auto &im : images) RandomImage(rng, im);
    LoadImage(images[0]);
    struct Group {
        const char *name;
        std::vector<uint8_t> prefix; // the operation byte follows; for DD CB / FD CB after d
    } groups[] = {{"", {}},          {"CB ", {0xCB}},           {"ED ", {0xED}},          {"DD ", {0xDD}},
                  {"FD ", {0xFD}}, {"DD CB d ", {0xDD, 0xCB, 0}}, {"FD CB d ", {0xFD, 0xCB, 0}}};
    const int kStates = 16;
    int failures = 0;
    for (const Group &g : groups) {
        for (int op = 0; op < 256 && failures < 20; op++) {
            int img = op & 3;
            uint8_t *image = images[img];
            for (int s = 0; s < kStates; s++) {
                Cpu c = RandomCpu(rng);
                if (s == 0) c.af &= 0xFF00;
                if (s == 1) c.af |= 0x00FF;
                if (s == 2) c.bc = 1;
                if (s == 3) c.bc = uint16_t(0x0100 | (c.bc & 0xFF));
                if (s == 4) c.af = uint16_t(image[c.hl] << 8 | (c.af & 0xFF)); // CPI family finds A
                std::vector<uint8_t> code = g.prefix;
                if (code.size() == 3) code[2] = uint8_t(rng()); // d
                code.push_back(uint8_t(op));
                for (int i = 0; i < 3; i++) code.push_back(uint8_t(rng()));
                for (size_t i = 0; i < code.size(); i++) Poke(uint16_t(c.pc + i), code[i]);
                RandomPorts(rng);
                ls.Start(c);
                std::string d = ls.Step();
                if (!d.empty()) {
                    ADD_FAILURE() << g.name << Hex(op, 2) << " state " << s << ": " << d;
                    failures++;
                }
                // Back to the image where either side wrote.
                for (size_t i = 0; i < code.size(); i++) Poke(uint16_t(c.pc + i), image[uint16_t(c.pc + i)]);
                for (int i = 0; i < ex_nwritten && i < 16; i++) Poke(ex_written[i], image[ex_written[i]]);
            }
            int stray = FirstDifference(image);
            if (stray >= 0) {
                ADD_FAILURE() << g.name << Hex(op, 2) << ": our core wrote " << Hex(unsigned(stray), 4)
                              << ", libz80ex did not";
                failures++;
                LoadImage(image);
            }
            int next = (op + 1) & 3;
            if (op + 1 < 256) LoadImage(images[next]);
        }
        LoadImage(images[0]);
    }
}

// Random instruction streams over random memory and registers, compared
// after every instruction and, memory as a whole, at the end of each.
TEST(Z80VsZ80ex, RandomStreams) {
    Lockstep ls;
    std::mt19937 rng(0x5EED);
    static uint8_t image[65536];
    auto start = std::chrono::steady_clock::now();
    int failures = 0, streams = 0;
    long steps = 0;
    while (failures < 10 && streams < 6000) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(8)) break;
        RandomImage(rng, image);
        LoadImage(image);
        RandomPorts(rng);
        ls.Start(RandomCpu(rng));
        streams++;
        for (int n = 0; n < 400; n++) {
            bool halted = false;
            std::string d = ls.Step(&halted);
            steps++;
            if (!d.empty()) {
                ADD_FAILURE() << "stream " << streams << " step " << n << ": " << d;
                failures++;
                break;
            }
            if (halted) break;
        }
        for (int a = 0; a < 65536; a++) {
            if (ReadByte(uint16_t(a)) != ex_mem[a]) {
                ADD_FAILURE() << "stream " << streams << ": memory at " << Hex(unsigned(a), 4) << " ours "
                              << Hex(ReadByte(uint16_t(a)), 2) << " libz80ex " << Hex(ex_mem[a], 2);
                failures++;
                break;
            }
        }
    }
    EXPECT_GE(steps, 50000) << "too few instructions compared in the time allowed";
}

// DAA as the processor does it: every A with every C, H, N.
TEST(Z80VsZ80ex, DaaEveryInput) {
    Lockstep ls;
    int failures = 0;
    for (int a = 0; a < 256; a++) {
        for (int flags = 0; flags < 8; flags++) {
            uint8_t f = uint8_t(((flags & 1) ? FLAG_C : 0) | ((flags & 2) ? FLAG_H : 0) | ((flags & 4) ? FLAG_N : 0));
            Cpu c{};
            c.af = uint16_t(a << 8 | f);
            c.pc = 0x8000;
            Poke(0x8000, 0x27);
            ls.Start(c);
            std::string d = ls.Step();
            if (!d.empty() && failures++ < 20) {
                ADD_FAILURE() << "A=" << Hex(unsigned(a), 2) << " F=" << Hex(f, 2) << ": " << d;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Interrupt acceptance in each mode, also out of a halt: where it goes and
// what it pushes (the T-states are ours to define; z80_test checks them).
TEST(Z80VsZ80ex, InterruptAcceptance) {
    Lockstep ls;
    std::mt19937 rng(7);
    static uint8_t image[65536];
    RandomImage(rng, image);
    LoadImage(image);
    for (int trial = 0; trial < 60; trial++) {
        Cpu c = RandomCpu(rng);
        c.im = uint8_t(trial % 3);
        c.iff = 1;
        c.sp = uint16_t(0x9000 + trial * 16);
        bool from_halt = trial % 2;
        if (from_halt) {
            c.pc = 0x8000;
            Poke(0x8000, 0x76);
        }
        ls.Start(c);
        if (from_halt) {
            ASSERT_EQ(ls.Step(), "");
        }
        Z80Step(1);
        z80ex_int(ls.ex());
        Cpu ours = Ours(), theirs = Theirs(ls.ex());
        EXPECT_EQ(ours.pc, theirs.pc) << "IM " << int(c.im) << " halt " << from_halt;
        EXPECT_EQ(ours.sp, theirs.sp) << "IM " << int(c.im);
        EXPECT_EQ(ReadByte(ours.sp), ex_mem[theirs.sp]) << "IM " << int(c.im) << " halt " << from_halt;
        EXPECT_EQ(ReadByte(uint16_t(ours.sp + 1)), ex_mem[uint16_t(theirs.sp + 1)]) << "IM " << int(c.im);
        EXPECT_EQ(ours.iff, theirs.iff);
        EXPECT_EQ(pz80.halted, 0);
        LoadImage(image);
    }
}

} // namespace
