// The AY-3-8910 and the beeper, made a frame late from the log of writes:
// each write lands on the sample its T-state falls on, and between writes
// the three tone generators, the noise and the envelope run at 44100 Hz as
// if stepped once a sample. They are made a stretch at a time instead
// (a half-period of a tone, a level of the envelope), sample by sample only
// where noise is heard. Periods are counted in samples, not in chip clocks,
// so a tone keeps its pitch whatever the processor clock; a period below
// one sample is a constant output. Noise is the chip's 17-bit shift
// register, one per channel. Mixing: integer division per source, no
// filtering at the lower device rates.
#include "sound/sound.h"

#include <algorithm>
#include <cstring>

#include "core/frame.h"
#include "sound/audio_device.h"
#include "sound/dump.h"
#include "tape/tape.h"

namespace {

// The chip: what the processor wrote (registers, latch, the frame's log of
// writes) and what the replay has made of it so far.
struct AyChip {
    uint8_t regs[16] = {};      // the registers as the processor reads them back
    int latch = 0;              // selected register, 0-15
    PSGEvent log[PSG_LOG_SIZE]; // this frame's writes, in order
    int log_count = 0;          // entries in log

    uint8_t ay_regs[16] = {}; // the synthesiser's copy of the registers
    int update_step = 318;    // period scale: register units x update_step / 800 = samples
    // Tone periods in samples (0 = a constant output) and the samples into each.
    unsigned period[3] = {0, 0, 0};
    unsigned counter[3] = {0, 0, 0};
    unsigned noise_period = 0; // noise period of all three channels, samples
    // The three channels' noise counters step alike from the same start: one counter.
    unsigned noise_counter = 0;
    uint32_t rnd[3] = {1, 0x0A5A5, 0x1C3C3}; // the channels' noise shift registers, never 0
    // Mixer bits as register 7 holds them: 1 = tone (channel) or noise off.
    uint8_t tone_off[3] = {1, 1, 1};
    uint8_t noise_off[3] = {1, 1, 1};
    // Tone and noise bits of each channel at the last synthesised sample.
    uint8_t tone[3] = {0, 0, 0};
    uint8_t noise[3] = {0, 0, 0};

    unsigned envelope_period = 0;  // samples
    unsigned envelope_counter = 0; // samples into the current level
    int env_volume = 0;            // envelope level, 0-15
    // Shape flags (continue, attack, alternate, hold) and the state: rising, frozen.
    uint8_t cont = 0, att = 0, alt = 0, hold = 0, up = 0, envelope_held = 1;

    // Largest volume register value written to each channel (the lamps take them).
    uint8_t volume_max[3] = {0, 0, 0};
};

// The beeper, the mixer and where the frames go.
struct SoundOutput {
    int sound = 0;             // 1 while the sound device is open
    int stereo_mode = 0;       // 0 ACB, 1 ABC, 2 mono
    int beeper_volume = 12;    // 0-15
    uint16_t beeper_level = 0; // beeper output: 0 or VolTable[beeper_volume]
};

// A frame's samples: each channel's and the beeper's at 44100 Hz, the
// envelope's output, and the mixed interleaved stereo (left first) at the
// device rate and at 44100 Hz for the dump. Written before they are read
// in every frame, so a reset leaves them.
struct SoundBuffers {
    uint16_t channel[3][SOUND_BUFFER_SAMPLES];
    uint16_t beeper[SOUND_BUFFER_SAMPLES];
    uint16_t envelope[SOUND_BUFFER_SAMPLES];
    uint16_t device[2 * SOUND_BUFFER_SAMPLES];
    uint16_t dump[2 * SOUND_BUFFER_SAMPLES];
};

AyChip ay;
SoundOutput out;
SoundBuffers buffers;

} // namespace

const uint16_t VolTable[16] = {0,    418,  606,   886,   1309,  1937,  2698,  4411,
                               5196, 8353, 11669, 14646, 18484, 23210, 27597, 32767};

