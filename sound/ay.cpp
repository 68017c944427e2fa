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

int sound = 0;
int stereo_mode = 0;
int beeper_volume = 12;
int sound_fil = -1;
uint8_t Regs[16];
int register_latch = 0;
PSGEvent PSGARRAY[PSG_LOG_SIZE];
int PSGcounter = 0;

uint8_t ay_regs[16];
const uint16_t VolTable[16] = {0,    418,  606,   886,   1309,  1937,  2698,  4411,
                               5196, 8353, 11669, 14646, 18484, 23210, 27597, 32767};
int UpdateStep = 318;

unsigned GeneratorA_period = 0, GeneratorB_period = 0, GeneratorC_period = 0;
static unsigned GeneratorA_counter = 0, GeneratorB_counter = 0, GeneratorC_counter = 0;
static unsigned PeriodN = 0; // noise period of all three channels, samples
// The three channels' noise counters step alike from the same start: one counter.
static unsigned noise_counter = 0;
static uint32_t rndA = 1, rndB = 0x0A5A5, rndC = 0x1C3C3; // shift registers, never 0
uint8_t channelA_enabled = 1, channelB_enabled = 1, channelC_enabled = 1;
uint8_t noiseA_enabled = 1, noiseB_enabled = 1, noiseC_enabled = 1;
uint8_t toneA = 0, toneB = 0, toneC = 0, noiseA = 0, noiseB = 0, noiseC = 0;

static unsigned periodE = 0;          // envelope period, samples
static unsigned Envelope_counter = 0; // samples into the current level
int env_volume = 0;
// Shape flags (continue, attack, alternate, hold) and the state: rising, frozen.
static uint8_t cont = 0, att = 0, alt = 0, hold = 0, up = 0, envelope_held = 1;

uint8_t avol_max = 0, bvol_max = 0, cvol_max = 0;
uint16_t beeper_level = 0;

uint16_t soundA[SOUND_BUFFER_SAMPLES], soundB[SOUND_BUFFER_SAMPLES], soundC[SOUND_BUFFER_SAMPLES],
    beeper_buffer[SOUND_BUFFER_SAMPLES];
uint16_t sound_buffer[2 * SOUND_BUFFER_SAMPLES], sound_bufferD[2 * SOUND_BUFFER_SAMPLES];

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

static bool Logging() { return sound == 1 || sound_fil != -1; }

void AYWriteRegNV(uint8_t reg, uint8_t value) {
    if (!Logging() || PSGcounter >= PSG_LOG_SIZE) return;
    PSGARRAY[PSGcounter++] = PSGEvent{tcounter, reg, value, 0};
}

void AYWriteReg(uint8_t reg, uint8_t value) {
    if (TapeIsPlaying()) return; // the chip is not heard while the tape plays
    if (reg > 15) return;
    Regs[reg] = value;
    AYWriteRegNV(reg, value);
}

void SoundTapeLevel(int level) { AYWriteRegNV(PSG_BEEPER, level ? 1 : 0); }

// A tone or noise period from its register value, in samples.
static unsigned Period(unsigned units, unsigned when_zero) {
    unsigned p = units * unsigned(UpdateStep) / 800;
    return p ? p : when_zero;
}

void ApplySoundRegister(uint8_t reg, uint8_t value) {
    if (reg < 14) ay_regs[reg] = value;
    const unsigned step = unsigned(UpdateStep);
    switch (reg) {
    case 0:
    case 1:
        ay_regs[1] &= 0x0F;
        GeneratorA_period = Period((ay_regs[1] << 8) + ay_regs[0], step / 800);
        break;
    case 2:
    case 3:
        ay_regs[3] &= 0x0F;
        GeneratorB_period = Period((ay_regs[3] << 8) + ay_regs[2], step / 800);
        break;
    case 4:
    case 5:
        ay_regs[5] &= 0x0F;
        GeneratorC_period = Period((ay_regs[5] << 8) + ay_regs[4], step / 800);
        break;
    case 6:
        ay_regs[6] &= 0x1F;
        PeriodN = Period(ay_regs[6], step / 800);
        break;
    case 7:
        channelA_enabled = value & 1;
        channelB_enabled = (value >> 1) & 1;
        channelC_enabled = (value >> 2) & 1;
        noiseA_enabled = (value >> 3) & 1;
        noiseB_enabled = (value >> 4) & 1;
        noiseC_enabled = (value >> 5) & 1;
        break;
    case 8:
    case 9:
    case 10: {
        ay_regs[reg] &= 0x1F;
        uint8_t *max = reg == 8 ? &avol_max : reg == 9 ? &bvol_max : &cvol_max;
        if (ay_regs[reg] > *max) *max = ay_regs[reg];
        break;
    }
    case 11:
    case 12: periodE = Period((ay_regs[12] << 8) + ay_regs[11], step / 1600); break;
    case 13: {
        uint8_t shape = value & 0x0F;
        ay_regs[13] = shape;
        if (shape < 8) {
            cont = 0;
            att = shape >= 4;
        } else {
            const EnvelopeShape &s = kShapes[shape - 8];
            cont = s.cont;
            att = s.att;
            alt = s.alt;
            hold = s.hold;
        }
        Envelope_counter = 0;
        env_volume = att ? 0 : 15;
        up = att;
        envelope_held = 0;
        break;
    }
    case PSG_BEEPER: {
        int v = beeper_volume < 0 ? 0 : beeper_volume > 15 ? 15 : beeper_volume;
        beeper_level = value ? VolTable[v] : 0;
        break;
    }
    default: break; // 14 and 15: the I/O ports, no sound
    }
}

