// The emulated MIC output captured onto the tape, two ways. MIC capture
// (while Direct MIC is off) records the MIC level on every second tape tick,
// about 21,000 times a second; a frame after the level stops changing, the
// recording goes to the pulse decoder, which appends the ROM-format blocks
// it finds. Direct MIC records the level on every tick, one bit a sample,
// and appends it as a direct-recording block when switched off or when its
// 72,000,000 bits are full.
// Not here: decoding (tape/decoder.cpp), the ROM save trap (playback).
// Ways in: MicCaptureTick (tape tick), ScanMicCapture (frame loop),
// tape_DirectMIC (the toggle).
#include <cstring>

#include "tape/capture.h"
#include "tape/tape.h"

namespace {

constexpr uint16_t kDirectTStates = 79; // T-states a Direct MIC sample stands for
constexpr uint8_t kHighLevel = 128;     // a recorded level at or above is a 1 bit

struct MicCapture {
    uint8_t recording[MIC_RECORDING_BYTES]; // tapeMIC: one level (250 or 5) a second tick
    uint32_t pos = 0;                       // levels recorded
    uint32_t pos_prev = 0;                  // end of the stretch scanned, 0 while no activity was seen
    uint8_t tick_parity = 0;                // every second tick records
    int direct = 0;                         // Direct MIC is on
    uint8_t direct_buf[DIRECT_MIC_BYTES];   // one bit a tick, first sample in the top bit
    uint32_t direct_pos = 0;                // bits recorded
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

} // namespace

void MicCaptureTick(uint8_t mic_level) {
    if (mic.direct == 0) {
        mic.tick_parity ^= 1;
        if (!mic.tick_parity) return;
        mic.recording[mic.pos++] = mic_level;
        if (mic.pos >= MIC_RECORDING_BYTES) { // full: decode what there is and start again
            DecodeMicRecording(mic.recording, mic.pos);
            mic.pos = mic.pos_prev = 0;
        }
        return;
    }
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
    if (mic.direct != 0) return;
    // From the last byte scanned on, so that a change right at the border counts.
    const uint32_t from = mic.pos_prev > 0 ? mic.pos_prev : 1;
    const uint8_t *r = mic.recording;
    for (uint32_t i = from; i < mic.pos; i++) {
        if (r[i] != r[i - 1]) {
            mic.pos_prev = mic.pos;
            return;
        }
    }
    if (mic.pos_prev != 0) DecodeMicRecording(mic.recording, mic.pos);
    mic.pos = mic.pos_prev = 0;
}

void tape_DirectMIC(int on) {
    if (on) {
        mic.direct = 1;
    } else {
        mic.direct = 0;
        // The block holds one sample more than was recorded: it repeats the
        // last level, so that it adds no edge of its own.
        const uint32_t n = mic.direct_pos;
        if ((n & 7) == 0) mic.direct_buf[n >> 3] = 0;
        b2bset(mic.direct_buf, n, n > 0 ? b2bget(mic.direct_buf, n - 1) : 0);
        AppendDirectBlock(n / 8 + 1, uint8_t(n % 8 + 1));
    }
    mic.direct_pos = 0;
}

int DirectMicOn() { return mic.direct; }
uint32_t MicRecordedBytes() { return mic.pos; }
uint32_t MicScannedUpTo() { return mic.pos_prev; }
const uint8_t *MicRecording() { return mic.recording; }
uint32_t DirectMicBits() { return mic.direct_pos; }

void ResetMicCapture() {
    mic.pos = mic.pos_prev = 0;
    mic.tick_parity = 0;
    mic.direct = 0;
    mic.direct_pos = 0;
}
