// Memory banks, ROM images, paging and reset of the 48K, 128K, Pentagon and
// Scorpion. Not emulated: memory contention, the floating bus, the +2A/+3
// paging modes. The Xlib screen hook in WriteByteSlow tells the display
// which screen bytes changed.
#include "core/memory.h"

#include "core/data_path.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/frame.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/z80.h"
#include "display/render.h"
#include "sound/sound.h"
#include "tape/tape.h"

namespace {
// The storage: all zero at start-up, so it takes no room in the program file.
struct MemoryBanks {
    uint8_t ram[16][kBankSize];    // banks 0-15; 2 and 5 live in memory_map.ram_4000_bfff
    uint8_t rom[4][kBankSize];     // by RomId: ROM 0, ROM 1, the Scorpion's, TR-DOS
    uint8_t staging[4][kBankSize]; // ROM pieces read, not yet committed
};
MemoryBanks banks;

// The rest of the memory's state that only this file reaches directly.
struct MemoryState {
    uint8_t last7ffdout = 0;            // last value written to 0x7FFD
    uint8_t lastPort1ffdScOut = 0;      // last value written to the Scorpion's 0x1FFD
    int mode = 1;                       // 1 while the 128K paging port is active
    char model[kModelNameSize] = "128"; // "48", "128", "Pentagon" or "Scorpion"
    uint8_t border = 7;                 // border colour
    uint8_t data_bus = 0xFF;            // the idle data bus (IM 2 vector)
    uint8_t prevbyte = 0;               // the screen byte before the last Xlib-drawn write
};
MemoryState state;
} // namespace

// The map at power-on: ROM 0 and bank 0 paged in, bank 5 displayed.
static MemoryMap PowerOnMap() {
    MemoryMap m;
    m.rom_at_0000 = banks.rom[kRom0];
    m.ram_at_c000 = banks.ram[0];
    m.trdos_rom = banks.rom[kRomTrdos];
    m.screen48 = memory_map.ram_4000_bfff + 0x4000;
    m.attrib48 = memory_map.ram_4000_bfff + 0x5800;
    return m;
}

MemoryMap memory_map = PowerOnMap();

uint8_t *RamBank(int n) {
    n &= 15;
    if (n == 5) return memory_map.ram_4000_bfff + 0x4000;
    if (n == 2) return memory_map.ram_4000_bfff + 0x8000;
    return banks.ram[n];
}

uint8_t *RomBank(RomId id) { return banks.rom[id & 3]; }

uint8_t Port7ffdLatch() { return state.last7ffdout; }
uint8_t Port1ffdLatch() { return state.lastPort1ffdScOut; }
void SetPagingLatches(uint8_t port_7ffd, uint8_t port_1ffd) {
    state.last7ffdout = port_7ffd;
    state.lastPort1ffdScOut = port_1ffd;
}

void PointScreenAtLatch() {
    uint8_t *bank = (state.last7ffdout & 0x08) ? RamBank(7) : RamBank(5);
    memory_map.screen48 = bank;
    memory_map.attrib48 = bank + 6144;
}

int PagingActive() { return state.mode; }
void SetPagingActive(int active) { state.mode = active; }
uint8_t BorderColour() { return state.border; }
void SetBorderColour(uint8_t colour) { state.border = colour; }
uint8_t DataBus() { return state.data_bus; }
void SetDataBus(uint8_t value) { state.data_bus = value; }

const char *ModelName() { return state.model; }
void SetModelName(const char *name) {
    if (name != state.model) snprintf(state.model, sizeof state.model, "%s", name);
}
char *ModelNameStorage() { return state.model; }
bool ModeIs(const char *name) { return strcasecmp(state.model, name) == 0; }
bool IsPentagonOrScorpion() {
    char c = state.model[0];
    return c == 'P' || c == 'p' || c == 'S' || c == 's';
}
bool IsScorpion() { return state.model[0] == 'S' || state.model[0] == 's'; }

// The displayed bank (5 or 7) as storage.
static uint8_t *DisplayedBank() { return (state.last7ffdout & 0x08) ? banks.ram[7] : memory_map.ram_4000_bfff + 0x4000; }

void WriteByteSlow(uint16_t address, uint8_t value, int now) {
    if (memory_map.beam_watch && address >= 0x4000) {
        const uint8_t *cell = address >= 0xC000 ? memory_map.ram_at_c000 + (address - 0xC000)
                                                : memory_map.ram_4000_bfff + address;
        uintptr_t offset = uintptr_t(cell) - uintptr_t(memory_map.screen48);
        if (offset < kScreenBytes) BeamScreenWrite(int(offset), now);
    }
    if (address >= 0x4000 && address < 0xC000) {
        if (memory_map.xlib == 1 && !(state.last7ffdout & 0x08) && address <= 0x5AFF) {
            uint8_t old = memory_map.ram_4000_bfff[address];
            state.prevbyte = old;
            memory_map.ram_4000_bfff[address] = value;
            if (address < 0x5800) Draw8Pix(address - 0x4000, old, value, 0);
            else Draw64Pix(address - 0x5800, old, value);
        }
        memory_map.ram_4000_bfff[address] = value;
        return;
    }
    if (address >= 0xC000) {
        uint8_t *cell = memory_map.ram_at_c000 + (address - 0xC000);
        if (memory_map.xlib == 1 && memory_map.ram_at_c000 == DisplayedBank() && address <= 0xDAFF) {
            uint8_t old = *cell;
            state.prevbyte = old;
            *cell = value;
            if (address < 0xD800) Draw8Pix(address - 0xC000, old, value, 0);
            else Draw64Pix(address - 0xD800, old, value);
        }
        *cell = value;
        return;
    }
    // Scorpion RAM at 0x0000; ROM writes are lost
    if (memory_map.rom_at_0000 == banks.ram[0]) banks.ram[0][address] = value;
}

