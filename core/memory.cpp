// Memory banks, ROM images, paging and reset of the 48K, 128K, Pentagon and
// Scorpion. Not emulated: memory contention, the floating bus, the +2A/+3
// paging modes. The Xlib screen hook in WriteByteSlow tells the display
// which screen bytes changed.
#include "core/memory.h"

#include "core/data_path.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/frame.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/z80.h"
#include "sound/sound.h"
#include "tape/tape.h"

uint8_t ram_4000_bfff[49152];
uint8_t RAM0[16384], RAM1[16384], RAM3[16384], RAM4[16384], RAM6[16384], RAM7[16384];
uint8_t *RAM2 = ram_4000_bfff + 0x8000, *RAM5 = ram_4000_bfff + 0x4000;
uint8_t ram8[16384], ram9[16384], ramA[16384], ramB[16384], ramC[16384], ramD[16384], ramE[16384],
    ramF[16384];
uint8_t ROM0[16384], ROM1[16384], ROMTRD[16384], ROMSCRP[16384];

uint8_t *rom_at_0000 = ROM0;
uint8_t *ram_at_c000 = RAM0;
int TRDOS = 0;
uint8_t last7ffdout = 0;
uint8_t lastPort1ffdScOut = 0;
uint8_t mode = 1;
char Mode[32] = "128";
uint8_t *screen48 = ram_4000_bfff + 0x4000, *attrib48 = ram_4000_bfff + 0x5800;
uint8_t border = 7;
uint8_t data_bus = 0xFF;
uint8_t prevbyte = 0;
int XLib = 1;

uint8_t *RamBank(int n) {
    static uint8_t *const banks[16] = {RAM0, RAM1, ram_4000_bfff + 0x8000, RAM3, RAM4, ram_4000_bfff + 0x4000, RAM6, RAM7,
                                       ram8, ram9, ramA,           ramB, ramC, ramD,           ramE, ramF};
    return banks[n & 15];
}

bool ModeIs(const char *name) { return strcasecmp(Mode, name) == 0; }

// The displayed bank (5 or 7) as storage.
static uint8_t *DisplayedBank() { return (last7ffdout & 0x08) ? RAM7 : RAM5; }

void WriteByteSlow(uint16_t address, uint8_t value) {
    if (address >= 0x4000 && address < 0xC000) {
        if (XLib == 1 && !(last7ffdout & 0x08) && address <= 0x5AFF) {
            uint8_t old = ram_4000_bfff[address];
            prevbyte = old;
            ram_4000_bfff[address] = value;
            if (address < 0x5800) Draw8Pix(address - 0x4000, old, value, 0);
            else Draw64Pix(address - 0x5800, old, value);
        }
        ram_4000_bfff[address] = value;
        return;
    }
    if (address >= 0xC000) {
        uint8_t *cell = ram_at_c000 + (address - 0xC000);
        if (XLib == 1 && ram_at_c000 == DisplayedBank() && address <= 0xDAFF) {
            uint8_t old = *cell;
            prevbyte = old;
            *cell = value;
            if (address < 0xD800) Draw8Pix(address - 0xC000, old, value, 0);
            else Draw64Pix(address - 0xD800, old, value);
        }
        *cell = value;
        return;
    }
    if (rom_at_0000 == RAM0) RAM0[address] = value; // Scorpion RAM at 0x0000; ROM writes are lost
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
    if (address >= 0xC000) return ram_at_c000 + (address - 0xC000);
    if (address >= 0x4000) return ram_4000_bfff + address;
    printf("GiveAddrW : end of function. This is bug. Report it.\n");
    return ram_4000_bfff + 0x4000;
}

void ScorpionSetPage() { ram_at_c000 = RamBank(8 + (last7ffdout & 7)); }

void Port7ffdOut(uint8_t value) {
    if (mode == 0) return;
    if ((value ^ last7ffdout) & 0x08) {
        uint8_t *old_screen = screen48, *old_attr = attrib48;
        if (value & 0x08) {
            screen48 = RAM7;
            attrib48 = RAM7 + 6144;
        } else {
            screen48 = ram_4000_bfff + 0x4000;
            attrib48 = ram_4000_bfff + 0x5800;
        }
        if (XLib == 1) {
            for (int i = 0; i < 6144; i++)
                if (old_screen[i] != screen48[i]) Draw8Pix(i, old_screen[i], screen48[i], 0);
            for (int i = 0; i < 768; i++)
                if (old_attr[i] != attrib48[i]) Draw64Pix(i, old_attr[i], attrib48[i]);
        }
    }
    last7ffdout = value;
    if (!(IsScorpion() && (lastPort1ffdScOut & 0x02))) rom_at_0000 = (value & 0x10) ? ROM1 : ROM0;
    if (value & 0x20) {
        mode = 0;
        SetIconOnButton(p_48, show_mode);
    }
    if (IsScorpion() && (lastPort1ffdScOut & 0x10)) ScorpionSetPage();
    else ram_at_c000 = RamBank(value & 7);
}

