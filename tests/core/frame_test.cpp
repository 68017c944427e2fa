// The frame loop: timing table, T-state budget and balance, the one
// interrupt offer per frame, flash and status refresh, pacing, pause.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "core/frame.h"
#include "core/memory.h"
#include "core/z80.h"
#include "disk/betadisk.h"
#include "display/palette.h"
#include "display/render.h"
#include "tape/deck.h"
#include "tape/tape.h"
#include "support/test_support.h"
#include "tools/ui_headless.h"

namespace {

TEST(Timing, TableForEveryModelAndClock) {
    struct Case {
        const char *mode;
        int clock, up, lp, rp, dp, len;
    } cases[] = {
        {"48", 35, 8960, 8, 56, 7168, 69888},
        {"128", 35, 8892, 8, 60, 7296, 70908},
        {"pentagon", 35, 12544, 52, 12, 5376, 71680}, // compared without regard to case
        {"Scorpion", 35, 8960, 48, 16, 7168, 69888},
        {"48", 70, 17920, 16, 112, 14336, 139776},
        {"128", 37, 8892 * 37 / 35, 8 * 37 / 35, 60 * 37 / 35, 7296 * 37 / 35, 70908 * 37 / 35},
        {"Pentagon", 3, 1075, 4, 1, 460, 6144}, // truncated
    };
    for (const Case &c : cases) {
        SetModelName(c.mode);
        Set_z80times_per_line(c.clock);
        EXPECT_EQ(frame_clock.t_top, c.up) << c.mode << " " << c.clock;
        EXPECT_EQ(frame_clock.t_left, c.lp) << c.mode << " " << c.clock;
        EXPECT_EQ(frame_clock.t_right, c.rp) << c.mode << " " << c.clock;
        EXPECT_EQ(frame_clock.t_bottom, c.dp) << c.mode << " " << c.clock;
        EXPECT_EQ(frame_clock.t_frame, c.len) << c.mode << " " << c.clock;
        EXPECT_EQ(ProcessorClock(), c.clock);
    }
    // The frame adds up from its stretches at 3.5 MHz.
    for (const char *m : {"48", "128", "Pentagon", "Scorpion"}) {
        SetModelName(m);
        Set_z80times_per_line(35);
        EXPECT_EQ(frame_clock.t_frame, frame_clock.t_top + 240 * (frame_clock.t_left + 160 + frame_clock.t_right) + frame_clock.t_bottom) << m;
    }
}

TEST(Timing, UnknownModelKeepsTheTableAndSetsTheButtons) {
    SetModelName("128");
    Set_z80times_per_line(35);
    UiLog().clear();
    SetModelName("Spectrum+3");
    Set_z80times_per_line(70);
    EXPECT_EQ(frame_clock.t_frame, 70908);
    EXPECT_EQ(ProcessorClock(), 70);
    std::vector<std::string> off = {"SetToggleQuietly two_48 0", "SetToggleQuietly two_128 0", "SetToggleQuietly two_Pentagon 0",
                                    "SetToggleQuietly two_Scorpion 0"};
    EXPECT_EQ(UiLog(), off);
    SetModelName("SCORPION");
    UiLog().clear();
    Set_z80times_per_line(35);
    off.push_back("SetToggleQuietly two_Scorpion 1");
    EXPECT_EQ(UiLog(), off);
}

// A bare machine whose memory is all INC (HL) (11 T-states, one byte), so
// the number of instructions a frame ran is how far PC moved.
class FrameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        BareZ80();
        SetModelName("48");
        Set_z80times_per_line(35);
        SetFrameBalance(0);
        SetDrawEvery(1);
        SetFlashPhase(0);
        SetXlibDrawing(0);
        SetFrameDrawing(false);
    }
    void Fill(uint8_t op) {
        memset(memory_map.ram_4000_bfff + 0x4000, op, 0x8000);
        memset(RamBank(1), op, kBankSize);
    }
};

TEST_F(FrameLoop, BudgetRunsWholeInstructionsAndCarriesTheOverrun) {
    Fill(0x34);
    pz80.PC = 0x4000;
    pz80.HL.w = 0x8000;
    long executed = 0;
    int balance = 0;
    for (int frame = 0; frame < 5; frame++) {
        uint16_t pc0 = pz80.PC;
        timerfunc();
        int n = uint16_t(pz80.PC - pc0);
        executed += n;
        // The frame spent its budget plus the carried balance, finishing the
        // instruction that crossed the end.
        EXPECT_EQ(balance + 69888 - 11 * n, FrameBalance()) << frame;
        EXPECT_LE(FrameBalance(), 3);
        EXPECT_GT(FrameBalance(), 3 - 11);
        balance = FrameBalance();
    }
    EXPECT_EQ(executed, (5 * 69888 - balance) / 11);
}

