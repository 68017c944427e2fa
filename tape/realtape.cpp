// The real-tape input through the sound card: the Tape Recovery Tool, Direct
// Recording and Direct Tape, their device set-ups and the level meter's
// numbers. The recovery and Direct Recording each own a std::thread that
// reads the device, converts and (for the recovery) decodes; it is paused
// only between two reads (a flag and a condition variable; a read in
// progress is cut short through the device), so the main thread reads the
// recording only while the worker stands still. The workers never touch
// the store or the user interface: their blocks go into a queue and their
// newest level into an atomic, and a byte on a pipe wakes the main loop,
// which appends the blocks and draws the level.
// Not here: the pulse decoder itself (tape/decoder.cpp), the device
// backends (sound/capture.cpp), the meter's drawing (the front end).
// Ways in: tape_sc_ROM_begin, Direct, direct_tape_start,
// tape_DirectRecordingRead, RealTapeDeliver, RealTapeShutdown.
#include "tape/realtape.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/msgbox.h"
#include "sound/audio_device.h"
#include "sound/capture.h"
#include "sound/sound.h"
#include "tape/deck.h"

UiObject tape_sc_ROMb{"tape_sc_ROMb", nullptr}, tape_sc_rec{"tape_sc_rec", nullptr},
    Direct_TB{"Direct_TB", nullptr};

namespace {

// clang-format off
//                                         set-up            bits ch  rate   format fragment
constexpr CaptureFormat kRecoveryFormat = {"RecordingInit",  16,  2, 22050, true,  false};
constexpr CaptureFormat kDirectTapeFormat = {"RecordingInit3", 8, 1, 44100, false, true};
constexpr CaptureFormat kDirectRecFormat = {"RecordingInit4", 8,  1, 44100, false, false};
// clang-format on

constexpr int kRecoveryReadBytes = 4000;    // 1,000 stereo frames of two 16-bit samples
constexpr uint32_t kRecoveryRoom = 1002;    // room a read needs at the end of the buffer
constexpr int kRounds = 7;                  // extra smoothing rounds of the recovery
constexpr uint16_t kDirectTStates = 79;     // T-states a Direct Recording sample stands for
constexpr uint32_t kDirectLimit = 16777215; // samples Direct Recording keeps before it starts over
constexpr int kIdleWaitMs = 20;             // wait after a read that found the input at its end

// A worker thread and the flags that pause it between two reads.
struct Worker {
    std::thread thread;
    std::mutex m;
    std::condition_variable cv;
    bool want_run = false; // the main thread wants it reading
    bool running = false;  // it is between "go on" and its next pause check
    bool quit = false;
};

struct RealTape {
    CaptureDevice audio2; // the workers' device
    CaptureDevice audio3; // Direct Tape's device

    // The recovery; written by its worker, read by the main thread while it is paused.
    uint8_t buffer[RECOVERY_SAMPLES]; // 8-bit samples at 22,050 a second
    uint32_t pos = 0;                 // samples kept
    uint32_t readed = 0;              // samples of the last read
    bool last_kept = false;           // the last read's samples were kept in pos
    Worker recovery;
    bool recovery_on = false;

    // Direct Recording; likewise.
    uint8_t direct_buffer[DIRECT_RECORDING_BITS / 8]; // one bit a sample, first in the top bit
    uint8_t direct_frag[DIRECT_READ_BYTES];
    uint32_t direct_pos = 0; // samples stored
    Worker direct;
    bool direct_on = false;

