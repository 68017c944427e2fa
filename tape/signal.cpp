// Tape signal synthesis: blocks of the store become one-bit samples at
// 44100 a second. Each kind turns T-states into samples by its own rule
// (the ROM block by fixed counts, the turbo block by integer division, the
// pure tone, pulses and pure data in floating point); the roundings and
// the corrections are part of the signal and are kept exactly.
// tapeFill_tape prepares a run, one block or a whole group or loop, into
// `tape`, and notes what the load trap may still take of it: a standard
// ROM block until its closing pause, or a stretch that is only silence.
// The level carries on from run to run as on a real tape: it is low at the
// start of the tape and after a pause, and a pause first holds the level
// that ends the last pulse for a millisecond, so that pulse has its edge.
// Nothing is allocated: writes go into the caller's buffer and stop at its
// end (TAPE_SAMPLES samples), which also ends the run.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/speed.h"
#include "core/ui.h"
#include "sound/sound.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

bool full = false; // a write reached the end of the buffer

// What was written last, which decides how a pause begins.
enum class Last : uint8_t {
    Silence,   // a pause, or the start of the tape: a pause stays low
    Pulses,    // a pulse ended with an edge to tape_level: a pause holds tape_level first
    Recording, // a direct recording ended at level tape_level: a pause holds the other level first
};

// The synthesis' memory between blocks and what the playing run offers the
// load trap. Positions are samples of `tape`.
struct RunState {
    Last last = Last::Silence;
    uint32_t pause_start = 0, pause_end = 0; // the last pause written
    TapeBlock *takeable = nullptr;           // the run's standard block, none when it is not the trap's
    uint32_t take_until = 0;                 // where that block's closing pause begins
    uint32_t quiet_from = 0;                 // from here on the run is only silence
};
RunState run;

// The ROM block's pulses in samples (T-states x 0.0126, rounded up).
constexpr uint32_t kRomPilot = 28;          // 2168 T-states
constexpr uint32_t kRomPilotPulses = 16128; // 8064 x 2
constexpr uint32_t kRomSync1 = 9;           // 667
constexpr uint32_t kRomSync2 = 10;          // 735
constexpr uint32_t kRomOne = 22;            // 1710
constexpr uint32_t kRomZero = 11;           // 855
constexpr uint32_t kGroupEndPulse = 51;     // 4000
constexpr uint32_t kEdgeHold = 45;          // 1 ms (44.1 samples) that ends the last pulse before a pause

// n samples of `level` at *pos.
void Put(unsigned char *buf, uint32_t *pos, uint32_t n, int level) {
    uint32_t p = *pos;
    if (p >= TAPE_SAMPLES) {
        full = true;
        return;
    }
    if (n > TAPE_SAMPLES - p) {
        n = TAPE_SAMPLES - p;
        full = true;
    }
    const uint32_t end = p + n;
    if (p & 7) {
        const uint32_t off = p & 7;
        const uint32_t k = end - p < 8 - off ? end - p : 8 - off;
        const uint8_t mask = uint8_t((0xFF >> off) & ~(0xFF >> (off + k)));
        if (level)
            buf[p >> 3] |= mask;
        else
            buf[p >> 3] &= uint8_t(~mask);
        p += k;
    }
    const uint32_t whole = (end - p) >> 3;
    if (whole) {
        memset(buf + (p >> 3), level ? 0xFF : 0x00, whole);
        p += whole * 8;
    }
    if (p < end) {
        const uint8_t mask = uint8_t(~(0xFF >> (end - p)));
        if (level)
            buf[p >> 3] |= mask;
        else
            buf[p >> 3] &= uint8_t(~mask);
    }
    *pos = end;
}

// A pulse: n samples of the current level, then the level turns.
inline void Pulse(unsigned char *buf, uint32_t *pos, uint32_t n) {
    Put(buf, pos, n, tape_deck.level);
    tape_deck.level ^= 1;
}

// The count of a loop that writes while it is below x: 0 for x <= 0.
uint32_t Ceil(double x) { return x <= 0 ? 0 : uint32_t(std::ceil(x)); }

// n samples of pause: the first millisecond at the level that gives the
// last pulse its closing edge, the rest low; the level is low afterwards.
void PauseSamples(unsigned char *buf, uint32_t *pos, uint32_t n) {
    if (n == 0) return;
    run.pause_start = *pos;
    const int hold = run.last == Last::Pulses ? tape_deck.level : run.last == Last::Recording ? tape_deck.level ^ 1 : 0;
    const uint32_t first = n < kEdgeHold ? n : kEdgeHold;
    Put(buf, pos, first, hold);
    Put(buf, pos, n - first, 0);
    run.pause_end = *pos;
    tape_deck.level = 0;
    run.last = Last::Silence;
}

