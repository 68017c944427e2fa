// The emulated MIC output captured onto the tape, two ways. MIC capture
// (while Direct MIC is off) records the MIC level every 164 T-states (two
// tape ticks' worth), about 21,000 times a second, from the T-states of the
// level's changes: the OUT to port FE logs each change with its sound-clock
// stamp, and the end of that processor run turns the log into samples;
// the T-states of runs without a change are recorded when the capture is
// next looked at (at the latest the frame's scan). So no tick is needed
// while the tape itself is idle. A frame after the
// level stops changing, the recording goes to the pulse decoder, which
// appends the ROM-format blocks it finds. Direct MIC records the level on
// every tape tick, one bit a sample, and appends it as a direct-recording
// block when switched off or when its 72,000,000 bits are full.
// Not here: decoding (tape/decoder.cpp), the ROM save trap (playback).
// Ways in: MicLevelOut (port FE), MicCaptureRun (end of a processor run),
// MicCaptureTick (tape tick), ScanMicCapture (frame loop), tape_DirectMIC
// (the toggle).
#include <cstring>

#include "core/frame.h"
#include "core/ports.h"
#include "tape/capture.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

constexpr uint16_t kDirectTStates = 79;    // T-states a Direct MIC sample stands for
constexpr uint8_t kHighLevel = 128;        // a recorded level at or above is a 1 bit
constexpr uint8_t kLowLevel = 5;           // the MIC level at start-up (250 is high)
constexpr uint32_t kChangesLogged = 16384; // more than the OUTs one frame's run can make

// A change of the MIC level within the current processor run.
struct MicChange {
    int stamp;     // the sound clock (tcounter) at the OUT instruction
    uint8_t level; // 250 or 5
};

struct MicCapture {
    uint8_t recording[MIC_RECORDING_BYTES]; // tapeMIC: one level (250 or 5) a second tick
    uint32_t pos = 0;                       // levels recorded
    uint32_t pos_prev = 0;                  // end of the stretch scanned, 0 while no activity was seen
    uint32_t last_change = 0;          // the last level recorded that differs from the one before, 0 for none
    uint32_t owed = 0;                 // T-states since the last sample (below kMicSampleTStates)
    uint8_t level = kLowLevel;         // the level being recorded
    MicChange changes[kChangesLogged]; // the run's changes, in order
    uint32_t change_count = 0;         //
    uint8_t direct_buf[DIRECT_MIC_BYTES]; // one bit a tick, first sample in the top bit
    uint32_t direct_pos = 0;              // bits recorded
};
MicCapture mic;

// Appends `bytes` of the Direct MIC recording with `used` bits in the last.
void AppendDirectBlock(uint32_t bytes, uint8_t used) {
    DirectRecParams p{};
    p.tstates_per_sample = kDirectTStates;
    p.pause = 0;
    p.used = used;
    Set24(p.data_length, bytes);
    AddTapeBlock("", 0x15, int32_t(bytes), mic.direct_buf, sizeof p, &p, 1);
}

// `tstates` more at the current level: a sample each time 164 have passed.
void Advance(uint32_t tstates) {
    mic.owed += tstates;
    if (mic.owed < kMicSampleTStates) return;
    uint32_t n = mic.owed / kMicSampleTStates;
    mic.owed %= kMicSampleTStates;
    while (n > 0) {
        const uint32_t room = MIC_RECORDING_BYTES - mic.pos, k = n < room ? n : room;
        if (mic.pos > 0 && mic.recording[mic.pos - 1] != mic.level) mic.last_change = mic.pos;
        memset(mic.recording + mic.pos, mic.level, k);
        mic.pos += k;
        n -= k;
        if (mic.pos >= MIC_RECORDING_BYTES) { // full: decode what there is and start again
            DecodeMicRecording(mic.recording, mic.pos);
            mic.pos = mic.pos_prev = mic.last_change = 0;
        }
    }
}

// The T-states not yet recorded, at the level of the last change (none
// while Direct MIC records).
void CatchUp() {
    const uint64_t t = tape_deck.mic_tstates;
    tape_deck.mic_tstates = 0;
    if (tape_deck.direct_mic != 0) return;
    for (uint64_t done = 0; done < t;) { // in steps the 32-bit count takes
        const uint32_t step = t - done > 0x40000000u ? 0x40000000u : uint32_t(t - done);
        Advance(step);
        done += step;
    }
}

} // namespace

