// One emulated frame (a 50 Hz television field): the processor runs for the
// model's T-states with one interrupt offer at the frame's end, the tape
// moves with every instruction, the sound of the previous frame is made and
// the picture drawn. Also the timing table, the pacing rule, pause/resume,
// the register dump and the fatal-error exit.
#include "core/frame.h"

#include "core/autotype.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/memory.h"
#include "core/ui.h"
#include "core/z80.h"
#include "disk/betadisk.h"
#include "sound/sound.h"
#include "tape/capture.h"
#include "tape/tape.h"

int t_top = 8960, t_left = 8, t_right = 56, t_bottom = 7168, t_frame = 69888;
int z80_spd_new = 35;

int Z80NTtodo = 0;
int tcounter = 0;
int last_step_tstates = 0;
int ready = 0;
unsigned long wpid = 0;
int emu_paused = 0;
int timeout = 19;
int64_t otime = 0, ntime = 0;
int not_draw = 1, not_draw_start = 1;
int flashcounter = 0;
int tape_status_shown = 1;
char tstring[300];

bool (*RenderFrame)() = nullptr;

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
        t_top = int(c * m.up / 35);
        t_left = int(c * m.lp / 35);
        t_right = int(c * m.rp / 35);
        t_bottom = int(c * m.dp / 35);
        t_frame = int(c * m.int_len / 35);
        SetToggleQuietly(*m.button, 1);
        break;
    }
    z80_spd_new = clock;
}

int DrawnFrameTStates() { return t_top + 240 * (t_left + 160 + t_right) + t_bottom; }

// The tape ticks after the instruction that reaches its tick, before the
// sound clock counts that instruction.
static inline void TapeAfterRun(int t) {
    tcounter -= last_step_tstates;
    tapeF(t);
    tcounter += last_step_tstates;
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

int RunProcessorAhead(int budget, int extra) {
    while (budget > 3) {
        int limit = budget - 3, ahead = limit + extra;
        int tick = TapeTStatesToNextTick();
        if (tick < ahead) ahead = tick < 1 ? 1 : tick;
        if (tick < limit) limit = tick < 1 ? 1 : tick;
        int t = Z80RunAhead(limit, ahead);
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
    budget += Z80NTtodo;
    if (interrupt) {
        if (Z80NTtodo > 0) budget -= Step(0);
        t = Step(1);
        budget -= t;
    }
    Z80NTtodo = RunProcessor(budget);
    return budget > 3 ? last_step_tstates : t;
}

static void RefreshStatus() {
    const TapeStatusLine tape_line = TapeStatus();
    if (tape_line.paused == 0) {
        const char *text = "";
        int was = tape_line.show;
        if (tape_line.show != 0) {
            ManageWidget(show_tape);
            if (tape_line.show == 2) {
                if (tape_line.len == 0) snprintf(tstring, sizeof tstring, "Playing block - tape_len==0 !!");
                else snprintf(tstring, sizeof tstring, "Playing block - %d%c done...",
                              int(tape_line.pos * 100u / tape_line.len), '%');
                text = tstring;
            }
        } else {
            UnmanageWidget(show_tape);
        }
        if (was != 1) {
            if (text[0] != 0) {
                SetLabelText(tape_status, text);
                tape_status_shown = 1;
            } else if (tape_status_shown == 1) {
                SetLabelText(tape_status, "");
                tape_status_shown = 0;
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

void timerfunc() {
    AutoTypeFrame();
    ScanMicCapture();
    not_draw--;
    UpdateSoundBuffer();
    UpdateLeds();
    bool drawn = false;
    if (not_draw == 0 && XlibDrawing() != 1 && RenderFrame) drawn = RenderFrame();
    if (!drawn) RunTStates(t_frame, 1);
    // At another clock than 3.5 MHz the beam's visible T-states do not scale:
    // the frame is squared to its length here, so that a drawn frame runs as
    // many T-states as an undrawn one (a shortfall waits in the balance).
    else RunTStates(t_frame - DrawnFrameTStates(), 0);
    if (not_draw == 0) {
        if (drawn) ui_ShowFrame();
        not_draw = not_draw_start;
    }
    flashcounter++;
    if (XlibDrawing() == 1 && (flashcounter == 1 || flashcounter == 16)) reDrawFlashed();
    if (flashcounter == 33) {
        flashcounter = 0;
        RefreshStatus();
    }
}

bool PacedByDevice() { return SoundOn() || DirectTapeOn() != 0; }

int VideoAt(int64_t now) {
    if (!ready) return 0;
    if (!PacedByDevice()) {
        ntime = now;
        int64_t d = ntime - otime;
        if (d >= 0 && d < timeout) return 0;
    }
    timerfunc();
    otime = ntime;
    return 1;
}

int64_t NextFrameDue() { return otime + timeout; }

int video() {
    VideoAt(PacedByDevice() ? ntime : GetCurrentTime());
    return 0;
}

void init_timer() {
    ready = 1;
    SetIconOnButton(emu_pause, emu_go_pause_b);
    emu_paused = 0;
    if (wpid == 0) wpid = ui_AddVideoWorkProc();
}

void clear_timer() {
    ready = 0;
    SetIconOnButton(emu_go, emu_go_pause_b);
    emu_paused = 1;
    if (wpid != 0) {
        ui_RemoveWorkProc(wpid);
        wpid = 0;
    }
}

void emu_go_pause_h() {
    if (emu_paused) init_timer();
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
    t_top = 8960, t_left = 8, t_right = 56, t_bottom = 7168, t_frame = 69888;
    z80_spd_new = 35;
    Z80NTtodo = tcounter = last_step_tstates = 0;
    ready = 0;
    wpid = 0;
    emu_paused = 0;
    timeout = 19;
    otime = ntime = 0;
    not_draw = not_draw_start = 1;
    flashcounter = 0;
    tape_status_shown = 1;
    tstring[0] = 0;
    RenderFrame = nullptr;
}
