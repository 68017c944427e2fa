// The tape as the processor meets it: the signal buffer, the head position
// moved by tapeF, and the ROM traps. The block store, the readers and the
// signal synthesis are not built yet: the tape is always empty, so the load
// trap never finds a block and the save trap has nowhere to put one.
#include "tape/tape.h"

#include "core/memory.h"
#include "core/z80.h"

unsigned char tape[20 * 1024 * 1024];
unsigned int tape_pos = 0, tape_len = 0;
int tape_paused = 0;
int tape_traps = 1;
int direct_recording = 0;
int showQTape = 0;
uint16_t tape_rew_counter = 0;
TapeBlock *tapes = nullptr;

unsigned char tapeMIC[10 * 1024 * 1024];
unsigned int tapeMIC_pos = 0, tapeMIC_pos_prev = 0;
int direct_mic = 0;

int TapeNextKind() { return 0; }

void tapeF(int tstates) {
    tape_rew_counter = uint16_t(tape_rew_counter - tstates);
    if (int16_t(tape_rew_counter) >= -2) return;
    tape_rew_counter = 79;
    if (direct_recording == 1) return;
    if (tape_pos >= tape_len || tape_paused == 1) return;
    tape_pos++;
}

int TapeNextNext() { return 1; }
int AMojnoliTrapit() { return 0; }
void TapeTrapSave() {}
void tapeFill_tape(int) {}
void tape_stopF(void *, void *, void *) {
    TapeNextNext();
    tape_len = tape_pos = 0;
    showQTape = 0;
    tape_paused = 0;
}
void tape_SetActiveAndPause(TapeBlock *block) {
    if (!block) return;
    tape_len = tape_pos = 0;
    showQTape = 0;
}
void TapeTrapLoadBytes(uint16_t, uint16_t) {}
void WorkWithBuffer2(unsigned char *, unsigned int) {}