void WriteToSpAddrVal(uint16_t address, uint16_t word) {
    WriteByte(address, word & 0xFF);
    WriteByte(uint16_t(address + 1), word >> 8);
}

void WriteToRamAddrSpAddr(uint8_t *buffer, uint16_t address) {
    buffer[0] = ReadByte(address);
    buffer[1] = ReadByte(uint16_t(address + 1));
}

uint8_t *GiveAddrW1(uint16_t address) {
    if (address >= 0xC000) return memory_map.ram_at_c000 + (address - 0xC000);
    if (address >= 0x4000) return memory_map.ram_4000_bfff + address;
    printf("GiveAddrW : end of function. This is bug. Report it.\n");
    return memory_map.ram_4000_bfff + 0x4000;
}

void ScorpionSetPage() { memory_map.ram_at_c000 = RamBank(8 + (state.last7ffdout & 7)); }

void Port7ffdOut(uint8_t value) {
    if (state.mode == 0) return;
    if ((value ^ state.last7ffdout) & 0x08) {
        BeamCatchUp(); // the beam draws what the old bank showed up to here
        uint8_t *old_screen = memory_map.screen48, *old_attr = memory_map.attrib48;
        if (value & 0x08) {
            memory_map.screen48 = banks.ram[7];
            memory_map.attrib48 = banks.ram[7] + 6144;
        } else {
            memory_map.screen48 = memory_map.ram_4000_bfff + 0x4000;
            memory_map.attrib48 = memory_map.ram_4000_bfff + 0x5800;
        }
        if (memory_map.xlib == 1) {
            for (int i = 0; i < 6144; i++)
                if (old_screen[i] != memory_map.screen48[i]) Draw8Pix(i, old_screen[i], memory_map.screen48[i], 0);
            for (int i = 0; i < 768; i++)
                if (old_attr[i] != memory_map.attrib48[i]) Draw64Pix(i, old_attr[i], memory_map.attrib48[i]);
        }
    }
    state.last7ffdout = value;
    if (!(IsScorpion() && (state.lastPort1ffdScOut & 0x02)))
        memory_map.rom_at_0000 = (value & 0x10) ? banks.rom[kRom1] : banks.rom[kRom0];
    if (value & 0x20) {
        state.mode = 0;
        SetIconOnButton(p_48, show_mode);
    }
    if (IsScorpion() && (state.lastPort1ffdScOut & 0x10)) ScorpionSetPage();
    else memory_map.ram_at_c000 = RamBank(value & 7);
}

void Port1ffdScOut(uint8_t value) {
    state.lastPort1ffdScOut = value;
    if (value & 0x10) memory_map.ram_at_c000 = RamBank(8 + (state.last7ffdout & 7));
    else memory_map.ram_at_c000 = RamBank(state.last7ffdout & 7);
    if (value & 0x01) memory_map.rom_at_0000 = banks.ram[0];
    else if (value & 0x02) memory_map.rom_at_0000 = banks.rom[kRomScorpion];
    else if (state.last7ffdout & 0x10) memory_map.rom_at_0000 = banks.rom[kRom1];
    else memory_map.rom_at_0000 = banks.rom[kRom0];
}

