// One emulated frame (a 50 Hz television field): the processor runs for the
// model's T-states with one interrupt offer at the frame's end, the tape
// moves with every instruction, the sound of the previous frame is made and
// the picture drawn: a drawn frame runs the top border, the 240 image lines
// and the bottom border with the renderer's beam attached (RunBeamFrame),
// which draws behind the processor; an undrawn one runs the same T-states
// in one go. Also the timing table, the pacing
// rule, pause/resume, the register dump and the fatal-error exit.
#include "core/frame.h"

#include "core/autotype.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/memory.h"
#include "core/ui.h"
#include "core/z80.h"
#include "display/render.h"
#include "disk/betadisk.h"
#include "sound/sound.h"
#include "tape/capture.h"
#include "tape/tape.h"

FrameClock frame_clock;

namespace {
// The loop's own state.
struct FrameLoop {
    int ready = 0;              // frames run only while 1
    unsigned long wpid = 0;     // registered work procedure, 0 = none
    int emu_paused = 0;
    int timeout = 19;           // ms between frames when nothing else paces the loop
    int64_t otime = 0;          // when the last frame ran (ms)
    int64_t ntime = 0;          // the clock as the pacing last read it (ms)
    int not_draw = 1;           // frames until the next drawn one
    int not_draw_start = 1;     // a frame in this many is drawn
    int flashcounter = 0;       // 0..32; FLASH inverts above 15
    int tape_status_shown = 1;  // the tape status line shows a text
    char tstring[300] = {};     // the status line's text
    bool drawing = false;       // timerfunc draws its frames
};
FrameLoop loop;
} // namespace

void SetSoundClock(int tstates) { frame_clock.tcounter = tstates; }
void SetFrameBalance(int tstates) { frame_clock.balance = tstates; }
bool FramesRunning() { return loop.ready != 0; }
void SetFramesRunning(bool running) { loop.ready = running ? 1 : 0; }
unsigned long FrameWorkProc() { return loop.wpid; }
void EnsureFrameWorkProc() {
    if (!loop.wpid) loop.wpid = ui_AddVideoWorkProc();
}
bool EmulatorPaused() { return loop.emu_paused != 0; }
int FramePeriodMs() { return loop.timeout; }
void SetFramePeriodMs(int ms) { loop.timeout = ms; }
void SetLastFrameTime(int64_t ms) { loop.otime = ms; }
void SetDrawEvery(int n) { loop.not_draw = loop.not_draw_start = n; }
int DrawEvery() { return loop.not_draw_start; }
int FramesUntilDrawn() { return loop.not_draw; }
int FlashPhase() { return loop.flashcounter; }
void SetFlashPhase(int phase) { loop.flashcounter = phase; }
int TapeStatusShown() { return loop.tape_status_shown; }
void SetTapeStatusShown(int shown) { loop.tape_status_shown = shown; }

// T-states of each stretch at 3.5 MHz; another clock scales them all.
struct ModelTiming {
    const char *mode;
    unsigned up, lp, rp, dp, int_len;
    UiObject *button;
};
static const ModelTiming model_timing[] = {
    //  model       top    left right bottom  frame
    {"48", 8960, 8, 56, 7168, 69888, &two_48},        // 224 T a line, 312 lines
    {"128", 8892, 8, 60, 7296, 70908, &two_128},      // 228 T a line, 311 lines
    {"Pentagon", 12544, 52, 12, 5376, 71680, &two_Pentagon}, // 224 T a line, 320 lines
    {"Scorpion", 8960, 48, 16, 7168, 69888, &two_Scorpion},  // 224 T a line, 312 lines
};

void Set_z80times_per_line(int clock) {
    for (const ModelTiming &m : model_timing) SetToggleQuietly(*m.button, 0);
    // A clock out of range (Z80_Max_Spd, a host's rating) would overflow the table.
    clock = ClampClock(clock);
    unsigned c = unsigned(clock);
    for (const ModelTiming &m : model_timing) {
        if (!ModeIs(m.mode)) continue;
        frame_clock.t_top = int(c * m.up / 35);
        frame_clock.t_left = int(c * m.lp / 35);
        frame_clock.t_right = int(c * m.rp / 35);
        frame_clock.t_bottom = int(c * m.dp / 35);
        frame_clock.t_frame = int(c * m.int_len / 35);
        SetToggleQuietly(*m.button, 1);
        break;
    }
    frame_clock.clock = clock;
}

int DrawnFrameTStates() {
    const FrameClock &c = frame_clock;
    return c.t_top + kBeamLines * (c.t_left + kBeamLineSteps + c.t_right) + c.t_bottom;
}

// The tape ticks after the instruction that reaches its tick, before the
// sound clock counts that instruction.
static inline void TapeAfterRun(int t) {
    frame_clock.tcounter -= frame_clock.last_step_tstates;
    tapeF(t);
    frame_clock.tcounter += frame_clock.last_step_tstates;
}

// The processor runs until the next event: the end of the budget (3 T-states
// it may stay short of) or the tape's next tick, whichever comes first.
int RunProcessor(int budget) {
    while (budget > 3) {
        int limit = budget - 3;
        int tick = TapeTStatesToNextTick(); // the instruction that reaches it ticks
        if (tick < limit) limit = tick < 1 ? 1 : tick;
        int t = Z80Run(limit, 0);
        TapeAfterRun(t);
        budget -= t;
    }
    return budget;
}

// One step offered the interrupt (or not), with the tape after it.
static inline int Step(int interrupt) {
    int t = Z80Run(1, interrupt);
    TapeAfterRun(t);
    return t;
}