TEST_F(FrameLoop, NopFrameAt7MHz) {
    Fill(0x00);
    pz80.PC = 0x4000;
    Set_z80times_per_line(70);
    timerfunc();
    EXPECT_EQ(pz80.PC, 0x4000 + 139776 / 4);
    EXPECT_EQ(FrameBalance(), 0);
}

// The interrupt is offered at exactly one boundary per frame; a program that
// keeps interrupts disabled there gets none.
TEST_F(FrameLoop, OneInterruptOfferPerFrame) {
    // 0x8000: EI; JR 0x8000 (loop with interrupts on). The handler at 0x0038
    // counts in 0x9000 and returns without EI.
    const uint8_t main_loop[] = {0xFB, 0x18, 0xFD};
    const uint8_t handler[] = {0x21, 0x00, 0x90, 0x34, 0xC9}; // LD HL,9000h; INC (HL); RET
    memcpy(memory_map.ram_4000_bfff + 0x8000, main_loop, sizeof main_loop);
    memcpy(RamBank(0) + 0x38, handler, sizeof handler);
    pz80.PC = 0x8000;
    pz80.SP = 0xF000;
    pz80.IM = 1;
    pz80.IFF1 = 1; // the offer comes at the first boundary of each run
    for (int i = 0; i < 7; i++) timerfunc();
    EXPECT_EQ(memory_map.ram_4000_bfff[0x9000], 7);

    // DI; JR $-1 : never enabled, never interrupted.
    const uint8_t di_loop[] = {0xF3, 0x18, 0xFD};
    memcpy(memory_map.ram_4000_bfff + 0x8000, di_loop, sizeof di_loop);
    pz80.PC = 0x8000;
    pz80.IFF1 = 0;
    for (int i = 0; i < 7; i++) timerfunc();
    EXPECT_EQ(memory_map.ram_4000_bfff[0x9000], 7);
}

// A balance of 1-3 left from the last frame runs one more instruction before
// the interrupt request; the pushed return address shows where it came.
TEST_F(FrameLoop, PositiveBalanceRunsOneInstructionBeforeTheInterrupt) {
    Fill(0x00);
    struct Case {
        int balance;
        uint16_t pushed;
    } cases[] = {{0, 0x8000}, {-5, 0x8000}, {1, 0x8001}, {3, 0x8001}};
    for (const Case &c : cases) {
        pz80.PC = 0x8000;
        pz80.SP = 0xF000;
        pz80.IFF1 = 1;
        pz80.IM = 1;
        pz80.halted = 0;
        SetFrameBalance(c.balance);
        RunTStates(0, 1);
        EXPECT_EQ(pz80.IFF1, 0) << c.balance;
        EXPECT_EQ(RamBank(1)[0xF000 - 0xC000 - 2] | RamBank(1)[0xF000 - 0xC000 - 1] << 8, c.pushed) << c.balance;
    }
}

TEST_F(FrameLoop, FlashCounterRunsThrough33ValuesAndXlibRedrawsAt1And16) {
    Fill(0x00);
    SetXlibDrawing(1);
    UiLog().clear();
    std::vector<int> seen;
    for (int i = 0; i < 66; i++) {
        pz80.PC = 0x4000;
        timerfunc();
        seen.push_back(FlashPhase());
    }
    SetXlibDrawing(0);
    for (int i = 0; i < 66; i++) EXPECT_EQ(seen[i], (i + 1) % 33) << i;
    int redraws = 0;
    for (const std::string &l : UiLog()) redraws += l == "reDrawFlashed";
    EXPECT_EQ(redraws, 4);
}

TEST_F(FrameLoop, StatusRefreshEvery33Frames) {
    Fill(0x00);
    auto run33 = [] {
        for (int i = 0; i < 33; i++) {
            pz80.PC = 0x4000;
            timerfunc();
        }
    };
    tape_deck.len = tape_deck.pos = 0;
    tape_deck.show_status = 2;
    SetTapeStatusShown(0);
    UiLog().clear();
    run33();
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"ManageWidget show_tape",
                                                 "SetLabelText tape_status Playing block - tape_len==0 !!",
                                                 "UnmanageWidget show_trd"}));
    EXPECT_EQ(TapeStatusShown(), 1);
    // 1: the icon for one period, the label left alone, then cleared.
    tape_deck.show_status = 1;
    InPortTRDOS(0x3F); // a controller access lights the disk lamp
    UiLog().clear();
    run33();
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"ManageWidget show_tape", "ManageWidget show_trd"}));
    EXPECT_EQ(tape_deck.show_status, 0);
    UiLog().clear();
    run33();
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"UnmanageWidget show_tape", "SetLabelText tape_status ",
                                                 "UnmanageWidget show_trd"}));
    EXPECT_EQ(TapeStatusShown(), 0);
    UiLog().clear();
    run33(); // an empty label is written only once
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"UnmanageWidget show_tape", "UnmanageWidget show_trd"}));
}