// Envelope shapes 8-15 (0-7 set only continue and attack).
struct EnvelopeShape {
    uint8_t cont, att, alt, hold;
};
static const EnvelopeShape kShapes[8] = {
    {1, 0, 0, 0}, //  8 \\\\  falling saw
    {1, 0, 0, 1}, //  9 \___  fall, stay at 0
    {1, 0, 1, 0}, // 10 \/\/  triangle, down first
    {1, 0, 1, 1}, // 11 \```  fall, stay at 15
    {1, 1, 0, 0}, // 12 ////  rising saw
    {1, 1, 0, 1}, // 13 /```  rise, stay at 15
    {1, 1, 1, 0}, // 14 /\/\  triangle, up first
    {1, 1, 1, 1}, // 15 /___  rise, stay at 0
};

// Settings and the processor's view.
void SetStereoMode(int mode) { out.stereo_mode = mode; }
int StereoMode() { return out.stereo_mode; }
void SetBeeperVolume(int volume) { out.beeper_volume = volume; }
int BeeperVolume() { return out.beeper_volume; }
bool SoundOn() { return out.sound == 1; }
void SetSoundOn(bool on) { out.sound = on ? 1 : 0; }

uint8_t AyRegister(int reg) { return ay.regs[reg & 0x0F]; }
void SetAyRegister(int reg, uint8_t value) { ay.regs[reg & 0x0F] = value; }
int AyRegisterLatch() { return ay.latch; }
void SetAyRegisterLatch(int reg) { ay.latch = reg & 0x0F; }
int AyLoggedWrites() { return ay.log_count; }
PSGEvent AyLoggedWrite(int index) { return index >= 0 && index < ay.log_count ? ay.log[index] : PSGEvent{}; }

AyLampState TakeAyLampState() {
    AyLampState s;
    for (int i = 0; i < 3; i++) {
        s.period[i] = ay.period[i];
        s.tone[i] = ay.tone[i];
        s.noise[i] = ay.noise[i];
        s.tone_off[i] = ay.tone_off[i];
        s.noise_off[i] = ay.noise_off[i];
        s.volume[i] = ay.ay_regs[8 + i];
        s.volume_max[i] = ay.volume_max[i];
        ay.volume_max[i] = 0;
    }
    return s;
}

const uint16_t *SoundDeviceSamples() { return buffers.device; }
const uint16_t *SoundDumpSamples() { return buffers.dump; }

static bool Logging() { return out.sound == 1 || DumpAudioRunning(); }

void AYWriteRegNV(uint8_t reg, uint8_t value) {
    if (!Logging() || ay.log_count >= PSG_LOG_SIZE) return;
    ay.log[ay.log_count++] = PSGEvent{tcounter, reg, value, 0};
}

void AYWriteReg(uint8_t reg, uint8_t value) {
    if (TapeIsPlaying()) return; // the chip is not heard while the tape plays
    if (reg > 15) return;
    ay.regs[reg] = value;
    AYWriteRegNV(reg, value);
}

void SoundTapeLevel(int level) { AYWriteRegNV(PSG_BEEPER, level ? 1 : 0); }

// A tone or noise period from its register value, in samples.
static unsigned Period(unsigned units, unsigned when_zero) {
    unsigned p = units * unsigned(ay.update_step) / 800;
    return p ? p : when_zero;
}

