// The AY-3-8910 and the beeper. The processor side only logs what it writes
// (AY registers, beeper and MIC bits, the tape level) with the T-state of the
// write; at the start of the next frame UpdateSoundBuffer replays the log
// into a 44100 Hz synthesiser, mixes the three channels and the beeper into
// 16-bit stereo and hands the frame to the sound device and the sound dump.
// Not emulated: the chip's I/O ports (registers 14 and 15 only store), the
// analogue output stage, any filtering when the device rate is lower.
// Ways in: AYWriteReg, AYWriteRegNV, SoundTapeLevel, AyRegister and its
// latch (processor side), UpdateSoundBuffer (frame loop), SilenceAy (reset,
// tape signal), TakeAyLampState (lamps), SoundOn and the settings' setters.
// The chip, the beeper and the mixer own their state in sound/ay.cpp.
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

// Settings the configuration and the settings dialog hand the synthesiser.
void SetStereoMode(int mode); // 0 ACB, 1 ABC, 2 mono
int StereoMode();
void SetBeeperVolume(int volume); // 0-15; kept as given, used clamped to 0-15
int BeeperVolume();

// True while the sound device is open and the frames go to it.
bool SoundOn();
void SetSoundOn(bool on);

// The chip as the processor sees it: the registers it reads back and the
// selected register. A snapshot sets them without anything being heard.
uint8_t AyRegister(int reg); // 0-15
void SetAyRegister(int reg, uint8_t value);
int AyRegisterLatch();
void SetAyRegisterLatch(int reg); // kept to 0-15, as the port keeps it
// Writes logged this frame, not yet replayed, and one of them (0 first).
int AyLoggedWrites();
PSGEvent AyLoggedWrite(int index);

// Output of volume levels 0-15.
extern const uint16_t VolTable[16];

// What the lamps read of the chip after a frame, channels A, B, C.
struct AyLampState {
    unsigned period[3];  // tone period, samples; 0 = a constant output
    uint8_t tone[3];     // tone bit at the last synthesised sample
    uint8_t noise[3];    // noise bit at the last synthesised sample
    uint8_t tone_off[3]; // mixer bits as register 7 holds them: 1 = off
    uint8_t noise_off[3];
    uint8_t volume[3];     // volume register (bit 4: on the envelope)
    uint8_t volume_max[3]; // largest volume register written since the last take
};
// The lamps' view of the chip; the maxima start again from 0.
AyLampState TakeAyLampState();

// The last frame's mixed interleaved stereo (left first): at the device
// rate, and at 44100 Hz for the dump.
const uint16_t *SoundDeviceSamples();
const uint16_t *SoundDumpSamples();

// Data write to an AY register: stored and logged. Ignored while the tape
// plays and for a register above 15.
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
// The chip, the beeper and the settings as at start-up, silent (tests).
void SoundReset();
