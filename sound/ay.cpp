// The AY-3-8910 register file and the per-frame log of register writes and
// beeper changes. The synthesis and the audio device are not built yet:
// with sound off and no dump nothing is logged, as in the finished program.
#include "sound/sound.h"

#include <cstring>

#include "core/frame.h"
#include "tape/tape.h"

int sound = 0;
int sound_fil = -1;
uint8_t Regs[16], Regs1[16];
int register_latch = 0;
PSGEvent PSGARRAY[1000];
int PSGcounter = 0;

static bool Logging() { return sound == 1 || sound_fil != -1; }

void AYWriteRegNV(uint8_t reg, uint8_t value) {
    if (!Logging() || PSGcounter >= 1000) return;
    PSGARRAY[PSGcounter++] = PSGEvent{tcounter, reg, value};
}

void AYWriteReg(uint8_t reg, uint8_t value) {
    if (tape_pos < tape_len && !tape_paused) return; // AY writes are dropped while the tape plays
    Regs[reg & 15] = value;
    AYWriteRegNV(reg & 15, value);
}

void UpdateSoundBuffer() {
    // Nothing consumes the events yet; the frame's time stamps start again so
    // that tcounter never grows without bound.
    PSGcounter = 0;
    tcounter = 0;
}

void Zamolchi() {
    PSGcounter = 0;
    Regs1[8] = Regs1[9] = Regs1[10] = 0;
}