void ApplySoundRegister(uint8_t reg, uint8_t value) {
    uint8_t *r = ay.ay_regs;
    if (reg < 14) r[reg] = value;
    const unsigned step = unsigned(ay.update_step);
    switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        const int channel = reg / 2;
        r[2 * channel + 1] &= 0x0F;
        ay.period[channel] = Period((r[2 * channel + 1] << 8) + r[2 * channel], step / 800);
        break;
    }
    case 6:
        r[6] &= 0x1F;
        ay.noise_period = Period(r[6], step / 800);
        break;
    case 7:
        for (int channel = 0; channel < 3; channel++) {
            ay.tone_off[channel] = (value >> channel) & 1;
            ay.noise_off[channel] = (value >> (channel + 3)) & 1;
        }
        break;
    case 8:
    case 9:
    case 10: {
        r[reg] &= 0x1F;
        uint8_t &max = ay.volume_max[reg - 8];
        if (r[reg] > max) max = r[reg];
        break;
    }
    case 11:
    case 12: ay.envelope_period = Period((r[12] << 8) + r[11], step / 1600); break;
    case 13: {
        uint8_t shape = value & 0x0F;
        r[13] = shape;
        if (shape < 8) {
            ay.cont = 0;
            ay.att = shape >= 4;
        } else {
            const EnvelopeShape &s = kShapes[shape - 8];
            ay.cont = s.cont;
            ay.att = s.att;
            ay.alt = s.alt;
            ay.hold = s.hold;
        }
        ay.envelope_counter = 0;
        ay.env_volume = ay.att ? 0 : 15;
        ay.up = ay.att;
        ay.envelope_held = 0;
        break;
    }
    case PSG_BEEPER: {
        const int v = out.beeper_volume < 0 ? 0 : out.beeper_volume > 15 ? 15 : out.beeper_volume;
        out.beeper_level = value ? VolTable[v] : 0;
        break;
    }
    default: break; // 14 and 15: the I/O ports, no sound
    }
}

void Envelope__Step() {
    AyChip &c = ay;
    if (c.envelope_held) return;
    unsigned length = c.alt ? c.envelope_period : 2 * c.envelope_period;
    if (c.envelope_counter < length) {
        c.envelope_counter++;
        return;
    }
    c.envelope_counter = 0;
    if (c.up) {
        if (c.env_volume < 15)
            c.env_volume++;
        else if (!c.cont) {
            c.env_volume = 0;
            c.envelope_held = 1;
        } else if (c.hold) {
            if (c.alt) c.env_volume = 0;
            c.envelope_held = 1;
        } else if (c.alt)
            c.up = 0;
        else
            c.env_volume = 0;
    } else {
        if (c.env_volume > 0)
            c.env_volume--;
        else if (!c.cont)
            c.envelope_held = 1;
        else if (c.hold) {
            if (c.alt) c.env_volume = 15;
            c.envelope_held = 1;
        } else if (c.alt)
            c.up = 1;
        else
            c.env_volume = 15;
    }
}

// Eight samples at a time: what the compiler does not vectorise by itself.
typedef uint16_t Samples8 __attribute__((vector_size(16)));