    // What the workers hand to the main thread.
    std::mutex out_m;
    std::deque<DecodedBlock> blocks;
    std::atomic<int> level{-1};           // newest level not yet shown
    std::atomic<bool> input_ended{false}; // a read found the input at its end since the last toggle on
    int wake[2] = {-1, -1};               // the wake-up pipe
    bool exit_hook = false;
};
RealTape rt;

void Wake() {
    if (rt.wake[1] == -1) return;
    const char c = 1;
    ssize_t r = write(rt.wake[1], &c, 1); // a full pipe already has a wake-up waiting
    (void)r;
}

void EnsurePipe() {
    if (rt.wake[0] != -1) return;
    if (pipe2(rt.wake, O_NONBLOCK | O_CLOEXEC) != 0) rt.wake[0] = rt.wake[1] = -1;
}

void QueueBlock(const DecodedBlock &block) {
    {
        std::lock_guard<std::mutex> l(rt.out_m);
        rt.blocks.push_back(block);
    }
    Wake();
}

void PostLevel(int level) {
    rt.level.store(level);
    Wake();
}

// ---- Workers ---------------------------------------------------------------

// The thread's loop: the pause check, then one step (a read and its work).
// The last block of the store, none when it is empty.
TapeBlock *LastBlock() {
    TapeBlock *last = tape_store.first;
    while (last && last->next)
        last = last->next;
    return last;
}

// A tape that had no current block plays from the first new one.
void MakeFirstNewCurrent(TapeBlock *last_before) {
    if (tape_store.current) return;
    TapeBlock *first_new = last_before ? last_before->next : tape_store.first;
    if (first_new) tape_SetActiveAndPause(first_new);
}

void WorkerLoop(Worker &w, void (*step)(Worker &)) {
    for (;;) {
        {
            std::unique_lock<std::mutex> l(w.m);
            if (!w.want_run || w.quit) {
                w.running = false;
                w.cv.notify_all();
                w.cv.wait(l, [&] { return w.want_run || w.quit; });
            }
            if (w.quit) {
                w.running = false;
                w.cv.notify_all();
                return;
            }
            w.running = true;
        }
        step(w);
    }
}

// After a read that found the input at its end: wait a little, but wake at
// once for a pause or the end.
void IdleWait(Worker &w) {
    std::unique_lock<std::mutex> l(w.m);
    w.cv.wait_for(l, std::chrono::milliseconds(kIdleWaitMs), [&] { return !w.want_run || w.quit; });
}

void StartOrResume(Worker &w, void (*step)(Worker &)) {
    if (!rt.exit_hook) {
        // Registered after rt was built, so it runs before rt's destructor.
        atexit(RealTapeShutdown);
        rt.exit_hook = true;
    }
    EnsurePipe();
    std::lock_guard<std::mutex> l(w.m);
    w.want_run = true;
    w.quit = false;
    if (!w.thread.joinable()) w.thread = std::thread(WorkerLoop, std::ref(w), step);
    w.cv.notify_all();
}

// Returns once the worker stands still between two reads.
void Pause(Worker &w, CaptureDevice &device) {
    {
        std::lock_guard<std::mutex> l(w.m);
        if (!w.thread.joinable()) return;
        w.want_run = false;
        w.cv.notify_all();
    }
    device.Interrupt();
    {
        std::unique_lock<std::mutex> l(w.m);
        w.cv.wait(l, [&] { return !w.running; });
    }
    device.ClearInterrupt();
}

void Stop(Worker &w, CaptureDevice &device) {
    {
        std::lock_guard<std::mutex> l(w.m);
        if (!w.thread.joinable()) return;
        w.quit = true;
        w.cv.notify_all();
    }
    device.Interrupt();
    w.thread.join();
    device.ClearInterrupt();
    w.want_run = w.running = w.quit = false;
}

// The recovery worker's step: a read of up to 1,000 stereo frames, their
// mean high bytes into the buffer, the level, and a recovery when quiet.
void RecoveryStep(Worker &w) {
    if (rt.pos + kRecoveryRoom > RECOVERY_SAMPLES) {
        printf("rec_SC_thread_func : Too large block !\n");
        rt.pos = 0;
    }
    uint8_t raw[kRecoveryReadBytes];
    bool ended = false;
    const int frames = rt.audio2.Read(raw, sizeof raw, -1, &ended) / 4;
    uint8_t *out = rt.buffer + rt.pos;
    for (int k = 0; k < frames; k++)
        out[k] = uint8_t((raw[4 * k + 1] + raw[4 * k + 3]) / 2);
    rt.readed = uint32_t(frames);
    const int level = InputLevel(out, frames);
    PostLevel(level);
    if (level >= QUIET_LEVEL) {
        rt.pos += rt.readed;
        rt.last_kept = true;
    } else {
        if (rt.pos + rt.readed > 0) RecoveryTape(rt.pos + rt.readed, rt.buffer);
        rt.pos = 0;
        rt.last_kept = false;
    }
    if (ended && frames == 0) {
        rt.input_ended.store(true);
        IdleWait(w);
    }
}

// The Direct Recording worker's step: 8,820 samples (0.2 s) become bits.
void DirectStep(Worker &w) {
    bool ended = false;
    const int got = rt.audio2.Read(rt.direct_frag, DIRECT_READ_BYTES, -1, &ended);
    if (rt.direct_pos + DIRECT_READ_BYTES > kDirectLimit) {
        printf("DirectBuffer overflow !!!\n");
        rt.direct_pos = 0;
    }
    for (int i = 0; i < got; i++)
        b2bset(rt.direct_buffer, rt.direct_pos + uint32_t(i), rt.direct_frag[i] >= 128);
    if (got > 0) PostLevel(InputLevel(rt.direct_frag, got));
    rt.direct_pos += uint32_t(got);
    if (ended && got == 0) {
        rt.input_ended.store(true);
        IdleWait(w);
    }
}

// ---- The recovery's trials -----------------------------------------------

// Decodes a copy twice, the second time smoothed once more: good when both
// found a good block, no bad one, and the same number of good bytes.
bool Trial(const std::vector<uint8_t> &samples) {
    std::vector<uint8_t> copy(samples);
    rom_summary.good_checksums = rom_summary.bad_checksums = 0;
    DecoderSetTrial(1);
    DecoderClearTrialLength();
    DecodeSoundcardRecording(copy.data(), uint32_t(copy.size()), QueueBlock);
    const int first = DecoderTrialLength();
    DecoderClearTrialLength();
    SmoothSamples(copy.data(), uint32_t(copy.size()));
    DecodeSoundcardRecording(copy.data(), uint32_t(copy.size()), QueueBlock);
    if (DecoderTrialLength() != first) {
        rom_summary.bad_checksums = 1;
        rom_summary.good_checksums = 0;
    }
    return rom_summary.good_checksums > 0 && rom_summary.bad_checksums == 0;
}

} // namespace

