// The pulse decoder shared by the MIC capture and the real-tape capture: a
// buffer of 8-bit samples at about 22 kHz is searched for peaks, the
// distance between successive peaks (one period) is classified as pilot,
// sync, zero or one, the periods become bits and bytes, and the bytes that
// follow a pilot tone of more than 50 periods become a ROM block.
// Not here: the store, the list and any user-interface call. A block goes
// out through the run's emit function with its own copies; on the main
// thread AddDecodedBlock puts it on the tape.
// Ways in: DecodeMicRecording, DecodeSoundcardRecording, AddBit, AddBlock.
#include <cstdio>
#include <cstring>

#include "tape/capture.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

// Period lengths in samples between two peaks, inclusive ranges.
struct PeriodRanges {
    uint8_t min_sync, max_sync;
    uint8_t min_zero, max_zero;
    uint8_t min_one, max_one;
    uint8_t min_pilot, max_pilot;
};
// clang-format off
constexpr PeriodRanges kPlainRanges = {6, 9,  10, 16,  17, 25,  26, 33}; // a sound-card recording
constexpr PeriodRanges kMicRanges   = {6, 9,  10, 16,  15, 23,  24, 31}; // one and pilot 2 lower
// clang-format on
constexpr uint32_t kFilter = 5;        // a peak this close to the last one is ignored
constexpr uint32_t kPilotEnough = 50;  // pilot periods a block needs before it
constexpr uint32_t kFirstByte = 2;     // tmpblock: the length, then the block bytes
constexpr uint32_t kMostBytes = 65535; // a ROM block's length is 16 bits
constexpr uint16_t kPause = 1000;      // ms after a decoded block

struct Decoder {
    uint8_t prevbit = 0;          // class of the previous period
    int enablebits = 0;           // 1 after a pilot period, until a class-4 period
    uint8_t bitcounter = 0x80;    // mask of the next bit of the byte being built
    uint8_t byte_being_built = 0; //
    uint32_t new_nsyn = 0;        // pilot periods since the last block
    int test = 0;                 // 1: a trial run, nothing is emitted
    int new_len = 0;              // bytes of the good blocks of trial runs
    DecodedBlockEmit emit = AddDecodedBlock;
};
// One decoder per thread: a capture thread's run and the main thread's never meet.
thread_local Decoder dec;

// The reset of every run (the trial flag, its length and the pilot count stay).
void ResetRun() {
    dec.enablebits = 0;
    dec.bitcounter = 0x80;
    dec.byte_being_built = 0;
    rom_summary.bytecounter = kFirstByte;
    dec.prevbit = 0;
}

uint8_t Classify(uint32_t d, const PeriodRanges &r) {
    if (d >= r.min_pilot && d <= r.max_pilot) return kPeriodPilot;
    if (d >= r.min_one && d <= r.max_one) return kPeriodOne;
    if (d >= r.min_zero && d <= r.max_zero) return kPeriodZero;
    if (d >= r.min_sync && d <= r.max_sync) return kPeriodSync;
    return kPeriodOther;
}

// A finished byte goes into tmpblock; past a ROM block's length it is dropped.
void StoreByte() {
    if (rom_summary.bytecounter < kFirstByte + kMostBytes)
        rom_summary.tmpblock[rom_summary.bytecounter++] = dec.byte_being_built;
    dec.bitcounter = 0x80;
    dec.byte_being_built = 0;
}

void AddDataBit(bool one) {
    if (one) dec.byte_being_built = uint8_t(dec.byte_being_built + dec.bitcounter);
    if (dec.bitcounter > 1)
        dec.bitcounter >>= 1;
    else
        StoreByte();
}

// Peaks: s0 <= s1 < s2 >= s3 >= s4 puts one at s2.
void Run(const uint8_t *s, uint32_t count, const PeriodRanges &ranges) {
    uint32_t last = 0;
    for (uint32_t i = 4; i < count; i++) {
        if (!(s[i - 4] <= s[i - 3] && s[i - 3] < s[i - 2] && s[i - 2] >= s[i - 1] && s[i - 1] >= s[i]))
            continue;
        const uint32_t peak = i - 2, d = peak - last;
        if (d <= kFilter) continue;
        AddBit(Classify(d, ranges));
        last = peak;
    }
    AddBit(kPeriodOther);
}

} // namespace

void AddBit(uint8_t period_class) {
    switch (period_class) {
    case kPeriodOne:
        if (dec.prevbit == kPeriodPilot) return; // inside a pilot tone
        AddDataBit(true);
        break;
    case kPeriodZero:
    case kPeriodSync:
        // The first period after a pilot (normally the sync) only counts as seen.
        if (dec.enablebits != 0 && dec.prevbit != kPeriodPilot) AddDataBit(false);
        break;
    case kPeriodPilot:
        dec.new_nsyn++;
        dec.enablebits = 1;
        dec.bitcounter = 0x80;
        dec.byte_being_built = 0;
        if (dec.prevbit != kPeriodPilot && dec.new_nsyn > kPilotEnough) {
            AddBlock(); // the bytes collected after the previous pilot
            dec.new_nsyn = 0;
        }
        rom_summary.bytecounter = kFirstByte;
        break;
    default:
        dec.enablebits = 0;
        dec.bitcounter = 0x80;
        dec.byte_being_built = 0;
        if (dec.new_nsyn > kPilotEnough) AddBlock();
        dec.new_nsyn = 0;
        rom_summary.bytecounter = kFirstByte;
        break;
    }
    dec.prevbit = period_class;
}

void AddBlock() {
    dec.new_nsyn = 0;
    if (rom_summary.bytecounter > kFirstByte + 1) {
        const uint32_t n = rom_summary.bytecounter - kFirstByte;
        rom_summary.tmpblock[0] = uint8_t(n);
        rom_summary.tmpblock[1] = uint8_t(n >> 8);
        rom_summary.bytecounter = n;
        const char *summary = Info();
        if (dec.test == 0) {
            DecodedBlock block;
            block.bytes.assign(rom_summary.tmpblock + kFirstByte, rom_summary.tmpblock + kFirstByte + n);
            block.pause = kPause;
            block.summary = summary;
            dec.emit(block);
        } else if (rom_summary.crc == 0) {
            dec.new_len += int(n);
        }
    }
    rom_summary.bytecounter = kFirstByte;
}

void AddDecodedBlock(const DecodedBlock &block) {
    char text[300];
    snprintf(text, sizeof text, "%s Pa=%d", block.summary.c_str(), block.pause);
    const RomBlockParams params{block.pause, uint16_t(block.bytes.size())};
    AddTapeBlock(text, 0x10, int32_t(block.bytes.size()), block.bytes.data(), sizeof params, &params, 1);
}

void DecodeMicRecording(const uint8_t *samples, uint32_t count) {
    rom_summary.verdict_style = 6;
    dec.test = 0;
    dec.emit = AddDecodedBlock;
    ResetRun();
    Run(samples, count, kMicRanges);
}

void DecodeSoundcardRecording(const uint8_t *samples, uint32_t count, DecodedBlockEmit emit) {
    dec.emit = emit ? emit : AddDecodedBlock;
    ResetRun();
    Run(samples, count, kPlainRanges);
}

void DecoderSetTrial(int trial) { dec.test = trial ? 1 : 0; }
int DecoderTrialLength() { return dec.new_len; }
void DecoderClearTrialLength() { dec.new_len = 0; }

void ResetDecoder() {
    dec = Decoder{};
    ResetRun();
}