static inline Samples8 Load8(const uint16_t *p) {
    Samples8 v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline void Fill16(uint16_t *p, int n, uint16_t value) {
    const Samples8 v = {value, value, value, value, value, value, value, value};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        memcpy(p + i, &v, sizeof v);
    for (; i < n; i++)
        p[i] = value;
}

// The chip's noise source: a 17-bit shift register fed back from bits 0 and 3.
static inline void NextNoise(uint32_t &r) { r = (r >> 1) | (((r ^ (r >> 3)) & 1) << 16); }

// The counter of a tone or of the noise n samples on. Each sample restarts a
// counter that reached its period, then counts one.
static inline unsigned Advance(unsigned counter, unsigned period, unsigned n) {
    if (n == 0) return counter;
    if (period == 0) return 1;
    if (counter >= period) counter = 0;
    return (counter + n - 1) % period + 1;
}

// The envelope over samples [a, b), a step per sample as Envelope__Step
// takes it, but a whole level at a time; its output (VolTable of the level)
// is kept in the envelope buffer when a channel listens to the envelope.
static void EnvelopeSegment(int a, int b, bool keep) {
    uint16_t *const env_output = buffers.envelope;
    for (int i = a; i < b;) {
        if (ay.envelope_held) {
            if (keep) Fill16(env_output + i, b - i, VolTable[ay.env_volume]);
            return;
        }
        unsigned length = ay.alt ? ay.envelope_period : 2 * ay.envelope_period;
        if (ay.envelope_counter < length) {
            int run = int(std::min<unsigned>(length - ay.envelope_counter, unsigned(b - i)));
            if (keep) Fill16(env_output + i, run, VolTable[ay.env_volume]);
            ay.envelope_counter += unsigned(run);
            i += run;
        } else {
            Envelope__Step();
            if (keep) env_output[i] = VolTable[ay.env_volume];
            i++;
        }
    }
}

// Samples [a, b) of a channel at amplitude (or the envelope) where its bit is 1.
static inline void Fill(uint16_t *samples, int a, int b, bool on, bool envelope, uint16_t amplitude) {
    if (!on)
        Fill16(samples + a, b - a, 0);
    else if (!envelope)
        Fill16(samples + a, b - a, amplitude);
    else
        std::copy(buffers.envelope + a, buffers.envelope + b, samples + a);
}

// Clears the samples [a, b) of a channel where its noise bit is 0; every
// channel draws at the same samples, from noise_counter at a. Only the shift
// register of a channel whose noise is heard moves (the numbers are random
// either way).
static void NoiseMask(uint16_t *samples, int a, int b, uint32_t &rnd, unsigned noise_counter) {
    uint32_t r = rnd;
    unsigned k = noise_counter;
    const unsigned period = ay.noise_period;
    unsigned mask = 0u - (r & 1);
    for (int i = a; i < b; i++) {
        if (k >= period) {
            k = 0;
            NextNoise(r);
            mask = 0u - (r & 1);
        }
        k++;
        samples[i] = uint16_t(samples[i] & mask);
    }
    rnd = r;
}

// Samples [a, b) of one channel's tone, a half-period at a time (a constant
// stretch at once); true when its noise is to be heard over it.
static bool ChannelSegment(uint16_t *samples, int a, int b, unsigned period, unsigned &counter,
                           uint8_t tone_off, uint8_t noise_off, uint8_t volume) {
    const bool envelope = volume & 0x10;
    const uint16_t amplitude = VolTable[volume & 0x0F];
    const unsigned n = unsigned(b - a), half = period / 2;
    // Period 1 never raises the tone bit; period 0 is forced on, noise or not.
    if ((!envelope && amplitude == 0) || (period == 1 && !tone_off)) {
        Fill(samples, a, b, false, envelope, amplitude);
        counter = Advance(counter, period, n);
        return false;
    }
    if (period == 0 || tone_off) {
        Fill(samples, a, b, true, envelope, amplitude);
        counter = Advance(counter, period, n);
    } else {
        unsigned c = counter;
        for (int i = a; i < b;) {
            if (c >= period) c = 0;
            bool bit = c < half;
            int run = int(std::min<unsigned>((bit ? half : period) - c, unsigned(b - i)));
            Fill(samples, i, i + run, bit, envelope, amplitude);
            c += unsigned(run);
            i += run;
        }
        counter = c;
    }
    return !noise_off && period != 0;
}

// Samples [a, b) of the whole chip and the beeper, the registers unchanged.
static void Synthesise(int a, int b) {
    if (a >= b) return;
    const uint8_t *r = ay.ay_regs;
    EnvelopeSegment(a, b, ((r[8] | r[9] | r[10]) & 0x10) != 0);
    for (int ch = 0; ch < 3; ch++)
        if (ChannelSegment(buffers.channel[ch], a, b, ay.period[ch], ay.counter[ch], ay.tone_off[ch],
                           ay.noise_off[ch], r[8 + ch]))
            NoiseMask(buffers.channel[ch], a, b, ay.rnd[ch], ay.noise_counter);
    ay.noise_counter = Advance(ay.noise_counter, ay.noise_period, unsigned(b - a));
    Fill16(buffers.beeper + a, b - a, out.beeper_level);
}

// The tone bit of the last sample made, from a counter past it.
static inline uint8_t LastTone(unsigned period, unsigned counter) {
    return period != 0 && counter >= 1 && counter - 1 < period / 2;
}

// Samples of a frame at rate, no more than the 44100 Hz frame covers.
static int FrameLength(int rate, int length44) {
    switch (rate) {
    case 44100: return length44;
    case 22050: return std::min(SoundTicksPerFrame(22050), (length44 + 1) / 2);
    case 11025: return std::min(SoundTicksPerFrame(11025), (length44 + 3) / 4);
    default: return 0;
    }
}

static int FrameLength44() {
    int n = SoundTicksPerFrame(44100);
    return n < 0 ? 0 : n > SOUND_BUFFER_SAMPLES ? SOUND_BUFFER_SAMPLES : n;
}
// Eight sums into their side of eight interleaved pairs.
template <int Side> static inline void StoreSide8(uint16_t *pairs, Samples8 v) {
    for (int k = 0; k < 8; k++)
        pairs[2 * k + Side] = v[k];
}

// Mix with the source count, the stride and the side known, so that it
// divides by a constant; eight sums at a time where the sources are
// contiguous (44100 Hz).
template <int Count, int Stride, int Side>
static void MixN(uint16_t *__restrict pairs, int n, const uint16_t *const *sources) {
    const uint16_t *s0 = sources[0], *s1 = sources[1], *s2 = sources[2], *s3 = sources[Count - 1];
    int j = 0;
    if (Stride == 1) {
        const Samples8 d = {Count, Count, Count, Count, Count, Count, Count, Count};
        for (; j + 8 <= n; j += 8) {
            Samples8 sum = Load8(s0 + j) / d + Load8(s1 + j) / d + Load8(s2 + j) / d;
            if (Count == 4) sum += Load8(s3 + j) / d;
            StoreSide8<Side>(pairs + 2 * j, sum);
        }
    }
    for (; j < n; j++) {
        unsigned sum = unsigned(s0[j * Stride]) / Count + unsigned(s1[j * Stride]) / Count +
                       unsigned(s2[j * Stride]) / Count;
        if (Count == 4) sum += unsigned(s3[j * Stride]) / Count;
        pairs[2 * j + Side] = uint16_t(sum);
    }
}

template <int Count, int Side>
static void MixCount(uint16_t *pairs, int stride, int n, const uint16_t *const *sources) {
    switch (stride) {
    case 1: MixN<Count, 1, Side>(pairs, n, sources); break;
    case 2: MixN<Count, 2, Side>(pairs, n, sources); break;
    default: MixN<Count, 4, Side>(pairs, n, sources); break;
    }
}

int Mix(uint16_t *destination, int rate, int side, int count, const uint16_t *const *sources) {
    const int n = FrameLength(rate, FrameLength44());
    if (n == 0 || count <= 0) return 0;
    const int stride = 44100 / rate;
    if (count == 3 && side == 0)
        MixCount<3, 0>(destination, stride, n, sources);
    else if (count == 3)
        MixCount<3, 1>(destination, stride, n, sources);
    else if (count == 4 && side == 0)
        MixCount<4, 0>(destination, stride, n, sources);
    else if (count == 4)
        MixCount<4, 1>(destination, stride, n, sources);
    else {
        uint16_t *out = destination + side;
        for (int j = 0; j < n; j++) {
            unsigned sum = 0;
            for (int s = 0; s < count; s++)
                sum += unsigned(sources[s][j * stride]) / unsigned(count);
            out[2 * j] = uint16_t(sum);
        }
    }
    return n;
}

// Mix of both sides at 44100 Hz in one pass: eight pairs at a time, the two
// sides' sums interleaved as the buffer holds them.
template <int Count>
static void MixStereo44(uint16_t *pairs, int n, const uint16_t *const *left, const uint16_t *const *right) {
    const Samples8 d = {Count, Count, Count, Count, Count, Count, Count, Count};
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        Samples8 l = Load8(left[0] + j) / d + Load8(left[1] + j) / d + Load8(left[2] + j) / d;
        Samples8 r = Load8(right[0] + j) / d + Load8(right[1] + j) / d + Load8(right[2] + j) / d;
        if (Count == 4) {
            l += Load8(left[3] + j) / d;
            r += Load8(right[3] + j) / d;
        }
        Samples8 lo = __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11);
        Samples8 hi = __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15);
        memcpy(pairs + 2 * j, &lo, sizeof lo);
        memcpy(pairs + 2 * j + 8, &hi, sizeof hi);
    }
    for (; j < n; j++)
        for (int side = 0; side < 2; side++) {
            const uint16_t *const *src = side ? right : left;
            unsigned sum = 0;
            for (int s = 0; s < Count; s++)
                sum += unsigned(src[s][j]) / Count;
            pairs[2 * j + side] = uint16_t(sum);
        }
}

