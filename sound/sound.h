// The AY-3-8910 and the beeper. The processor side only logs what it writes
// (AY registers, beeper and MIC bits, the tape level) with the T-state of the
// write; at the start of the next frame UpdateSoundBuffer replays the log
// into a 44100 Hz synthesiser, mixes the three channels and the beeper into
// 16-bit stereo and hands the frame to the sound device and the sound dump.
// Not emulated: the chip's I/O ports (registers 14 and 15 only store), the
// analogue output stage, any filtering when the device rate is lower.
// Ways in: AYWriteReg, AYWriteRegNV, SoundTapeLevel (processor side),
// UpdateSoundBuffer (frame loop), SilenceAy (reset, tape signal).
#pragma once
#include <cstdint>

constexpr int PSG_LOG_SIZE = 1000;          // writes kept a frame; later ones are lost to the sound
constexpr uint8_t PSG_BEEPER = 255;         // register number of beeper changes and the tape level
constexpr int SOUND_BUFFER_SAMPLES = 10000; // longest frame, in samples (as MAX_SOUND_TICKS_PER_FRAME)

struct PSGEvent {
    int tstate;  // tcounter when written
    uint8_t reg; // 0-15, or PSG_BEEPER
    uint8_t value;
    int sample; // sample of the frame the write lands on, filled in at replay
};

// Settings the configuration hands the synthesiser.
extern int stereo_mode;   // 0 ACB, 1 ABC, 2 mono
extern int beeper_volume; // 0-15

// Processor side.
extern int sound;          // 1 while the sound device is open
extern int sound_fil;      // open sound dump file, -1 when none
extern uint8_t Regs[16];   // the registers as the processor reads them back
extern int register_latch; // selected register, 0-15
extern PSGEvent PSGARRAY[PSG_LOG_SIZE];
extern int PSGcounter; // entries in PSGARRAY this frame

// Synthesiser side: what the replay has applied so far.
extern uint8_t ay_regs[16];
extern const uint16_t VolTable[16]; // output of volume levels 0-15
extern int UpdateStep;              // period scale: register units x UpdateStep / 800 = samples
// Tone periods in samples; 0 means a constant output.
extern unsigned GeneratorA_period, GeneratorB_period, GeneratorC_period;
// Mixer bits as register 7 holds them: 1 = tone (channel) or noise off.
extern uint8_t channelA_enabled, channelB_enabled, channelC_enabled;
extern uint8_t noiseA_enabled, noiseB_enabled, noiseC_enabled;
// Tone and noise bits of each channel at the last synthesised sample.
extern uint8_t toneA, toneB, toneC, noiseA, noiseB, noiseC;
extern int env_volume; // envelope level, 0-15
// Largest volume register value written to each channel (the lamps clear them).
extern uint8_t avol_max, bvol_max, cvol_max;
extern uint16_t beeper_level; // beeper level: 0 or VolTable[beeper_volume]

// The frame's channel samples and the mixed interleaved stereo (left first):
// sound_buffer at the device rate, sound_bufferD at 44100 Hz for the dump.
extern uint16_t soundA[SOUND_BUFFER_SAMPLES], soundB[SOUND_BUFFER_SAMPLES], soundC[SOUND_BUFFER_SAMPLES],
    beeper_buffer[SOUND_BUFFER_SAMPLES];
extern uint16_t sound_buffer[2 * SOUND_BUFFER_SAMPLES], sound_bufferD[2 * SOUND_BUFFER_SAMPLES];

// Data write to an AY register: stored in Regs and logged. Ignored while the
// tape plays and for a register above 15.
void AYWriteReg(uint8_t reg, uint8_t value);
// Logs a write without storing it (the beeper: PSG_BEEPER with 0x10/0x08 or 0).
void AYWriteRegNV(uint8_t reg, uint8_t value);
// The tape level (0 or 1) under the head, heard through the beeper.
void SoundTapeLevel(int level);
// Replays the last frame's log, synthesises, mixes and writes the frame.
void UpdateSoundBuffer();
void ApplySoundRegister(uint8_t reg, uint8_t value);
void Envelope__Step();
// Mixes count source buffers into one side (0 left, 1 right) of destination
// at rate (44100, 22050 or 11025 Hz): each sample / count, summed. Returns
// the sample pairs written (0 at another rate).
int Mix(uint16_t *destination, int rate, int side, int count, const uint16_t *const *sources);
// Empties the log and turns the three volumes down.
void SilenceAy();
// The chip and the beeper as at start-up, silent (tests).
void SoundReset();