void MicLevelOut(uint8_t mic_level) {
    const uint8_t last = mic.change_count ? mic.changes[mic.change_count - 1].level : mic.level;
    if (mic_level == last || mic.change_count >= kChangesLogged) return;
    mic.changes[mic.change_count++] = MicChange{tcounter, mic_level};
    tape_deck.mic_changes = 1;
}

void MicCaptureRun(int tstates) {
    const uint32_t t = tstates > 0 ? uint32_t(tstates) : 0;
    tape_deck.mic_changes = 0;
    if (tape_deck.direct_mic != 0) { // Direct MIC records on the ticks instead
        tape_deck.mic_tstates = 0;
        mic.change_count = 0;
        mic.level = TapeOutLevel();
        return;
    }
    // What came before this run, then the run: the stamps are the sound
    // clock at each OUT, and the run began t T-states before its end, which
    // is the clock at its last instruction plus that instruction's T-states.
    tape_deck.mic_tstates -= t < tape_deck.mic_tstates ? t : tape_deck.mic_tstates;
    CatchUp();
    const int start = tcounter + last_step_tstates - int(t);
    uint32_t done = 0;
    for (uint32_t i = 0; i < mic.change_count; i++) {
        const int at = mic.changes[i].stamp - start;
        const uint32_t off = at < int(done) ? done : uint32_t(at) > t ? t : uint32_t(at);
        Advance(off - done);
        mic.level = mic.changes[i].level;
        done = off;
    }
    Advance(t - done);
    mic.change_count = 0;
    mic.level = TapeOutLevel(); // also after a reset of the ports, which logs no change
}

void MicCaptureRecord(uint8_t mic_level, uint32_t tstates) {
    CatchUp();
    if (tape_deck.direct_mic != 0) return;
    mic.level = mic_level;
    Advance(tstates);
}

void MicCaptureTick(uint8_t mic_level) {
    if (tape_deck.direct_mic == 0) return;
    // A byte is cleared as its first bit is written, so that the unused bits
    // of a block's last byte are 0, not an earlier recording's.
    if ((mic.direct_pos & 7) == 0) mic.direct_buf[mic.direct_pos >> 3] = 0;
    b2bset(mic.direct_buf, mic.direct_pos++, mic_level >= kHighLevel);
    if (mic.direct_pos >= DIRECT_MIC_BITS) { // full: the whole buffer is a block
        AppendDirectBlock(DIRECT_MIC_BYTES, 8);
        mic.direct_pos = 0;
    }
}

void ScanMicCapture() {
    CatchUp();
    if (tape_deck.direct_mic != 0) return;
    // From the last byte scanned on, so that a change right at the border counts.
    const uint32_t from = mic.pos_prev > 0 ? mic.pos_prev : 1;
    if (mic.last_change >= from) {
        mic.pos_prev = mic.pos;
        return;
    }
    if (mic.pos_prev != 0) DecodeMicRecording(mic.recording, mic.pos);
    mic.pos = mic.pos_prev = mic.last_change = 0;
}

void tape_DirectMIC(int on) {
    CatchUp();
    if (on) {
        tape_deck.direct_mic = 1;
    } else {
        tape_deck.direct_mic = 0;
        // The block holds one sample more than was recorded: it repeats the
        // last level, so that it adds no edge of its own.
        const uint32_t n = mic.direct_pos;
        if ((n & 7) == 0) mic.direct_buf[n >> 3] = 0;
        b2bset(mic.direct_buf, n, n > 0 ? b2bget(mic.direct_buf, n - 1) : 0);
        AppendDirectBlock(n / 8 + 1, uint8_t(n % 8 + 1));
    }
    mic.direct_pos = 0;
}

int DirectMicOn() { return tape_deck.direct_mic; }
uint32_t MicRecordedBytes() {
    CatchUp();
    return mic.pos;
}
uint32_t MicScannedUpTo() {
    CatchUp();
    return mic.pos_prev;
}
const uint8_t *MicRecording() {
    CatchUp();
    return mic.recording;
}
uint32_t DirectMicBits() { return mic.direct_pos; }

void ResetMicCapture() {
    mic.pos = mic.pos_prev = mic.last_change = 0;
    mic.owed = 0;
    mic.level = kLowLevel;
    mic.change_count = 0;
    mic.direct_pos = 0;
    tape_deck.direct_mic = tape_deck.mic_changes = 0;
    tape_deck.mic_tstates = 0;
}
