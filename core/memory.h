// Memory of the four models and the map into the Z80's 64 KiB: ROM images,
// RAM banks, the 128K paging port 0x7FFD, the Scorpion's 0x1FFD and the
// TR-DOS ROM paging. Bank switching only moves pointers; nothing is copied.
// Ways in: ReadByte/WriteByte (inline, used by the processor for every
// access), Port7ffdOut, Port1ffdScOut, Reset, Spectrum_Init; RamBank and
// RomBank for the storage; memory_map for what is paged in and displayed.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/frame.h"
#include "core/ui.h"

constexpr size_t kBankSize = 16384; // one RAM bank or ROM image

// What the processor's inline reads, fetches and writes, its run loop and
// the renderer read on every access: the pages mapped in, the displayed
// screen and the Xlib flag. It is exported (and the only exported memory
// state) because those paths must not pay a call; every write to it from
// outside core/memory.cpp goes through the functions below.
struct MemoryMap {
    uint8_t ram_4000_bfff[49152] = {}; // indexed by address: 0x4000-0x7FFF bank 5, 0x8000-0xBFFF bank 2
    uint8_t *rom_at_0000 = nullptr; // seen at 0x0000-0x3FFF while TR-DOS is paged out
    uint8_t *ram_at_c000 = nullptr; // bank seen at 0xC000-0xFFFF
    uint8_t *trdos_rom = nullptr;   // the TR-DOS ROM image, seen at 0x0000 while trdos is 1
    uint8_t *screen48 = nullptr;    // displayed bitmap (bank 5 or 7)
    uint8_t *attrib48 = nullptr;    // displayed attributes
    int trdos = 0;                  // 1 while the TR-DOS ROM is paged in at 0x0000
    int xlib = 1;                   // 1 while the screen is drawn incrementally as memory is written
    int beam_watch = 0;             // 1 while a drawn frame's beam must see the displayed screen's writes
    uint8_t idle_bus = 0xFF;        // an unattached port's read: the attribute the beam last fetched
};
extern MemoryMap memory_map;

// The bank at 0xC000 by number 0-7, and the Scorpion's pages 8-15.
uint8_t *RamBank(int n);
// The ROM images by number.
enum RomId { kRom0 = 0, kRom1 = 1, kRomScorpion = 2, kRomTrdos = 3 };
uint8_t *RomBank(RomId id);

// What is paged in at 0x0000 and at 0xC000, set directly (snapshots, test
// harnesses); the paging ports set them by their rules.
inline void SetRomAt0000(uint8_t *page) { memory_map.rom_at_0000 = page; }
inline void SetRamAtC000(uint8_t *page) { memory_map.ram_at_c000 = page; }
// The TR-DOS ROM paged in (1) or out (0) at 0x0000.
inline int TrdosPaged() { return memory_map.trdos; }
inline void SetTrdosPaged(int on) { memory_map.trdos = on; }
// 1 while the screen is drawn incrementally as memory is written (Xlib).
inline int XlibDrawing() { return memory_map.xlib; }
inline void SetXlibDrawing(int on) { memory_map.xlib = on; }
// What a read of an unattached port sees: the attribute byte the beam last
// fetched, 0xFF while it draws the border (set by the renderer).
inline uint8_t IdleBus() { return memory_map.idle_bus; }
inline void SetIdleBus(uint8_t value) { memory_map.idle_bus = value; }

// The paging latches: the last values written to 0x7FFD and to the
// Scorpion's 0x1FFD. SetPagingLatches only records them (a snapshot
// restoring them pages through Port7ffdOut/Port1ffdScOut afterwards).
uint8_t Port7ffdLatch();
uint8_t Port1ffdLatch();
void SetPagingLatches(uint8_t port_7ffd, uint8_t port_1ffd);
// The displayed screen (bank 5, or bank 7 while bit 3 of the 0x7FFD latch
// is set), pointed at without redrawing.
void PointScreenAtLatch();
// 1 while the 128K paging port is active (0 on a 48K or once locked).
int PagingActive();
void SetPagingActive(int active);
// The border colour as port 0xFE (or a snapshot) set it.
uint8_t BorderColour();
void SetBorderColour(uint8_t colour);
// The byte the data bus holds when nothing drives it (IM 2's vector).
uint8_t DataBus();
void SetDataBus(uint8_t value);