void Port1ffdScOut(uint8_t value) {
    lastPort1ffdScOut = value;
    if (value & 0x10) ram_at_c000 = RamBank(8 + (last7ffdout & 7));
    else ram_at_c000 = RamBank(last7ffdout & 7);
    if (value & 0x01) rom_at_0000 = RAM0;
    else if (value & 0x02) rom_at_0000 = ROMSCRP;
    else if (last7ffdout & 0x10) rom_at_0000 = ROM1;
    else rom_at_0000 = ROM0;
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
static uint8_t staging[4][16384];

static void Commit(uint8_t *const *pieces, int count) {
    for (int i = 0; i < count; i++) memcpy(pieces[i], staging[i], 16384);
}

int Load48ROMs() {
    int fd = open(DataFilePath("resources/48.rom").c_str(), O_RDONLY);
    if (fd < 0) {
        printf("can't open resources/48.rom\n");
        PrintDataFileSearched("resources/48.rom");
        return -1;
    }
    if (!ReadRom(fd, staging[0])) {
        printf("read(fil,ROM0,16384)!=16384\n");
        close(fd);
        return -1;
    }
    lseek(fd, 0, SEEK_SET);
    if (!ReadRom(fd, staging[1])) {
        printf("read(fil,ROM1,16384)!=16384\n");
        close(fd);
        return -1;
    }
    close(fd);
    uint8_t *const pieces[] = {ROM0, ROM1};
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
        if (!ReadRom(fd, staging[first + i])) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

int Load128ROMs() {
    if (!ReadRomPieces("resources/128.rom", 0, 2)) return -1;
    uint8_t *const pieces[] = {ROM0, ROM1};
    Commit(pieces, 2);
    return 0;
}

int LoadPentagonROMs() {
    if (!ReadRomPieces("resources/128p.rom", 0, 2) || !ReadRomPieces("resources/trdos.rom", 2, 1)) return -1;
    uint8_t *const pieces[] = {ROM0, ROM1, ROMTRD};
    Commit(pieces, 3);
    return 0;
}

int LoadScorpionROMs() {
    if (!ReadRomPieces("resources/scorpion.rom", 0, 4)) return -1;
    uint8_t *const pieces[] = {ROM0, ROM1, ROMSCRP, ROMTRD};
    Commit(pieces, 4);
    return 0;
}

void Set48kMode() {
    mode = 0;
    SetIconOnButton(p_48, show_mode);
}

void Set128kMode() {
    mode = 1;
    SetIconOnButton(p_128, show_mode);
}

void z80Reset() {
    uint8_t r = pz80.R, r7 = pz80.R7;
    memset(&pz80, 0, sizeof pz80);
    pz80.R = r;
    pz80.R7 = r7;
    TRDOS = 0;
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
        if (result == 0) lastPort1ffdScOut = 0;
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
    screen48 = ram_4000_bfff + 0x4000;
    attrib48 = ram_4000_bfff + 0x5800;
    z80Reset();
    rom_at_0000 = ROM0;
    border = 7;
    data_bus = 0xFF;
    setZ80spd_100(nullptr, 35, nullptr);
    return 0;
}

int Spectrum_Init() {
    screen48 = ram_4000_bfff + 0x4000;
    attrib48 = ram_4000_bfff + 0x5800;
    RAM5 = ram_4000_bfff + 0x4000;
    RAM2 = ram_4000_bfff + 0x8000;
    ram_at_c000 = RAM0;
    ClearKeyboard();
    kempston = 0;
    return Reset() != 0 ? -1 : 0;
}

int MachineSetUp(const char *model) {
    if (model != Mode) snprintf(Mode, sizeof Mode, "%s", model);
    FillParityTBL();
    last7ffdout = 0;
    lastPort1ffdScOut = 0;
    Z80NTtodo = 0;
    z80_trap_points = 1;
    Set_z80times_per_line(35);
    return Spectrum_Init();
}

void reset_h() {
    clear_timer();
    Reset();
    if (XLib == 1) reDrawAllScreen();
    tape_SetActiveAndPause(TapeFirstBlock());
    if (tape_loading_method == 1 && z80_speed_saved != 0) setZ80spd_100(nullptr, z80_speed_saved, nullptr);
    init_timer();
    ui_FocusDrawingArea();
}

// Every bank and ROM image empty and the map as at start-up (a test's
// clean machine; the machine itself is set up by Spectrum_Init).
void MemoryReset() {
    for (uint8_t *bank : {RAM0, RAM1, RAM3, RAM4, RAM6, RAM7, ram8, ram9, ramA, ramB, ramC, ramD, ramE, ramF, ROM0,
                          ROM1, ROMTRD, ROMSCRP})
        memset(bank, 0, 16384);
    memset(ram_4000_bfff, 0, sizeof ram_4000_bfff);
    memset(staging, 0, sizeof staging);
    RAM2 = ram_4000_bfff + 0x8000;
    RAM5 = ram_4000_bfff + 0x4000;
    rom_at_0000 = ROM0;
    ram_at_c000 = RAM0;
    TRDOS = 0;
    last7ffdout = lastPort1ffdScOut = 0;
    mode = 1;
    snprintf(Mode, sizeof Mode, "128");
    screen48 = ram_4000_bfff + 0x4000;
    attrib48 = ram_4000_bfff + 0x5800;
    border = 7;
    data_bus = 0xFF;
    prevbyte = 0;
    XLib = 1;
}