void Envelope__Step() {
    if (envelope_held) return;
    unsigned length = alt ? periodE : 2 * periodE;
    if (Envelope_counter < length) {
        Envelope_counter++;
        return;
    }
    Envelope_counter = 0;
    if (up) {
        if (env_volume < 15)
            env_volume++;
        else if (!cont) {
            env_volume = 0;
            envelope_held = 1;
        } else if (hold) {
            if (alt) env_volume = 0;
            envelope_held = 1;
        } else if (alt)
            up = 0;
        else
            env_volume = 0;
    } else {
        if (env_volume > 0)
            env_volume--;
        else if (!cont)
            envelope_held = 1;
        else if (hold) {
            if (alt) env_volume = 15;
            envelope_held = 1;
        } else if (alt)
            up = 1;
        else
            env_volume = 15;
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
// is kept in env_output when a channel listens to the envelope.
static uint16_t env_output[SOUND_BUFFER_SAMPLES];
static void EnvelopeSegment(int a, int b, bool keep) {
    for (int i = a; i < b;) {
        if (envelope_held) {
            if (keep) Fill16(env_output + i, b - i, VolTable[env_volume]);
            return;
        }
        unsigned length = alt ? periodE : 2 * periodE;
        if (Envelope_counter < length) {
            int run = int(std::min<unsigned>(length - Envelope_counter, unsigned(b - i)));
            if (keep) Fill16(env_output + i, run, VolTable[env_volume]);
            Envelope_counter += unsigned(run);
            i += run;
        } else {
            Envelope__Step();
            if (keep) env_output[i] = VolTable[env_volume];
            i++;
        }
    }
}

// Samples [a, b) of a channel at amplitude (or the envelope) where its bit is 1.
static inline void Fill(uint16_t *out, int a, int b, bool on, bool envelope, uint16_t amplitude) {
    if (!on)
        Fill16(out + a, b - a, 0);
    else if (!envelope)
        Fill16(out + a, b - a, amplitude);
    else
        std::copy(env_output + a, env_output + b, out + a);
}

// Clears the samples [a, b) of a channel where its noise bit is 0; every
// channel draws at the same samples, from noise_counter at a. Only the shift
// register of a channel whose noise is heard moves (the numbers are random
// either way).
static void NoiseMask(uint16_t *out, int a, int b, uint32_t &rnd, unsigned noise_counter) {
    uint32_t r = rnd;
    unsigned k = noise_counter;
    unsigned mask = 0u - (r & 1);
    for (int i = a; i < b; i++) {
        if (k >= PeriodN) {
            k = 0;
            NextNoise(r);
            mask = 0u - (r & 1);
        }
        k++;
        out[i] = uint16_t(out[i] & mask);
    }
    rnd = r;
}

// Samples [a, b) of one channel's tone, a half-period at a time (a constant
// stretch at once); true when its noise is to be heard over it.
static bool ChannelSegment(uint16_t *out, int a, int b, unsigned period, unsigned &counter, uint8_t tone_off,
                           uint8_t noise_off, uint8_t volume) {
    const bool envelope = volume & 0x10;
    const uint16_t amplitude = VolTable[volume & 0x0F];
    const unsigned n = unsigned(b - a), half = period / 2;
    // Period 1 never raises the tone bit; period 0 is forced on, noise or not.
    if ((!envelope && amplitude == 0) || (period == 1 && !tone_off)) {
        Fill(out, a, b, false, envelope, amplitude);
        counter = Advance(counter, period, n);
        return false;
    }
    if (period == 0 || tone_off) {
        Fill(out, a, b, true, envelope, amplitude);
        counter = Advance(counter, period, n);
    } else {
        for (int i = a; i < b;) {
            if (counter >= period) counter = 0;
            bool bit = counter < half;
            int run = int(std::min<unsigned>((bit ? half : period) - counter, unsigned(b - i)));
            Fill(out, i, i + run, bit, envelope, amplitude);
            counter += unsigned(run);
            i += run;
        }
    }
    return !noise_off && period != 0;
}

// Samples [a, b) of the whole chip and the beeper, the registers unchanged.
static void Synthesise(int a, int b) {
    if (a >= b) return;
    EnvelopeSegment(a, b, ((ay_regs[8] | ay_regs[9] | ay_regs[10]) & 0x10) != 0);
    if (ChannelSegment(soundA, a, b, GeneratorA_period, GeneratorA_counter, channelA_enabled, noiseA_enabled,
                       ay_regs[8]))
        NoiseMask(soundA, a, b, rndA, noise_counter);
    if (ChannelSegment(soundB, a, b, GeneratorB_period, GeneratorB_counter, channelB_enabled, noiseB_enabled,
                       ay_regs[9]))
        NoiseMask(soundB, a, b, rndB, noise_counter);
    if (ChannelSegment(soundC, a, b, GeneratorC_period, GeneratorC_counter, channelC_enabled, noiseC_enabled,
                       ay_regs[10]))
        NoiseMask(soundC, a, b, rndC, noise_counter);
    noise_counter = Advance(noise_counter, PeriodN, unsigned(b - a));
    Fill16(beeper_buffer + a, b - a, beeper_level);
}

// The tone bit of the last sample made, from a counter past it.
static inline uint8_t LastTone(unsigned period, unsigned counter) {
    return period != 0 && counter >= 1 && counter - 1 < period / 2;
}

// Samples of a frame at rate, no more than the 44100 Hz frame covers.
static int FrameLength(int rate, int length44) {
    switch (rate) {
    case 44100: return length44;
    case 22050:
        return SOUND_TICKS_PER_FRAME_2 < (length44 + 1) / 2 ? SOUND_TICKS_PER_FRAME_2 : (length44 + 1) / 2;
    case 11025:
        return SOUND_TICKS_PER_FRAME_4 < (length44 + 3) / 4 ? SOUND_TICKS_PER_FRAME_4 : (length44 + 3) / 4;
    default: return 0;
    }
}

static int FrameLength44() {
    int n = SOUND_TICKS_PER_FRAME;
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
    const uint16_t *left[4], *right[4];
    int count = 3;
    switch (stereo_mode) {
    case 1: // ABC: B in the middle
        left[0] = soundA, left[1] = soundB, right[0] = soundC, right[1] = soundB;
        break;
    case 2: // mono
        left[0] = right[0] = soundA, left[1] = right[1] = soundB, left[2] = right[2] = soundC;
        count = 4;
        break;
    default: // ACB: C in the middle
        left[0] = soundA, left[1] = soundC, right[0] = soundB, right[1] = soundC;
        break;
    }
    left[count - 1] = right[count - 1] = beeper_buffer;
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
        PSGcounter = 0;
        tcounter = 0;
        return;
    }
    const int n = FrameLength44();
    if (PSGcounter > 0) {
        const uint64_t total = tcounter > 0 ? uint64_t(tcounter) : 1;
        const uint64_t last = n > 0 ? uint64_t(n - 1) : 0;
        for (int e = 0; e < PSGcounter; e++) {
            uint64_t t = PSGARRAY[e].tstate > 0 ? uint64_t(PSGARRAY[e].tstate) : 0;
            uint64_t s = last * t / total;
            PSGARRAY[e].sample = int(s < last ? s : last);
        }
    }
    // Between two writes the registers hold still: synthesise up to the
    // next write's sample, apply every write that lands there, go on.
    int done = 0;
    for (int next = 0; next < PSGcounter; next++) {
        Synthesise(done, PSGARRAY[next].sample);
        if (PSGARRAY[next].sample > done) done = PSGARRAY[next].sample;
        ApplySoundRegister(PSGARRAY[next].reg, PSGARRAY[next].value);
    }
    Synthesise(done, n);
    toneA = LastTone(GeneratorA_period, GeneratorA_counter);
    toneB = LastTone(GeneratorB_period, GeneratorB_counter);
    toneC = LastTone(GeneratorC_period, GeneratorC_counter);
    noiseA = rndA & 1;
    noiseB = rndB & 1;
    noiseC = rndC & 1;

    if (sound_fil != -1) DumpAudioFrame(sound_bufferD, MixFrame(sound_bufferD, 44100));
    int pairs = sound == 1 ? MixFrame(sound_buffer, Sound_Freq) : 0;
    PSGcounter = 0;
    tcounter = 0;
    if (pairs > 0) SoundcardWriteFrame(sound_buffer, pairs * 4);
}

void SilenceAy() {
    PSGcounter = 0;
    ay_regs[8] = ay_regs[9] = ay_regs[10] = 0;
}

// The chip, the beeper and the frame's log as at start-up: silent, every
// register 0, no device and no dump counted open (tests).
void SoundReset() {
    sound = 0;
    sound_fil = -1;
    memset(Regs, 0, sizeof Regs);
    memset(ay_regs, 0, sizeof ay_regs);
    register_latch = 0;
    PSGcounter = 0;
    UpdateStep = 318;
    GeneratorA_period = GeneratorB_period = GeneratorC_period = 0;
    GeneratorA_counter = GeneratorB_counter = GeneratorC_counter = 0;
    PeriodN = noise_counter = 0;
    rndA = 1, rndB = 0x0A5A5, rndC = 0x1C3C3;
    channelA_enabled = channelB_enabled = channelC_enabled = 1;
    noiseA_enabled = noiseB_enabled = noiseC_enabled = 1;
    toneA = toneB = toneC = noiseA = noiseB = noiseC = 0;
    periodE = Envelope_counter = 0;
    env_volume = 0;
    cont = att = alt = hold = up = 0;
    envelope_held = 1;
    avol_max = bvol_max = cvol_max = 0;
    beeper_level = 0;
}