// Both sides of a frame in the current stereo mode.
static int MixFrame(uint16_t *destination, int rate) {
    const uint16_t *a = buffers.channel[0], *b = buffers.channel[1], *c = buffers.channel[2];
    const uint16_t *left[4], *right[4];
    int count = 3;
    switch (out.stereo_mode) {
    case 1: // ABC: B in the middle
        left[0] = a, left[1] = b, right[0] = c, right[1] = b;
        break;
    case 2: // mono
        left[0] = right[0] = a, left[1] = right[1] = b, left[2] = right[2] = c;
        count = 4;
        break;
    default: // ACB: C in the middle
        left[0] = a, left[1] = c, right[0] = b, right[1] = c;
        break;
    }
    left[count - 1] = right[count - 1] = buffers.beeper;
    if (rate == 44100) {
        const int n = FrameLength44();
        if (count == 4)
            MixStereo44<4>(destination, n, left, right);
        else
            MixStereo44<3>(destination, n, left, right);
        return n;
    }
    Mix(destination, rate, 0, count, left);
    return Mix(destination, rate, 1, count, right);
}

void UpdateSoundBuffer() {
    if (!Logging()) {
        // Nothing to hear, but the stamps restart so tcounter never overflows.
        ay.log_count = 0;
        tcounter = 0;
        return;
    }
    const int n = FrameLength44();
    PSGEvent *const log = ay.log;
    const int count = ay.log_count;
    if (count > 0) {
        const uint64_t total = tcounter > 0 ? uint64_t(tcounter) : 1;
        const uint64_t last = n > 0 ? uint64_t(n - 1) : 0;
        for (int e = 0; e < count; e++) {
            uint64_t t = log[e].tstate > 0 ? uint64_t(log[e].tstate) : 0;
            uint64_t s = last * t / total;
            log[e].sample = int(s < last ? s : last);
        }
    }
    // Between two writes the registers hold still: synthesise up to the
    // next write's sample, apply every write that lands there, go on.
    int done = 0;
    for (int next = 0; next < count; next++) {
        Synthesise(done, log[next].sample);
        if (log[next].sample > done) done = log[next].sample;
        ApplySoundRegister(log[next].reg, log[next].value);
    }
    Synthesise(done, n);
    for (int ch = 0; ch < 3; ch++) {
        ay.tone[ch] = LastTone(ay.period[ch], ay.counter[ch]);
        ay.noise[ch] = ay.rnd[ch] & 1;
    }

    if (DumpAudioRunning()) DumpAudioFrame(buffers.dump, MixFrame(buffers.dump, 44100));
    int pairs = out.sound == 1 ? MixFrame(buffers.device, SoundFrequency()) : 0;
    ay.log_count = 0;
    tcounter = 0;
    if (pairs > 0) SoundcardWriteFrame(buffers.device, pairs * 4);
}

void SilenceAy() {
    ay.log_count = 0;
    ay.ay_regs[8] = ay.ay_regs[9] = ay.ay_regs[10] = 0;
}

// The chip, the beeper and the frame's log as at start-up: silent, every
// register 0, the settings at their defaults, no device counted open (tests).
void SoundReset() {
    ay = AyChip{};
    out = SoundOutput{};
}