TEST_F(FrameLoop, RenderedFramesFollowTheRefreshPeriod) {
    Fill(0x00);
    static uint32_t image[320 * 240];
    SetImageDepth(24);
    SetScreenSize(1);
    AttachImage(image);
    SetFrameDrawing(true);
    int renders = 0;
    SetDrawEvery(3); // 16 frames a second
    headless_frames_shown = 0;
    for (int i = 0; i < 9; i++) {
        pz80.PC = 0x4000;
        image[0] = 0x12345678; // a drawn frame paints the corner with the border
        ImageWritten();        // (which it would otherwise leave standing)
        timerfunc();
        renders += image[0] != 0x12345678;
    }
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(headless_frames_shown, 3);
    SetFrameDrawing(false);
    AttachImage(nullptr);
}

// Pacing without sound: a frame on the first check at least `timeout` ms
// after the last; a clock that goes back runs one at once; none made up.
TEST_F(FrameLoop, PacingWithAFakeClock) {
    Fill(0x00);
    SetFramesRunning(1);
    SetFramePeriodMs(19);
    SetLastFrameTime(1000);
    struct Step {
        int64_t now;
        int ran;
    } steps[] = {
        {1000, 0}, {1018, 0}, {1019, 1}, // due after 19 ms
        {1030, 0}, {1038, 1},            // measured from the last frame, not the schedule
        {5000, 1}, {5001, 0},            // a stall is not made up
        {4000, 1},                       // the clock went back
        {4018, 0}, {4019, 1},
    };
    for (const Step &s : steps) {
        pz80.PC = 0x4000;
        EXPECT_EQ(VideoAt(s.now), s.ran) << s.now;
    }
    EXPECT_EQ(NextFrameDue(), 4019 + 19);
    SetFramesRunning(0);
    EXPECT_EQ(VideoAt(9999), 0); // paused: no time passes
}

TEST_F(FrameLoop, PauseAndResume) {
    ASSERT_EQ(FrameWorkProc(), 0u); // none registered yet
    UiLog().clear();
    init_timer();
    EXPECT_EQ(FramesRunning(), 1);
    EXPECT_EQ(EmulatorPaused(), 0);
    init_timer(); // registered once
    emu_go_pause_h();
    EXPECT_EQ(FramesRunning(), 0);
    EXPECT_EQ(EmulatorPaused(), 1);
    EXPECT_EQ(FrameWorkProc(), 0u);
    emu_go_pause_h();
    EXPECT_EQ(FramesRunning(), 1);
    EXPECT_EQ(UiLog(), (std::vector<std::string>{
                           "SetIconOnButton emu_pause emu_go_pause_b", "AddWorkProc video",
                           "SetIconOnButton emu_pause emu_go_pause_b", "SetIconOnButton emu_go emu_go_pause_b",
                           "RemoveWorkProc 1", "FocusDrawingArea", "SetIconOnButton emu_pause emu_go_pause_b",
                           "AddWorkProc video", "FocusDrawingArea"}));
    clear_timer();
}

TEST_F(FrameLoop, RegisterDumpReadsThroughTheMap) {
    pz80.PC = 0xFFFF;
    RamBank(1)[0x3FFF] = 0xAB;
    RamBank(0)[0] = 0x01;
    RamBank(0)[1] = 0xC2;
    pz80.BC.w = 0x1234;
    pz80.DE.w = 0x0005;
    pz80.HL.w = 0xBEEF;
    pz80.IX.w = 0;
    pz80.IY.w = 0x5C3A;
    pz80.AF.w = 0x0A00;
    pz80.R = 0x7F;
    testing::internal::CaptureStdout();
    PrintSpInfo();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PC:ffff RAM[PC]:ab RAM[PC+1]: 1 RAM[PC+2]:c2 BC=1234 DE=   5 HL=beef IX=   0 IY=5c3a A= A R=7F\n");
}

TEST_F(FrameLoop, FatalExitPrintsTextAndDumpWithStatus) {
    // The messages go to standard output; the child sends it to stderr so the
    // death test can see it.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            pz80.PC = 0x8000;
            ExitWithError(0x1FF, "broken");
        },
        testing::ExitedWithCode(255), "\nbroken\nExiting\\.\nPC:8000 ");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            ExitWithError(3, "");
        },
        testing::ExitedWithCode(3), "Exiting");
}

} // namespace