// ---- Levels ------------------------------------------------------------------

int InputLevel(const uint8_t *samples, int count) {
    if (count <= 0) return 0;
    uint8_t lo = 255, hi = 0;
    for (int k = 0; k < count; k += 5) {
        if (samples[k] < lo) lo = samples[k];
        if (samples[k] > hi) hi = samples[k];
    }
    return hi - lo;
}

int RecLevelColour(int level) {
    // clang-format off
    static const struct { int up_to, colour; } kBands[] = {
        {79, 0},  // grey: no signal to speak of
        {127, 1}, // blue
        {199, 2}, // the middle band
        {239, 1}, // blue again near the top
        {255, 3}, // red: overload
    };
    // clang-format on
    for (const auto &b : kBands)
        if (level <= b.up_to) return b.colour;
    return 3;
}

// ---- The recovery --------------------------------------------------------------

void SmoothSamples(uint8_t *s, uint32_t count) {
    if (count < 3) return;
    uint8_t before2 = s[0], before1 = s[1]; // the values before this pass
    for (uint32_t k = 2; k < count; k++) {
        const uint8_t now = s[k];
        s[k] = uint8_t((before2 + 2 * before1 + now) / 4);
        before2 = before1;
        before1 = now;
    }
}

void RecoveryTape(uint32_t count, const uint8_t *samples, DecodedBlockEmit emit) {
    std::vector<uint8_t> a(samples, samples + count), b(a);
    for (uint8_t &v : b)
        v = uint8_t(~v);
    for (int pass = 0; pass < 2; pass++) {
        SmoothSamples(a.data(), count);
        SmoothSamples(b.data(), count);
    }
    const std::vector<uint8_t> *final_buffer = nullptr;
    rom_summary.verdict_style = 5;
    if (Trial(a)) final_buffer = &a;
    if (!final_buffer) {
        rom_summary.verdict_style = 4;
        if (Trial(b)) final_buffer = &b;
    }
    if (!final_buffer) {
        rom_summary.verdict_style = 3;
        for (int round = 0; round < kRounds && !final_buffer; round++) {
            const int k = 2 * round + 1;
            SmoothSamples(a.data(), count);
            SmoothSamples(b.data(), count);
            if (Trial(a)) {
                rom_summary.recovery_passes = k;
                final_buffer = &a;
            } else if (Trial(b)) {
                rom_summary.recovery_passes = k + 1;
                final_buffer = &b;
            }
        }
    }
    if (!final_buffer) {
        rom_summary.verdict_style = 1;
        SmoothSamples(a.data(), count);
        final_buffer = &a;
    }
    DecoderSetTrial(0);
    DecodeSoundcardRecording(final_buffer->data(), count, emit ? emit : QueueBlock);
}

