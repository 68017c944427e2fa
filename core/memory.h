// Memory of the four models and the map into the Z80's 64 KiB: ROM images,
// RAM banks, the 128K paging port 0x7FFD, the Scorpion's 0x1FFD and the
// TR-DOS ROM paging. Bank switching only moves pointers; nothing is copied.
// Ways in: ReadByte/WriteByte (inline, used by the processor for every
// access), Port7ffdOut, Port1ffdScOut, Reset, Spectrum_Init.
#pragma once
#include <cstdint>
#include "core/ui.h"

extern uint8_t ram_4000_bfff[49152]; // indexed by address: 0x4000-0x7FFF bank 5, 0x8000-0xBFFF bank 2
extern uint8_t RAM0[16384], RAM1[16384], RAM3[16384], RAM4[16384], RAM6[16384], RAM7[16384];
extern uint8_t *RAM2, *RAM5; // point into ram_4000_bfff
extern uint8_t ram8[16384], ram9[16384], ramA[16384], ramB[16384], ramC[16384], ramD[16384],
    ramE[16384], ramF[16384]; // Scorpion pages 8-15
extern uint8_t ROM0[16384], ROM1[16384], ROMTRD[16384], ROMSCRP[16384];

extern uint8_t *rom_at_0000; // seen at 0x0000-0x3FFF while TR-DOS is paged out
extern uint8_t *ram_at_c000; // bank seen at 0xC000-0xFFFF
extern int TRDOS;        // 1 while ROMTRD is paged in at 0x0000
extern uint8_t last7ffdout;
extern uint8_t lastPort1ffdScOut;
extern uint8_t mode;  // 1 while the 128K paging port is active
extern char Mode[32]; // "48", "128", "Pentagon" or "Scorpion"
extern uint8_t *screen48, *attrib48; // displayed bitmap and attributes
extern uint8_t border;
extern uint8_t data_bus;
extern uint8_t prevbyte;
extern int XLib; // 1 while the screen is drawn incrementally as memory is written

// The bank at 0xC000 by number 0-7, and the Scorpion's pages 8-15.
uint8_t *RamBank(int n);

inline uint8_t ReadByte(uint16_t address) {
    if (address >= 0xC000) return ram_at_c000[address - 0xC000];
    if (address >= 0x4000) return ram_4000_bfff[address];
    return TRDOS ? ROMTRD[address] : rom_at_0000[address];
}

void WriteByteSlow(uint16_t address, uint8_t value);

inline void WriteByte(uint16_t address, uint8_t value) {
    if (!XLib) {
        if (address >= 0xC000) {
            ram_at_c000[address - 0xC000] = value;
            return;
        }
        if (address >= 0x4000) {
            ram_4000_bfff[address] = value;
            return;
        }
    }
    WriteByteSlow(address, value);
}

void WriteToSpAddrVal(uint16_t address, uint16_t word);
void WriteToRamAddrSpAddr(uint8_t *buffer, uint16_t address);
uint8_t *GiveAddrW1(uint16_t address);

void Port7ffdOut(uint8_t value);
void Port1ffdScOut(uint8_t value);
void ScorpionSetPage();

int Load48ROMs();
int Load128ROMs();
int LoadPentagonROMs();
int LoadScorpionROMs();
void Set48kMode();
void Set128kMode();
void z80Reset();
int Reset();
int Spectrum_Init();
// The one machine set-up the window, the runner, the benchmarks and the tests
// share: the model, clean paging latches, the traps on, the timing at 3.5
// MHz, then the ROMs and a reset (Spectrum_Init). 0, or -1 when the ROMs
// could not be loaded. The display settings (XLib) stay the caller's.
int MachineSetUp(const char *model);
// Every bank and ROM image zeroed, the map and paging as at start-up.
void MemoryReset();
void reset_h();

// Case-insensitive model tests on Mode.
bool ModeIs(const char *name);
inline bool IsPentagonOrScorpion() {
    char c = Mode[0];
    return c == 'P' || c == 'p' || c == 'S' || c == 's';
}
inline bool IsScorpion() { return Mode[0] == 'S' || Mode[0] == 's'; }