// A pause of ms, ceil(ms x 44.1) samples.
void Pause(unsigned char *buf, uint32_t *pos, uint16_t ms) {
    PauseSamples(buf, pos, (uint32_t(ms) * TAPE_RATE + 999) / 1000);
}

// Samples of a pulse of T T-states: the turbo block's integer rule.
uint32_t TurboSamples(uint16_t t) { return t ? uint32_t(TAPE_RATE / (TAPE_CLOCK / t)) : 0; }
// The floating-point rule of the pure tone, the pulses and the pure data.
double Exact(uint16_t t) { return double(TAPE_RATE) / (double(TAPE_CLOCK) / double(t)); }

// Data bytes of a turbo or pure-data block: the first n - 1 bytes whole,
// then `used` bits of the last; each bit two pulses.
void DataBits(unsigned char *buf, uint32_t *pos, const uint8_t *data, uint32_t n, uint8_t used, uint32_t one,
              uint32_t zero) {
    if (n == 0) return;
    if (one == 0 && zero == 0) return; // every bit turns the level twice and writes nothing
    if (used > 8) used = 8;
    // A bit is two pulses, so the level is the same at every bit's start.
    const int level = tape_deck.level;
    for (uint32_t i = 0; i < n && !full; i++) {
        const int bits = i + 1 < n ? 8 : used;
        for (int k = 0; k < bits; k++) {
            const uint32_t len = data[i] & (0x80 >> k) ? one : zero;
            Put(buf, pos, len, level);
            Put(buf, pos, len, level ^ 1);
        }
    }
}

// Each source byte doubled into 16 samples, for 158 T-states a sample.
struct DoubledBits {
    uint16_t v[256];
    DoubledBits() {
        for (int i = 0; i < 256; i++) {
            uint16_t d = 0;
            for (int k = 0; k < 8; k++)
                if (i & (0x80 >> k)) d |= uint16_t(3u << (14 - 2 * k));
            v[i] = d;
        }
    }
};
const DoubledBits kDoubled;

// The top w bits (w <= 16) of v as the next w samples.
void PutWord(unsigned char *buf, uint32_t *pos, uint32_t v, int w) {
    uint32_t p = *pos;
    if (p >= TAPE_SAMPLES - 24) { // near the end: sample by sample
        for (int k = w - 1; k >= 0; k--) {
            if (p >= TAPE_SAMPLES) {
                full = true;
                break;
            }
            b2bset(buf, p++, (v >> k) & 1);
        }
        *pos = p;
        return;
    }
    uint8_t *d = buf + (p >> 3);
    const int shift = 24 - int(p & 7) - w;
    const uint32_t mask = ((1u << w) - 1) << shift;
    uint32_t window = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
    window = (window & ~mask) | (v << shift);
    d[0] = uint8_t(window >> 16);
    d[1] = uint8_t(window >> 8);
    d[2] = uint8_t(window);
    *pos = p + uint32_t(w);
}

// A direct recording's bits as samples, once or twice each.
void RecordedBits(unsigned char *buf, uint32_t *pos, const uint8_t *data, uint32_t n, uint8_t used,
                  bool twice) {
    if (n == 0) return;
    if (used > 8) used = 8;
    for (uint32_t i = 0; i < n && !full; i++) {
        const int bits = i + 1 < n ? 8 : used;
        if (bits == 0) break;
        const uint32_t top = data[i] >> (8 - bits); // the first `bits` samples
        if (twice)
            PutWord(buf, pos, kDoubled.v[data[i]] >> (16 - 2 * bits), 2 * bits);
        else
            PutWord(buf, pos, top, bits);
        // The level after a recording is that of its last sample.
        tape_deck.level = uint8_t(top & 1);
        run.last = Last::Recording;
    }
}

uint32_t DataLength(const uint8_t *length24, int32_t have) {
    const uint32_t n = Get24(length24);
    return have < 0 ? 0 : n < uint32_t(have) ? n : uint32_t(have);
}

} // namespace