// Reads exactly 16384 bytes; false on a short read.
static bool ReadRom(int fd, uint8_t *dst) {
    size_t got = 0;
    while (got < 16384) {
        ssize_t n = read(fd, dst + got, 16384 - got);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// Images are read into staging first and copied only when every piece was
// complete, so a short or missing file leaves the running machine's ROMs as
// they were.

static void Commit(uint8_t *const *pieces, int count) {
    for (int i = 0; i < count; i++) memcpy(pieces[i], banks.staging[i], 16384);
}

int Load48ROMs() {
    int fd = open(DataFilePath("resources/48.rom").c_str(), O_RDONLY);
    if (fd < 0) {
        printf("can't open resources/48.rom\n");
        PrintDataFileSearched("resources/48.rom");
        return -1;
    }
    if (!ReadRom(fd, banks.staging[0])) {
        printf("read(fil,ROM0,16384)!=16384\n");
        close(fd);
        return -1;
    }
    lseek(fd, 0, SEEK_SET);
    if (!ReadRom(fd, banks.staging[1])) {
        printf("read(fil,ROM1,16384)!=16384\n");
        close(fd);
        return -1;
    }
    close(fd);
    uint8_t *const pieces[] = {banks.rom[kRom0], banks.rom[kRom1]};
    Commit(pieces, 2);
    return 0;
}

// Reads the 16 KiB pieces of one file into staging[first...], in order.
static bool ReadRomPieces(const char *path, int first, int count) {
    int fd = open(DataFilePath(path).c_str(), O_RDONLY);
    if (fd < 0) {
        PrintDataFileSearched(path);
        return false;
    }
    for (int i = 0; i < count; i++) {
        if (!ReadRom(fd, banks.staging[first + i])) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

int Load128ROMs() {
    if (!ReadRomPieces("resources/128.rom", 0, 2)) return -1;
    uint8_t *const pieces[] = {banks.rom[kRom0], banks.rom[kRom1]};
    Commit(pieces, 2);
    return 0;
}

int LoadPentagonROMs() {
    if (!ReadRomPieces("resources/128p.rom", 0, 2) || !ReadRomPieces("resources/trdos.rom", 2, 1)) return -1;
    uint8_t *const pieces[] = {banks.rom[kRom0], banks.rom[kRom1], banks.rom[kRomTrdos]};
    Commit(pieces, 3);
    return 0;
}

int LoadScorpionROMs() {
    if (!ReadRomPieces("resources/scorpion.rom", 0, 4)) return -1;
    uint8_t *const pieces[] = {banks.rom[kRom0], banks.rom[kRom1], banks.rom[kRomScorpion], banks.rom[kRomTrdos]};
    Commit(pieces, 4);
    return 0;
}

void Set48kMode() {
    state.mode = 0;
    SetIconOnButton(p_48, show_mode);
}

void Set128kMode() {
    state.mode = 1;
    SetIconOnButton(p_128, show_mode);
}

void z80Reset() {
    uint8_t r = pz80.R, r7 = pz80.R7;
    memset(&pz80, 0, sizeof pz80);
    pz80.R = r;
    pz80.R7 = r7;
    memory_map.trdos = 0;
}

int Reset() {
    SilenceAy();
    int result;
    bool is128 = false;
    if (ModeIs("128")) {
        result = Load128ROMs();
        is128 = true;
    } else if (ModeIs("48")) {
        result = Load48ROMs();
    } else if (ModeIs("Pentagon")) {
        result = LoadPentagonROMs();
        is128 = true;
    } else if (ModeIs("Scorpion")) {
        result = LoadScorpionROMs();
        if (result == 0) state.lastPort1ffdScOut = 0;
        is128 = true;
    } else {
        result = -1;
    }
    if (result != 0) {
        printf("Can't load ROM Image.\n");
        return -1;
    }
    if (is128) Set128kMode();
    else Set48kMode();
    memory_map.screen48 = memory_map.ram_4000_bfff + 0x4000;
    memory_map.attrib48 = memory_map.ram_4000_bfff + 0x5800;
    z80Reset();
    memory_map.rom_at_0000 = banks.rom[kRom0];
    state.border = 7;
    state.data_bus = 0xFF;
    setZ80spd_100(nullptr, 35, nullptr);
    return 0;
}

int Spectrum_Init() {
    memory_map.screen48 = memory_map.ram_4000_bfff + 0x4000;
    memory_map.attrib48 = memory_map.ram_4000_bfff + 0x5800;
    memory_map.ram_at_c000 = RamBank(0);
    ClearKeyboard();
    InitKempston();
    return Reset() != 0 ? -1 : 0;
}

void BareProcessorSetUp() {
    SetModelName("48");
    SetXlibDrawing(0);
    SetTrdosPaged(0);
    SetZ80TrapPoints(0);
    memset(RamBank(0), 0, kBankSize);
    memset(RamBank(1), 0, kBankSize);
    memset(memory_map.ram_4000_bfff, 0, sizeof memory_map.ram_4000_bfff);
    SetRomAt0000(RamBank(0));
    SetRamAtC000(RamBank(1));
    memset(&pz80, 0, sizeof pz80);
}

int MachineSetUp(const char *model) {
    SetModelName(model);
    state.last7ffdout = 0;
    state.lastPort1ffdScOut = 0;
    SetFrameBalance(0);
    SetZ80TrapPoints(1);
    Set_z80times_per_line(35);
    return Spectrum_Init();
}

void reset_h() {
    clear_timer();
    Reset();
    if (memory_map.xlib == 1) reDrawAllScreen();
    tape_SetActiveAndPause(TapeFirstBlock());
    if (TapeLoadingMethod() == 1 && SavedClock() != 0) setZ80spd_100(nullptr, SavedClock(), nullptr);
    init_timer();
    ui_FocusDrawingArea();
}

// Every bank and ROM image empty and the map as at start-up (a test's
// clean machine; the machine itself is set up by Spectrum_Init).
void MemoryReset() {
    memset(&banks, 0, sizeof banks);
    state = MemoryState{};
    memory_map = PowerOnMap();
}
