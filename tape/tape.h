// The virtual tape as the processor and the frame loop see it: the one-bit
// 44100 Hz signal with its position, the ROM load and save traps, and the
// step that moves the tape with emulated time.
#pragma once
#include <cstdint>

extern unsigned char tape[20 * 1024 * 1024]; // one-bit signal, a sample per byte
extern unsigned int tape_pos, tape_len;
extern int tape_paused;
extern int tape_traps;
extern int direct_recording;
extern int showQTape;
extern uint16_t tape_rew_counter;
// Kind of the current block (first byte of its record), 0 when there is none.
int TapeNextKind();

struct TapeBlock;
extern TapeBlock *tapes; // first block of the tape, none when empty
void tape_SetActiveAndPause(TapeBlock *block);

void tapeF(int tstates);
int TapeNextNext();
int AMojnoliTrapit();
void TapeTrapSave();
void tapeFill_tape(int flag);
void tape_stopF(void *w, void *client, void *call);
// Copies the current block's data (after its flag byte) to IX.. for DE bytes.
void TapeTrapLoadBytes(uint16_t ix, uint16_t de);

// Emulated MIC capture (scanned once per frame).
extern unsigned char tapeMIC[10 * 1024 * 1024];
extern unsigned int tapeMIC_pos, tapeMIC_pos_prev;
extern int direct_mic;
void WorkWithBuffer2(unsigned char *buf, unsigned int len);