// ---- Device set-ups --------------------------------------------------------------

int RecordingInit() { return rt.audio2.Open(RecordingDevice(), kRecoveryFormat); }
int RecordingInit3() { return rt.audio3.Open(RecordingDevice(), kDirectTapeFormat); }
int RecordingInit4() { return rt.audio2.Open(RecordingDevice(), kDirectRecFormat); }

// ---- The toggles -------------------------------------------------------------------

void tape_sc_ROM_begin(int on) {
    if (on) {
        if (rt.recovery_on) return;
        if (rt.direct_on || RecordingInit() != 0) { // the two share the device

            SetToggleQuietly(tape_sc_ROMb, 0);
            return;
        }
        rt.pos = rt.readed = 0;
        rt.last_kept = false;
        rt.recovery_on = true;
        rt.input_ended.store(false);
        StartOrResume(rt.recovery, RecoveryStep);
        DisableWidget(tape_sc_rec);
        return;
    }
    if (!rt.recovery_on) return;
    Pause(rt.recovery, rt.audio2);
    rt.recovery_on = false;
    // What the worker kept of the burst under way; a quiet last read was
    // already recovered with its burst.
    if (rt.last_kept && rt.pos > 0) RecoveryTape(rt.pos, rt.buffer);
    rt.pos = rt.readed = 0;
    rt.last_kept = false;
    rt.audio2.Close();
    RealTapeTakeBlocks();
    EnableWidget(tape_sc_rec);
    rt.level.store(-1);
    tape_ClearRecVol();
}

void Direct(int on) {
    if (on) {
        if (rt.direct_on) return;
        if (rt.recovery_on || RecordingInit4() != 0) {
            SetToggleQuietly(tape_sc_rec, 0);
            return;
        }
        rt.direct_pos = 0;
        rt.direct_on = true;
        rt.input_ended.store(false);
        StartOrResume(rt.direct, DirectStep);
        DisableWidget(tape_sc_ROMb);
        return;
    }
    if (!rt.direct_on) return;
    Pause(rt.direct, rt.audio2);
    rt.direct_on = false;
    rt.audio2.Close();
    // A whole last byte says so (8 used bits) instead of adding an empty one.
    const uint32_t n = rt.direct_pos;
    if (n > 0) {
        const uint32_t bytes = n % 8 ? n / 8 + 1 : n / 8;
        DirectRecParams p{};
        p.tstates_per_sample = kDirectTStates;
        p.pause = 0;
        p.used = uint8_t(n % 8 ? n % 8 : 8);
        Set24(p.data_length, bytes);
        TapeBlock *last_before = LastBlock();
        AddTapeBlock("", 0x15, int32_t(bytes), rt.direct_buffer, sizeof p, &p, 1);
        MakeFirstNewCurrent(last_before);
    }
    rt.direct_pos = 0;
    EnableWidget(tape_sc_ROMb);
    rt.level.store(-1);
    tape_ClearRecVol();
}

// The sound output reopened in the mode Direct Tape needs: non-blocking
// while the recorder paces the emulation, blocking again afterwards.
static void ReopenSound(int keep_nonblocking) {
    if (!SoundOn()) return;
    SoundcardClose();
    if (SoundcardInit(keep_nonblocking) != 0) {
        MessageBoxErr("SoundcardInit() failed. No sound.");
        SetSoundOn(false);
    }
}