int Fill(unsigned char *buffer, uint32_t *position, const TapeBlock *block) {
    switch (block->kind) {
    case 0x10: {
        const RomBlockParams p = TapeParams<RomBlockParams>(block);
        const uint32_t n = p.length < uint32_t(block->length) ? p.length : uint32_t(block->length);
        for (uint32_t i = 0; i < kRomPilotPulses && !full; i++)
            Pulse(buffer, position, kRomPilot);
        Pulse(buffer, position, kRomSync1);
        Pulse(buffer, position, kRomSync2);
        for (uint32_t i = 0; i < n && !full; i++)
            for (int k = 0; k < 8; k++) {
                const uint32_t len = block->data[i] & (0x80 >> k) ? kRomOne : kRomZero;
                Pulse(buffer, position, len);
                Pulse(buffer, position, len);
            }
        run.last = Last::Pulses;
        Pause(buffer, position, p.pause);
        return 0;
    }
    case 0x11: {
        const TurboBlockParams p = TapeParams<TurboBlockParams>(block);
        const uint32_t pilot = TurboSamples(p.pilot);
        for (uint32_t i = 0; i < 2u * p.pilot_count && !full; i++)
            Pulse(buffer, position, pilot);
        const uint32_t s1 = TurboSamples(p.sync1), s2 = TurboSamples(p.sync2), z = TurboSamples(p.zero);
        Pulse(buffer, position, s1 > 2 ? s1 - 2 : 0);
        Pulse(buffer, position, s2 > 2 ? s2 - 2 : 0);
        DataBits(buffer, position, block->data, DataLength(p.data_length, block->length), p.used,
                 TurboSamples(p.one), z > 1 ? z - 1 : 0);
        run.last = Last::Pulses;
        Pause(buffer, position, p.pause);
        return 0;
    }
    case 0x12: {
        const PureToneParams p = TapeParams<PureToneParams>(block);
        const uint32_t len = Ceil(Exact(p.pulse));
        if (len == 0) {
            tape_deck.level ^= p.count & 1; // empty pulses only turn the level
        } else if (p.count) {
            for (uint32_t i = 0; i < p.count && !full; i++)
                Pulse(buffer, position, len);
            run.last = Last::Pulses;
        }
        return 0;
    }
    case 0x13: {
        const uint32_t count = uint32_t(block->length) / 2;
        for (uint32_t i = 0; i < count && !full; i++)
            Pulse(buffer, position, Ceil(Exact(uint16_t(block->data[2 * i] | block->data[2 * i + 1] << 8))));
        if (count) run.last = Last::Pulses;
        return 0;
    }
    case 0x14: {
        const PureDataParams p = TapeParams<PureDataParams>(block);
        const double a = p.zero <= 699 ? 2 : 3;
        const uint32_t n = DataLength(p.data_length, block->length);
        DataBits(buffer, position, block->data, n, p.used, Ceil(Exact(p.one)), Ceil(Exact(p.zero) - a));
        if (n > 1 || (n == 1 && p.used)) run.last = Last::Pulses;
        Pause(buffer, position, p.pause);
        return 0;
    }
    case 0x15: {
        const DirectRecParams p = TapeParams<DirectRecParams>(block);
        RecordedBits(buffer, position, block->data, DataLength(p.data_length, block->length), p.used,
                     p.tstates_per_sample == 158);
        Pause(buffer, position, p.pause);
        return 0;
    }
    case 0x20: {
        const uint16_t ms = TapeParam16(block);
        if (ms == 0) return -1;
        Pause(buffer, position, ms);
        return 0;
    }
    case 0x22:
        Pulse(buffer, position, kGroupEndPulse);
        run.last = Last::Pulses;
        return -1;
    }
    return -1;
}

// The block n blocks from `from` (n <= 0: back -n, at least one); none
// outside the tape.
static TapeBlock *JumpTarget(TapeBlock *from, int n) {
    if (n > 0) {
        TapeBlock *p = from;
        for (int i = 0; i < n && p; i++)
            p = p->next;
        return p;
    }
    const int back = n < 0 ? -n : 1;
    int index = 0;
    for (TapeBlock *p = tape_store.first; p && p != from; p = p->next)
        index++;
    if (index < back) return nullptr;
    TapeBlock *p = tape_store.first;
    for (int i = 0; i < index - back; i++)
        p = p->next;
    return p;
}

static int BlockCount() {
    int n = 0;
    for (TapeBlock *p = tape_store.first; p; p = p->next)
        n++;
    return n;
}

