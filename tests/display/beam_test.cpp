// The line-by-line beam against the beam stepped T-state by T-state: before
// each visible T-state the processor catches up to within 3 T-states, the
// attribute of a cell is latched onto the idle bus before its first T-state
// and the pair is drawn from memory as it then stands. Random straight-line
// programs write the border, the bitmap and attributes of the line being
// drawn (by every kind of store: LD, INC, SET, PUSH, EX (SP),HL, LDIR,
// indexed, after ignored prefixes), switch the displayed bank and read the
// idle bus; both beams must draw the same image and leave the same machine.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "display/palette.h"
#include "display/render.h"
#include "support/test_support.h"

namespace {

constexpr uint16_t kCode = 0x8000;  // the program, in bank 2
constexpr uint16_t kStore = 0x6000; // where the idle bus values read are kept

// The reference: the beam stepped T-state by T-state, 32 bits single size.
void SteppedFrame(uint32_t *image) {
    const uint32_t *palette = XColors32.data();
    SetIdleBus(0xFF);
    RunTStates(frame_clock.t_top, 1);
    for (int line = 0; line < 240; line++) {
        RunTStates(frame_clock.t_left, 0);
        const int y = line - 24;
        const bool picture = y >= 0 && y < 192;
        const int bits = picture ? ((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5) : 0;
        uint8_t latched = IdleBus();
        for (int j = 0; j < 160; j++) {
            const bool cell = picture && j >= 16 && j < 144;
            const int c = (j - 16) / 4, k = (j - 16) % 4;
            if (cell && k == 0) SetIdleBus(latched = memory_map.attrib48[(y / 8) * 32 + c]);
            RunTStates(1, 0);
            uint32_t left, right;
            if (!cell) {
                left = right = palette[BorderColour()];
            } else {
                int ink = (latched & 7) + (latched & 0x40 ? 8 : 0);
                int paper = ((latched >> 3) & 7) + (latched & 0x40 ? 8 : 0);
                if ((latched & 0x80) && FlashPhase() > 15) std::swap(ink, paper);
                const uint8_t byte = memory_map.screen48[bits + c];
                left = palette[(byte >> (7 - 2 * k)) & 1 ? ink : paper];
                right = palette[(byte >> (6 - 2 * k)) & 1 ? ink : paper];
            }
            image[line * 320 + 2 * j] = left;
            image[line * 320 + 2 * j + 1] = right;
        }
        RunTStates(frame_clock.t_right, 0);
    }
    RunTStates(frame_clock.t_bottom, 0);
}

// A program of stores timed (roughly) to the beam, for one frame.
class Program {
  public:
    Program(unsigned seed, bool paging, int start_line) : rng_(seed), paging_(paging) {
        // A delay to the first line of interest: LD B,255; DJNZ $ (3317 T).
        long target = frame_clock.t_top + long(start_line) * LineT();
        while (t_ + 3317 < target)
            Emit({0x06, 0xFF, 0x10, 0xFE}, 3317);
    }
    // Random stores until the code space or the frame is used up, then HALT.
    void Fill() {
        while (pc_ < 0xBF00 && t_ < frame_clock.t_frame)
            One();
        Emit({0x76}, 4);
    }

  private:
    int LineT() const { return frame_clock.t_left + 160 + frame_clock.t_right; }
    // A byte of the displayed screen: mostly of the line the beam draws at
    // about this time, seen at 0x4000 or (128K) through 0xC000.
    uint16_t Target() {
        long line = (t_ - frame_clock.t_top) / LineT() - 24;
        int y = int(line < 0 ? 0 : line > 191 ? 191 : line);
        unsigned r = rng_() % 10;
        int offset;
        if (r < 4) offset = ((y >> 6) << 11) | ((y & 7) << 8) | (((y >> 3) & 7) << 5) | int(rng_() % 32);
        else if (r < 7) offset = 6144 + (y >> 3) * 32 + int(rng_() % 32);
        else offset = int(rng_() % 6912);
        bool high = paging_ && (rng_() & 1);
        return uint16_t((high ? 0xC000 : 0x4000) + offset);
    }
    uint8_t Byte() { return uint8_t(rng_()); }
    void One() {
        switch (rng_() % 16) {
        case 0: { // LD A,n; OUT (0xFE),A
            Emit({0x3E, uint8_t(rng_() % 8)}, 7);
            Emit({0xD3, 0xFE}, 11);
            break;
        }
        case 1: { // LD A,n; LD (nn),A
            uint16_t a = Target();
            Emit({0x3E, Byte()}, 7);
            Emit({0x32, uint8_t(a), uint8_t(a >> 8)}, 13);
            break;
        }
        case 2: { // LD HL,nn; LD (HL),n / INC (HL) / SET b,(HL)
            uint16_t a = Target();
            Emit({0x21, uint8_t(a), uint8_t(a >> 8)}, 10);
            switch (rng_() % 3) {
            case 0: Emit({0x36, Byte()}, 10); break;
            case 1: Emit({0x34}, 11); break;
            default: Emit({0xCB, uint8_t(0xC6 | (rng_() % 8) << 3)}, 15); break;
            }
            break;
        }
        case 3: { // LD SP,nn; PUSH BC / EX (SP),HL
            uint16_t a = uint16_t(Target() + 2);
            Emit({0x31, uint8_t(a), uint8_t(a >> 8)}, 10);
            if (rng_() & 1) Emit({0xC5}, 11);
            else Emit({0xE3}, 19);
            break;
        }
        case 4: { // LD IX,nn; LD (IX+d),A or, after an ignored DD, the same
            uint16_t a = Target();
            Emit({0xDD, 0x21, uint8_t(a - 5), uint8_t((a - 5) >> 8)}, 14);
            if (rng_() & 1) Emit({0xDD}, 4);
            Emit({0xDD, 0x77, 0x05}, 19);
            break;
        }
        case 5: { // an ignored FD before LD (nn),A
            uint16_t a = Target();
            Emit({0xFD, 0x32, uint8_t(a), uint8_t(a >> 8)}, 17);
            break;
        }
        case 6: { // LD HL,nn; LD (nn),HL
            uint16_t a = Target();
            Emit({0x21, Byte(), Byte()}, 10);
            Emit({0x22, uint8_t(a), uint8_t(a >> 8)}, 16);
            break;
        }
        case 7: { // LD DE,nn; LD HL,nn; LD BC,k; LDIR
            uint16_t a = Target();
            int k = 1 + int(rng_() % 6);
            Emit({0x11, uint8_t(a), uint8_t(a >> 8)}, 10);
            Emit({0x21, Byte(), uint8_t(0x40 + rng_() % 0x1B)}, 10);
            Emit({0x01, uint8_t(k), 0x00}, 10);
            Emit({0xED, 0xB0}, 21 * (k - 1) + 16);
            break;
        }
        case 8:
        case 9: { // IN A,(0xFF); LD (store),A
            Emit({0xDB, 0xFF}, 11);
            Emit({0x32, uint8_t(store_), uint8_t(store_ >> 8)}, 13);
            store_++;
            break;
        }
        case 10: { // the displayed bank (128K): bank 5 or 7, also seen at 0xC000
            if (!paging_) break;
            uint8_t v = (rng_() & 1) ? 0x08 : 0x00;
            v |= (rng_() & 1) ? 7 : 5;
            Emit({0x01, 0xFD, 0x7F}, 10);
            Emit({0x3E, v}, 7);
            Emit({0xED, 0x79}, 12);
            break;
        }
        default: { // a few NOPs, so that the events fall on every phase
            for (unsigned n = rng_() % 4; n > 0; n--)
                Emit({0x00}, 4);
            Emit({0x3A, Byte(), Byte()}, 13); // LD A,(nn)
            break;
        }
        }
    }
    void Emit(std::initializer_list<uint8_t> code, long tstates) {
        for (uint8_t b : code)
            memory_map.ram_4000_bfff[pc_++] = b;
        t_ += tstates;
    }
    std::mt19937 rng_;
    bool paging_;
    uint16_t pc_ = kCode;
    uint16_t store_ = kStore;
    long t_ = 0;
};

struct Machine {
    std::vector<uint32_t> image = std::vector<uint32_t>(320 * 240);
    std::vector<uint8_t> ram, bank7;
    Z80Registers regs;
    int balance, clock;
    uint8_t idle, border_colour, latch7ffd;
};

struct Case {
    unsigned seed;
    bool paging; // 128K paging: banks 5 and 7 take turns on the screen
    int clock;   // 0.1 MHz: t_left and t_right scale, the 160 visible T-states do not
    int start_line;
    int balance; // carried into the frame
};

Machine RunFrame(const Case &c, bool stepped) {
    BareZ80();
    uint8_t *bank7 = RamBank(7);
    memset(bank7, 0, kBankSize);
    Set_z80times_per_line(c.clock);
    SetBorderColour(7);
    SetPagingLatches(0, 0);
    PointScreenAtLatch();
    std::mt19937 fill(c.seed * 7 + 1);
    for (int i = 0x4000; i < 0x5B00; i++)
        memory_map.ram_4000_bfff[i] = uint8_t(fill());
    for (int i = 0; i < 6912; i++)
        bank7[i] = uint8_t(fill());
    if (c.paging) {
        SetPagingActive(1);
        SetRamAtC000(bank7);
        SetPagingLatches(7, 0);
    }
    Program program(c.seed, c.paging, c.start_line);
    program.Fill();
    pz80.PC = kCode;
    pz80.SP = 0x7F00;
    SetFlashPhase(20);
    SetFrameBalance(c.balance);
    Machine m;
    if (stepped) {
        SteppedFrame(m.image.data());
    } else {
        SetImageDepth(24);
        SetScreenSize(1);
        AttachImage(m.image.data());
        EXPECT_TRUE(RenderCurrentFrame());
        AttachImage(nullptr);
    }
    m.ram.assign(memory_map.ram_4000_bfff, memory_map.ram_4000_bfff + sizeof memory_map.ram_4000_bfff);
    m.bank7.assign(bank7, bank7 + kBankSize);
    m.regs = pz80;
    m.balance = FrameBalance();
    m.idle = IdleBus();
    m.border_colour = BorderColour();
    m.latch7ffd = Port7ffdLatch();
    return m;
}

TEST(Beam, DrawsWhatTheBeamSteppedEveryTStateDraws) {
    uint8_t cells[16] = {};
    ASSERT_EQ(FillPalettes(24, cells), 0);
    std::vector<Case> cases;
    const int starts[] = {0, 20, 60, 120, 190, 230};
    for (unsigned seed = 1; seed <= 12; seed++)
        cases.push_back(Case{seed, seed % 2 == 0, seed % 4 == 3 ? 20 : seed % 6 == 5 ? 3 : 35,
                             starts[seed % 6], int(seed % 8) - 4});
    for (const Case &c : cases) {
        // Both drawing widths (the wide one only where the processor has it).
        const bool wide = c.seed % 3 != 0;
        BeamUseWideVectors(wide);
        std::string what = "seed " + std::to_string(c.seed) + (c.paging ? " 128K" : " 48K") + " clock " +
                           std::to_string(c.clock) + " from line " + std::to_string(c.start_line) +
                           (wide ? "" : " narrow");
        Machine want = RunFrame(c, true);
        Machine got = RunFrame(c, false);
        int bad = 0;
        for (int i = 0; i < 320 * 240 && bad < 5; i++)
            if (got.image[i] != want.image[i]) {
                ADD_FAILURE() << what << ": pixel " << i % 320 << "," << i / 320 << " is " << std::hex
                              << got.image[i] << " not " << want.image[i];
                bad++;
            }
        for (size_t i = 0, shown = 0; i < got.ram.size() && shown < 5; i++)
            if (got.ram[i] != want.ram[i]) {
                ADD_FAILURE() << what << ": byte " << std::hex << i + 0x4000 << " is " << int(got.ram[i])
                              << " not " << int(want.ram[i]);
                shown++;
            }
        EXPECT_TRUE(got.bank7 == want.bank7) << what;
        EXPECT_EQ(got.regs.PC, want.regs.PC) << what;
        EXPECT_EQ(got.regs.AF.w, want.regs.AF.w) << what;
        EXPECT_EQ(got.balance, want.balance) << what;
        EXPECT_EQ(got.idle, want.idle) << what;
        EXPECT_EQ(got.border_colour, want.border_colour) << what;
        EXPECT_EQ(got.latch7ffd, want.latch7ffd) << what;
        // The program ran into the frame (the stores and reads happened).
        EXPECT_NE(want.regs.PC, kCode) << what;
    }
    Set_z80times_per_line(35);
    BeamUseWideVectors(true);
}

} // namespace