void direct_tape_start(int on) {
    SetToggleQuietly(Direct_TB, 0);
    if (!on) {
        if (tape_deck.direct_tape) {
            tape_deck.direct_tape = 0;
            ReopenSound(0);
        }
        rt.audio3.Close();
    } else if (tape_deck.direct_tape || RecordingInit3() == 0) {
        if (!tape_deck.direct_tape) {
            memset(tape_deck.direct_samples, 0, sizeof tape_deck.direct_samples);
            tape_deck.direct_sample = 0;
            tape_deck.direct_tape_tstates = 0;
            tape_deck.direct_tape = 1;
            rt.input_ended.store(false);
            ReopenSound(1);
        }
        SetToggleQuietly(Direct_TB, 1);
    }
    ui_FocusDrawingArea();
}

void DirectTapeTick(int tstates) {
    tape_deck.direct_tape_tstates += uint32_t(tstates);
    if (tape_deck.direct_tape_tstates >= DIRECT_TAPE_FRAME_TSTATES) DirectTapeNextFrame();
}

int DirectTapeEarLevel() {
    uint32_t p = tape_deck.direct_tape_tstates * 63 / 5000;
    if (p >= DIRECT_TAPE_SAMPLES) p = DIRECT_TAPE_SAMPLES - 1;
    tape_deck.direct_sample = int(p);
    return tape_deck.direct_samples[p] >> 7;
}

void DirectTapeNextFrame() {
    while (tape_deck.direct_tape_tstates >= DIRECT_TAPE_FRAME_TSTATES) {
        tape_DirectRecordingRead();
        tape_deck.direct_tape_tstates -= DIRECT_TAPE_FRAME_TSTATES;
    }
    tape_deck.direct_sample = 0;
}

void tape_DirectRecordingRead() {
    bool ended = false;
    const int got =
        rt.audio3.Read(tape_deck.direct_samples, sizeof tape_deck.direct_samples, DIRECT_TAPE_WAIT_MS, &ended);
    // What did not come repeats the last level, so it adds no edge.
    const uint8_t last =
        got > 0 ? tape_deck.direct_samples[got - 1] : tape_deck.direct_samples[sizeof tape_deck.direct_samples - 1];
    memset(tape_deck.direct_samples + got, last, sizeof tape_deck.direct_samples - size_t(got));
    // An input at its end would let the frames race: keep about a frame's time.
    if (got == 0 && ended) {
        rt.input_ended.store(true);
        usleep(kIdleWaitMs * 1000);
    }
}

// ---- The hand-off ------------------------------------------------------------------

int RealTapeWakeFd() {
    EnsurePipe();
    return rt.wake[0];
}

int RealTapeTakeBlocks() {
    std::deque<DecodedBlock> taken;
    {
        std::lock_guard<std::mutex> l(rt.out_m);
        taken.swap(rt.blocks);
    }
    if (taken.empty()) return 0;
    TapeBlock *last_before = LastBlock();
    for (const DecodedBlock &b : taken)
        AddDecodedBlock(b);
    MakeFirstNewCurrent(last_before);
    return int(taken.size());
}

int RealTapeTakeLevel() { return rt.level.exchange(-1); }

void RealTapeDeliver() {
    if (rt.wake[0] != -1) {
        char sink[256];
        while (read(rt.wake[0], sink, sizeof sink) > 0) {
        }
    }
    RealTapeTakeBlocks();
    const int level = RealTapeTakeLevel();
    if (level >= 0 && (rt.recovery_on || rt.direct_on)) tape_show_rec_vol(level);
}

int RecoveryOn() { return rt.recovery_on; }
int RealTapeInputEnded() { return rt.input_ended.load(); }
int DirectRecordingOn() { return rt.direct_on; }
uint32_t DirectRecordedBits() { return rt.direct_pos; }

void RealTapeShutdown() {
    Stop(rt.recovery, rt.audio2);
    Stop(rt.direct, rt.audio2);
    rt.audio2.Close();
    rt.audio3.Close();
    rt.recovery_on = rt.direct_on = false;
    rt.pos = rt.readed = 0;
    rt.last_kept = false;
    rt.direct_pos = 0;
    if (tape_deck.direct_tape) tape_deck.direct_tape = 0;
    {
        std::lock_guard<std::mutex> l(rt.out_m);
        rt.blocks.clear();
    }
    rt.level.store(-1);
}