void tapeFill_tape(int no_trap) {
    // Every new start (after a jump, or after a run that made no signal)
    // begins afresh at a block; more starts than blocks means the jumps go
    // round without ever making a signal.
    int starts = 0;
    const int most_starts = BlockCount() + 1;
    for (;;) {
        if (!tape_store.current) return;
        tape_deck.pos = tape_deck.len = 0;
        tape_deck.run_last = nullptr;
        if (IsSkippedTapeBlock(tape_store.current)) TapeNextNext();
        tape_IsPlayable(tape_store.current);

        // A standard block plays as a signal too, for a loader of the
        // program's own; the ROM's LD-BYTES may take it until its pause.
        SilenceAy();
        full = false;
        run.takeable = !no_trap && IsStandardRomBlock(tape_store.current) ? tape_store.current : nullptr;
        run.take_until = 0;
        PauseSamples(tape_signal, &tape_deck.len, uint32_t(TAPE_RATE) * tape_deck.pending_pause_ms / 1000);
        tape_deck.pending_pause_ms = 0;
        run.quiet_from = 0;

        int group = 0;
        uint16_t loops = 0;
        TapeBlock *loop_start = nullptr; // the last loop start of this walk, which the loop end goes back to
        uint32_t pass_len = 0;           // samples and level when the loop's pass began
        uint8_t pass_level = 0;
        TapeBlock *jump_to = nullptr;
        bool outside = false;
        for (TapeBlock *block = tape_store.current; block;) {
            tape_deck.run_last = block;
            if (block->kind == 0x20 && TapeParam16(block) == 0) {
                tape_pauseF();
                return;
            }
            TapeBlock *next = block->next;
            const uint32_t before = tape_deck.len;
            run.pause_end = ~0u;
            const int r = Fill(tape_signal, &tape_deck.len, block);
            // Where this block's signal ends: before its closing pause, if any.
            const uint32_t signal_end = run.pause_end == tape_deck.len ? run.pause_start : tape_deck.len;
            if (signal_end > before) run.quiet_from = signal_end;
            if (block == run.takeable) run.take_until = signal_end;
            if (r != 0) {
                switch (block->kind) {
                case 0x21: group = 1; break;
                case 0x22:
                    group = 0;
                    if (loops == 0) next = nullptr;
                    break;
                case 0x24:
                    loops = TapeParam16(block);
                    loop_start = block;
                    pass_len = tape_deck.len;
                    pass_level = tape_deck.level;
                    break;
                case 0x25:
                    if (loops != 0 && --loops != 0) {
                        // A pass that changed nothing is what every further pass would be.
                        if (tape_deck.len == pass_len && tape_deck.level == pass_level) {
                            loops = 0;
                            break;
                        }
                        pass_len = tape_deck.len;
                        pass_level = tape_deck.level;
                        next = loop_start->next;
                    }
                    break;
                case 0x23:
                    jump_to = JumpTarget(block, int16_t(TapeParam16(block)));
                    outside = jump_to == nullptr;
                    next = nullptr;
                    break;
                default:
                    printf("*** tapeFill_tape : UNKNOWN BLOCK ID=0x%x ! This is bug. Report it. ***\n",
                           block->kind);
                }
            }
            if (full || block->kind == 0x23) break;
            if (block->kind != 0x21 && !(block->kind == 0x25 && loops != 0) && group == 0 && loops == 0)
                break;
            block = next;
        }

        if (outside) { // a jump out of the tape ends it
            tape_SetActiveAndPause(tape_store.first);
            FastLoadingStop();
            return;
        }
        if (jump_to || tape_deck.len == 0) {
            if (++starts > most_starts) {
                printf("tapeFill_tape : the jumps of this tape go round without a signal\n");
                tape_deck.run_last = nullptr;
                return;
            }
            if (jump_to) {
                EnsureVisibleAndSelect(jump_to->list_position);
                tape_store.current = jump_to;
            } else if (TapeRunOver()) { // a run without samples is over at once
                return;
            }
            no_trap = 0;
            continue;
        }

        tape_deck.tick_countdown = 79;
        DisableWidget(tape_play);
        EnableWidget(tape_stop);
        EnableWidget(tape_pause);
        tape_deck.show_status = 2;
        DisableWidget(tape_delete);
        tape_IsPlayableV(tape_store.current);
        FastLoadingStart();
        return;
    }
}

TapeBlock *TapeRunTakeable() {
    if (tape_deck.pos >= tape_deck.len || tape_deck.pos >= run.take_until || run.takeable != tape_store.current)
        return nullptr;
    return IsStandardRomBlock(run.takeable) ? run.takeable : nullptr;
}

int TapeRunQuiet() { return tape_deck.pos < tape_deck.len && tape_deck.pos >= run.quiet_from; }

void TapeSignalCut() {
    if (tape_deck.pos < tape_deck.len) tape_deck.level = uint8_t(TapeSignalLevel());
    run.last = Last::Silence;
    run.takeable = nullptr;
}

void TapeSignalRewind() {
    tape_deck.level = 0;
    run = RunState{};
}

uint32_t FillWholeTape(unsigned char *buffer) {
    // The playing run's memory is kept aside: this signal starts as the tape does.
    const RunState playing = run;
    const uint8_t level = tape_deck.level;
    const bool was_full = full;
    run = RunState{};
    tape_deck.level = 0;
    full = false;
    uint32_t samples = 0;
    for (const TapeBlock *p = tape_store.first; p && !full; p = p->next)
        Fill(buffer, &samples, p);
    run = playing;
    tape_deck.level = level;
    full = was_full;
    return samples;
}

// The synthesis as at start-up: rewound, nothing owed, the buffer not full (tests).
void TapeSignalReset() {
    TapeSignalRewind();
    full = false;
    tape_deck.pending_pause_ms = 0;
}