inline uint8_t ReadByte(uint16_t address) {
    if (address >= 0xC000) return memory_map.ram_at_c000[address - 0xC000];
    if (address >= 0x4000) return memory_map.ram_4000_bfff[address];
    return memory_map.trdos ? memory_map.trdos_rom[address] : memory_map.rom_at_0000[address];
}

// Writes. Plain RAM is written in place; the slow path WriteByteSlow takes
// what must be seen: ROM (the write is lost, or lands in the Scorpion's RAM 0
// paged in at 0x0000) and, while the screen is drawn incrementally (Xlib)
// or a drawn frame's beam runs, the displayed screen's 6912 bytes wherever
// they are paged in, so that ordinary RAM writes cost nothing extra. `now`
// is the sound clock (tcounter) at the start of the writing instruction.
constexpr unsigned kScreenBytes = 6912;
void WriteByteSlow(uint16_t address, uint8_t value, int now);

// A drawn frame's beam watches the displayed screen's writes (display/render.h).
inline void SetBeamWatch(int on) { memory_map.beam_watch = on; }
inline bool ScreenWritesWatched() { return (memory_map.xlib | memory_map.beam_watch) != 0; }

// 16 KiB page 0-3 of the map as writes see it: its storage, and how many
// bytes at its start take the slow path (all of a ROM page; the screen's
// where it may be displayed and is watched; none of other RAM).
struct WritePage {
    uint8_t *at;
    unsigned watch;
};
inline WritePage WritePageOf(int page) {
    uint8_t *bank5 = memory_map.ram_4000_bfff + 0x4000;
    const bool xlib = memory_map.xlib == 1, beam = memory_map.beam_watch != 0;
    switch (page & 3) {
    case 0: return WritePage{memory_map.rom_at_0000, 0x4000};
    case 1: return WritePage{bank5, xlib || (beam && memory_map.screen48 == bank5) ? kScreenBytes : 0};
    case 2: return WritePage{memory_map.ram_4000_bfff + 0x8000, 0};
    default:
        return WritePage{memory_map.ram_at_c000,
                         xlib || (beam && memory_map.ram_at_c000 == memory_map.screen48) ? kScreenBytes : 0};
    }
}

inline void WriteByteAt(uint16_t address, uint8_t value, int now) {
    if (address >= 0x4000 && !ScreenWritesWatched()) {
        if (address >= 0xC000) memory_map.ram_at_c000[address - 0xC000] = value;
        else memory_map.ram_4000_bfff[address] = value;
        return;
    }
    WriteByteSlow(address, value, now);
}

// A write from outside the processor's loop: at the sound clock as it stands.
inline void WriteByte(uint16_t address, uint8_t value) { WriteByteAt(address, value, SoundClock()); }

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
// could not be loaded. The display setting (Xlib drawing) stays the caller's.
int MachineSetUp(const char *model);
// A bare processor for the Z80 harnesses, benchmarks and tests: the "48"
// name, no Xlib drawing, no TR-DOS, no traps, 64 KiB of zeroed RAM (bank 0
// at 0x0000, banks 5 and 2, bank 1 at 0xC000) and every register zero.
void BareProcessorSetUp();
// Every bank and ROM image zeroed, the map and paging as at start-up.
void MemoryReset();
void reset_h();

// The model: "48", "128", "Pentagon" or "Scorpion" (as the configuration
// spells it, any case). SetModelName cuts it to kModelNameSize - 1.
constexpr int kModelNameSize = 32;
const char *ModelName();
void SetModelName(const char *name);
// The model's storage, for the configuration reader that fills it in place.
char *ModelNameStorage();
// Case-insensitive model tests on the model name.
bool ModeIs(const char *name);
bool IsPentagonOrScorpion();
bool IsScorpion();