int RunTStates(int budget, int interrupt) {
    int t = 0;
    budget += frame_clock.balance;
    if (interrupt) {
        if (frame_clock.balance > 0) budget -= Step(0);
        t = Step(1);
        budget -= t;
    }
    frame_clock.balance = RunProcessor(budget);
    return budget > 3 ? frame_clock.last_step_tstates : t;
}

static void RefreshStatus() {
    const TapeStatusLine tape_line = TapeStatus();
    if (tape_line.paused == 0) {
        const char *text = "";
        int was = tape_line.show;
        if (tape_line.show != 0) {
            ManageWidget(show_tape);
            if (tape_line.show == 2) {
                if (tape_line.len == 0) snprintf(loop.tstring, sizeof loop.tstring, "Playing block - tape_len==0 !!");
                else snprintf(loop.tstring, sizeof loop.tstring, "Playing block - %d%c done...",
                              int(tape_line.pos * 100u / tape_line.len), '%');
                text = loop.tstring;
            }
        } else {
            UnmanageWidget(show_tape);
        }
        if (was != 1) {
            if (text[0] != 0) {
                SetLabelText(tape_status, text);
                loop.tape_status_shown = 1;
            } else if (loop.tape_status_shown == 1) {
                SetLabelText(tape_status, "");
                loop.tape_status_shown = 0;
            }
        }
    }
    if (DiskLampLit()) {
        ManageWidget(show_trd);
        ClearDiskLamp();
    } else {
        UnmanageWidget(show_trd);
    }
}

void SetFrameDrawing(bool on) { loop.drawing = on; }

// The drawn frame, top to bottom: the interrupt and the lines above the
// image, the 240 image lines, the lines below. The beam's T-state at any
// point between runs is the sound clock plus the balance the processor
// still owes it; the beam draws behind the processor as it changes what
// the beam reads, and the rest at the end.
void RunBeamFrame() {
    const FrameClock &c = frame_clock;
    BeamFrameBegin(c.tcounter + c.balance);
    RunTStates(c.t_top, 1);
    RunTStates(kBeamLines * (c.t_left + kBeamLineSteps + c.t_right), 0);
    RunTStates(c.t_bottom, 0);
    BeamFrameEnd();
}

void timerfunc() {
    AutoTypeFrame();
    ScanMicCapture();
    loop.not_draw--;
    UpdateSoundBuffer();
    UpdateLeds();
    if (loop.not_draw == 0 && XlibDrawing() != 1 && loop.drawing && BeamAttach()) {
        RunBeamFrame();
        // At another clock than 3.5 MHz the beam's visible T-states do not
        // scale: the frame is squared to its length here, so that a drawn
        // frame runs as many T-states as an undrawn one (a shortfall waits
        // in the balance).
        RunTStates(frame_clock.t_frame - DrawnFrameTStates(), 0);
        ui_ShowFrame();
    } else {
        RunTStates(frame_clock.t_frame, 1);
    }
    if (loop.not_draw == 0) loop.not_draw = loop.not_draw_start;
    loop.flashcounter++;
    if (XlibDrawing() == 1 && (loop.flashcounter == 1 || loop.flashcounter == 16)) reDrawFlashed();
    if (loop.flashcounter == 33) {
        loop.flashcounter = 0;
        RefreshStatus();
    }
}

bool PacedByDevice() { return SoundOn() || DirectTapeOn() != 0; }

int VideoAt(int64_t now) {
    if (!loop.ready) return 0;
    if (!PacedByDevice()) {
        loop.ntime = now;
        int64_t d = loop.ntime - loop.otime;
        if (d >= 0 && d < loop.timeout) return 0;
    }
    timerfunc();
    loop.otime = loop.ntime;
    return 1;
}

int64_t NextFrameDue() { return loop.otime + loop.timeout; }

int video() {
    VideoAt(PacedByDevice() ? loop.ntime : GetCurrentTime());
    return 0;
}

void init_timer() {
    loop.ready = 1;
    SetIconOnButton(emu_pause, emu_go_pause_b);
    loop.emu_paused = 0;
    if (loop.wpid == 0) loop.wpid = ui_AddVideoWorkProc();
}

void clear_timer() {
    loop.ready = 0;
    SetIconOnButton(emu_go, emu_go_pause_b);
    loop.emu_paused = 1;
    if (loop.wpid != 0) {
        ui_RemoveWorkProc(loop.wpid);
        loop.wpid = 0;
    }
}

void emu_go_pause_h() {
    if (loop.emu_paused) init_timer();
    else clear_timer();
    ui_FocusDrawingArea();
}

// Milliseconds with the wrap of a 32-bit signed count, as the pacing and the
// disk timing expect (a wrap reads as the clock going back).
int64_t GetCurrentTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    uint32_t ms = uint32_t(ts.tv_sec) * 1000u + uint32_t(ts.tv_nsec / 1000000);
    return int64_t(int32_t(ms));
}

void PrintSpInfo() {
    uint16_t pc = pz80.PC;
    printf("PC:%4x RAM[PC]:%2x RAM[PC+1]:%2x RAM[PC+2]:%2x BC=%4x DE=%4x HL=%4x IX=%4x IY=%4x A=%2X R=%2X\n", pc,
           ReadByte(pc), ReadByte(uint16_t(pc + 1)), ReadByte(uint16_t(pc + 2)), pz80.BC.w, pz80.DE.w, pz80.HL.w,
           pz80.IX.w, pz80.IY.w, pz80.AF.b.h, pz80.R);
}

void ExitWithError(int status, const char *text) {
    clear_timer();
    printf("\n%s\nExiting.\n", text);
    PrintSpInfo();
    exit(status & 0xFF);
}

// The frame loop as at start-up: the 48K table at 3.5 MHz, no balance, no
// work procedure, not running, no renderer attached (a test's clean machine).
void FrameLoopReset() {
    frame_clock = FrameClock{};
    loop = FrameLoop{};
}
