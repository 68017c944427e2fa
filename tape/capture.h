// The tape's two captures of the emulated MIC output and the pulse decoder
// they share with the real-tape capture: MIC capture records the MIC level
// every 164 T-states and, a frame after it falls silent, decodes
// ROM-format blocks from the recording; Direct MIC keeps the level bit for
// bit as a direct-recording block. The decoder makes no user-interface call
// and touches no store: every block it finds goes out through the emit
// function it was given, so a capture thread can queue its blocks for the
// main thread, which hands them to AddDecodedBlock.
// Ways in: MicLevelOut (port FE), MicCaptureRun (end of a run), MicCaptureTick (tape tick), ScanMicCapture
// (start of a frame), tape_DirectMIC (the toggle), DecodeMicRecording, DecodeSoundcardRecording.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- MIC capture and Direct MIC (tape/mic.cpp) ---------------------------

constexpr uint32_t MIC_RECORDING_BYTES = 10 * 1024 * 1024; // 10,485,760 recorded levels
constexpr uint32_t DIRECT_MIC_BITS = 72000000;             // one-bit samples of Direct MIC
constexpr uint32_t DIRECT_MIC_BYTES = DIRECT_MIC_BITS / 8; // 9,000,000

constexpr uint32_t kMicSampleTStates = 164; // a MIC capture sample each (two ticks of 82)

// The OUT to port FE: the MIC level (250 high, 5 low) from now on.
void MicLevelOut(uint8_t mic_level);
// The end of a processor run of `tstates` that changed the level: the run
// is recorded at once (runs without a change wait for the next look).
void MicCaptureRun(int tstates);
// `tstates` T-states of `mic_level` recorded at once (Direct MIC off).
void MicCaptureRecord(uint8_t mic_level, uint32_t tstates);
// One tape tick's share of Direct MIC: records `mic_level`.
void MicCaptureTick(uint8_t mic_level);
// The activity check at the start of every frame: a recording that saw a
// change and then a whole frame without one is decoded and dropped.
void ScanMicCapture();
// The "Direct MIC" toggle: on starts a recording, off appends it as a block.
void tape_DirectMIC(int on);
int DirectMicOn();
// What has been recorded (for the tests and benchmarks).
uint32_t MicRecordedBytes();
uint32_t MicScannedUpTo(); // end of the stretch already scanned, 0 while no activity was seen
const uint8_t *MicRecording();
uint32_t DirectMicBits();
// Back to the start-up state: Direct MIC off, nothing recorded.
void ResetMicCapture();

// ---- Pulse decoder (tape/decoder.cpp) -------------------------------------

// A block the decoder found, with its own copies: it stays valid whatever
// the decoder or the list lines do next.
struct DecodedBlock {
    std::vector<uint8_t> bytes; // flag, payload, checksum
    uint16_t pause;             // ms after the block
    std::string summary;        // as Info() made it, without the pause
};
typedef void (*DecodedBlockEmit)(const DecodedBlock &block);

// The main thread's hand-off: appends the block as a listed ROM block whose
// list text is its summary followed by " Pa=%d".
void AddDecodedBlock(const DecodedBlock &block);

// A MIC recording (levels 250 and 5): verdict style 6, a real run, the MIC
// ranges; blocks go to AddDecodedBlock.
void DecodeMicRecording(const uint8_t *samples, uint32_t count);
// A sound-card recording (8-bit samples at 22 kHz): the plain ranges; the
// verdict style and the trial flag are the caller's. Blocks go to emit.
void DecodeSoundcardRecording(const uint8_t *samples, uint32_t count, DecodedBlockEmit emit);
// A trial run emits nothing and only adds the bytes of good blocks up.
void DecoderSetTrial(int trial);
int DecoderTrialLength();
void DecoderClearTrialLength();
// Feeds one period of class 0 zero, 1 one, 2 sync, 3 pilot, 4 anything
// else; closes the block being collected.
enum PeriodClass : uint8_t { kPeriodZero = 0, kPeriodOne, kPeriodSync, kPeriodPilot, kPeriodOther };
void AddBit(uint8_t period_class);
void AddBlock();
// The whole decoder back to its start: state, trial flag and length, emit.
void ResetDecoder();
