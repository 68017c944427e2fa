// The AY-3-8910 and beeper as the processor and the frame loop see them:
// the register file, the per-frame write log and the frame's synthesis.
#pragma once
#include <cstdint>

struct PSGEvent {
    int tstate;    // tcounter when written
    uint8_t reg;   // 0-15, or 255 for the beeper / tape level
    uint8_t value;
};

extern int sound;     // 1 while sound output is on
extern int sound_fil; // open sound dump file, -1 when none
extern uint8_t Regs[16], Regs1[16];
extern int register_latch;
extern PSGEvent PSGARRAY[1000];
extern int PSGcounter;

void AYWriteReg(uint8_t reg, uint8_t value);
void AYWriteRegNV(uint8_t reg, uint8_t value);
void UpdateSoundBuffer();
void Zamolchi();
