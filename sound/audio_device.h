// The sound output device: 16-bit little-endian stereo at SoundFrequency(),
// with about 93 ms of buffer, written in blocking mode so that each frame's
// write paces the emulation. What the output device names decides the backend:
//   - an OSS character device (/dev/dsp): the OSS ioctls;
//   - a FIFO or a regular file: the raw samples as they are (a file grows);
//   - anything else: ALSA, the PCM after an "alsa:" prefix or "default"
//     (so a missing /dev/dsp plays through ALSA's default device).
// Ways in: SoundcardInit, SoundcardClose, SoundcardWrite(Frame), SetSOUND_TICKS_PER_FRAME,
// the settings' setters and getters.
#pragma once

// Settings the configuration and the settings dialog hand the device.
constexpr int SOUND_DEVICE_NAME_SIZE = 255; // 254 characters; longer names are cut
void SetSoundDevice(const char *name);      // the output device (Sound_Device)
const char *SoundDevice();
void SetRecordingDevice(const char *name); // the capture device of the real-tape input
const char *RecordingDevice();
void SetSoundFrequency(int rate); // device rate: 11025, 22050 or 44100 Hz
int SoundFrequency();

// Samples a frame at rate (44100, 22050 or 11025 Hz), from `timeout`.
int SoundTicksPerFrame(int rate);
// The three samples-per-frame counts from `timeout`.
void SetSOUND_TICKS_PER_FRAME();
// The counts of a frame at normal speed (882, 441, 220).
void ResetSoundTicksPerFrame();

// The open device's descriptor (OSS, FIFO, file), -1 for ALSA or none.
int SoundcardDescriptor();

// Opens and configures the output device; blocking unless keep_nonblocking
// (the real-tape capture's mode, where a full device loses the frame instead).
// 0, or -1 after the message of the failed step. The caller turns the
// sound on (SetSoundOn).
int SoundcardInit(int keep_nonblocking);
void SoundcardClose();
// Closed, the settings as at start-up, and ALSA's configuration read again
// at the next open (tests).
void AudioDeviceReset();
// Writes bytes of interleaved samples; returns how many the device took (a
// non-blocking device may take fewer), -1 on an error or when none is open.
int SoundcardWrite(const void *data, int bytes);
// A frame's samples to the device, from the synthesis. A write that fails on
// an open device (a FIFO whose reader quit, an unplugged or failing device)
// is reported once with the system error, the device is closed and the
// sound turned off, so the frame loop goes back to pacing itself by the clock.
// True while the device took the frame (or nothing was open to take it).
bool SoundcardWriteFrame(const void *data, int bytes);
// Bytes the open device buffers before a write blocks; 0 when unknown.
int SoundcardBufferBytes();
// The OSS fragment request for a rate: 8 fragments of 2^n bytes, about 93 ms.
int OssFragment(int rate);

// The settings dialog's " Apply " buttons with the text of their fields:
// the output device (reopened at once while sound is on; "SoundcardInit()
// failed. No sound." and sound off when that fails) and the capture device.
void setSNDDev(const char *text);
void setRecDev(const char *text);
