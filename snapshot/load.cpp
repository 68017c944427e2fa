// Snapshot loading: .sna of 48K and 128K, .z80 versions 1 to 3 for 48K and
// 128K machines, and the .z80 Scorpion layout that SaveZ80 writes (version 3
// with the 55-byte extension, hardware mode 10, pages 3-18, port 0x1FFD in
// byte 86). SamRam and every other hardware mode are refused. Loading is in
// two steps: the whole file is read into one static buffer and checked, its
// pages expanded into a staging area; only a file that is whole (the header
// complete, its version and machine known, every page of the machine there
// and of the right size) then replaces the running machine. Anything else
// gives its error box and the machine runs on as it was.
#include "snapshot/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/ui.h"
#include "core/z80.h"
#include "core/msgbox.h"
#include "sound/sound.h"

namespace {

constexpr size_t PAGE = 16384;
constexpr size_t SNA_HEADER = 27;
constexpr size_t SNA_48_SIZE = 49179;
constexpr size_t SNA_128_SIZE = 131103;
constexpr size_t SNA_128_LONG_SIZE = 147487; // paged bank 2 or 5: six trailing banks
constexpr size_t SNA_128_TAIL = 49179;       // PC, port 0x7FFD, TR-DOS flag
constexpr size_t Z80_V1_HEADER = 30;
constexpr uint8_t Z80_EXT_V2 = 23, Z80_EXT_V3 = 54, Z80_EXT_V3X = 55;
constexpr uint8_t HW_SCORPION = 10;

uint8_t file_buf[Z80_MAX_FILE];
size_t file_len; // bytes of file_buf that came from the file

// Header fields past the end of a short file read as 0.
uint8_t B(size_t offset) { return offset < file_len ? file_buf[offset] : 0; }
uint16_t W(size_t offset) { return uint16_t(B(offset) | (B(offset + 1) << 8)); }

// Copies up to `count` bytes from `offset` of the file; a short file leaves
// the rest of the destination as it was.
void CopyFromFile(uint8_t *dst, size_t offset, size_t count) {
    if (offset >= file_len) return;
    if (count > file_len - offset) count = file_len - offset;
    memcpy(dst, file_buf + offset, count);
}

void Complain(const char *format, const char *arg) {
    char text[4200];
    snprintf(text, sizeof text, format, arg);
    MessageBoxErr(text);
}

// Opens and reads the whole file (up to `limit` bytes, and no more than it
// held when opened: a special file or FIFO is refused, without blocking);
// false after the open failure's message.
bool ReadSnapshotFile(const char *path, size_t limit) {
    long long size = 0;
    FILE *f = OpenRegularFile(path, &size);
    if (!f) {
        Complain("Unable to open %s", path);
        return false;
    }
    if (size >= 0 && (unsigned long long)size < limit) limit = size_t(size);
    file_len = limit ? fread(file_buf, 1, limit, f) : 0;
    fclose(f);
    return true;
}

// A file that is not what its name and size promised.
void Refuse(const char *text) { MessageBoxErr(text); }
constexpr char kBadSna[] = "Unknown .sna format !";
constexpr char kBadZ80[] = "Unknown .z80 format !";

// A file's interrupt mode above 2 would stop the processor later (fatal
// path of the core); such a file runs in IM 1.
uint8_t SafeIM(uint8_t im) { return im > 2 ? 1 : im; }

void SnaHeader() {
    pz80.I = B(0);
    pz80.HL_.w = W(1);
    pz80.DE_.w = W(3);
    pz80.BC_.w = W(5);
    pz80.AF_.w = W(7);
    pz80.HL.w = W(9);
    pz80.DE.w = W(11);
    pz80.BC.w = W(13);
    pz80.IY.w = W(15);
    pz80.IX.w = W(17);
    pz80.IFF1 = (B(19) >> 2) & 1;
    // byte 20, R: the running R is kept
    pz80.AF.w = W(21);
    pz80.SP = W(23);
    pz80.IM = SafeIM(B(25));
    border = B(26);
}

// The .z80 version 1 header, present in every version. PC 0 marks 2 and 3.
void Z80Header() {
    pz80.AF.b.h = B(0);
    pz80.AF.b.l = B(1);
    pz80.BC.w = W(2);
    pz80.HL.w = W(4);
    pz80.PC = W(6);
    pz80.SP = W(8);
    pz80.I = B(10);
    uint8_t flags = B(12) == 255 ? 1 : B(12);
    border = (flags >> 1) & 7;
    pz80.DE.w = W(13);
    pz80.BC_.w = W(15);
    pz80.DE_.w = W(17);
    pz80.HL_.w = W(19);
    pz80.AF_.b.h = B(21);
    pz80.AF_.b.l = B(22);
    pz80.IY.w = W(23);
    pz80.IX.w = W(25);
    pz80.IFF1 = B(27) != 0;
    pz80.IM = SafeIM(B(29) & 3);
}

void ScreenInBank5() {
    screen48 = ram_4000_bfff + 0x4000;
    attrib48 = ram_4000_bfff + 0x5800;
}

// 48K: nothing is paged. ram_at_c000 goes back to bank 0 so that the page at
// 0xC000 cannot land in bank 2 or 5, which alias 0x4000-0xBFFF (F3 skips
// open_file's preparation); the paging ports agree with the bank-5 screen.
void Setup48() {
    rom_at_0000 = ROM1;
    ram_at_c000 = RAM0;
    last7ffdout = 0;
    lastPort1ffdScOut = 0;
    ScreenInBank5();
    Set48kMode();
    Load48ROMs();
    SilenceAy();
}

// Before paging, the screen pointers are made to agree with last7ffdout so
// that Port7ffdOut's bit-3 test sees the truth; port 0x1FFD starts from 0.
void PagingFromScratch() {
    lastPort1ffdScOut = 0;
    if (last7ffdout & 0x08) {
        screen48 = RAM7;
        attrib48 = RAM7 + 6144;
    } else {
        ScreenInBank5();
    }
}

void Setup128(uint8_t port7ffd) {
    Set128kMode();
    Load128ROMs(); // a missing image keeps the ROMs as they are
    PagingFromScratch();
    Port7ffdOut(port7ffd);
    SilenceAy();
}

void SetupScorpion(uint8_t port7ffd, uint8_t port1ffd) {
    snprintf(Mode, sizeof Mode, "Scorpion"); // the paging ports consult it
    Set128kMode();
    LoadScorpionROMs();
    PagingFromScratch();
    Port7ffdOut(port7ffd);
    Port1ffdScOut(port1ffd);
    SilenceAy();
}

void EndOfLoad() {
    if (XLib == 1) reDrawAllScreen();
    init_timer();
}

enum class Machine { Spectrum48, Spectrum128, Scorpion };

// Set by the decompressors when the data did not make exactly a page or 48K.
bool decompress_failed = false;

// What a parsed file brings, before anything of the machine is touched.
struct Staging {
    Machine machine;
    const char *version;     // "v2", "v3", "v3.X" (version 2 and 3 files)
    uint8_t pages[16][PAGE]; // by slot: see Slot()
    bool present[16];
};
Staging staged;

// The staging slot of a .z80 page on each machine; -1 = refused. 48K: slot
// 0 is 0x4000-0x7FFF (page 8), 1 is 0x8000 (page 4), 2 is 0xC000 (page 5);
// 128K and Scorpion: the slot is the bank.
int Slot(Machine machine, uint8_t page) {
    switch (machine) {
    case Machine::Spectrum48: return page == 8 ? 0 : page == 4 ? 1 : page == 5 ? 2 : -1;
    case Machine::Spectrum128: return page >= 3 && page <= 10 ? page - 3 : -1;
    case Machine::Scorpion: return page >= 3 && page <= 18 ? page - 3 : -1;
    }
    return -1;
}

int Slots(Machine machine) {
    return machine == Machine::Spectrum48 ? 3 : machine == Machine::Spectrum128 ? 8 : 16;
}

// Where a staged slot goes, once the machine is set up for the file.
uint8_t *SlotDestination(Machine machine, int slot) {
    if (machine != Machine::Spectrum48) return RamBank(slot);
    return slot == 0 ? ram_4000_bfff + 0x4000 : slot == 1 ? ram_4000_bfff + 0x8000 : ram_at_c000;
}

// The page blocks into the staging area. False after the box of the first
// fault: a page that does not expand to exactly 16384 bytes or runs past
// the end of the file, or a page of the machine that is missing.
bool StageZ80Blocks(Machine machine, size_t offset) {
    memset(staged.present, 0, sizeof staged.present);
    while (offset + 3 <= file_len) {
        uint16_t length = W(offset);
        uint8_t page = B(offset + 2);
        size_t data = offset + 3;
        size_t span = length == 0xFFFF ? PAGE : length;
        int slot = Slot(machine, page);
        if (slot >= 0) {
            if (span > file_len - data) {
                MessageBoxErr("DecompressPage failed !");
                return false;
            }
            DecompressPage(file_buf + data, length, staged.pages[slot], file_len - data);
            if (decompress_failed) return false;
            staged.present[slot] = true;
        } else {
            char text[80];
            snprintf(text, sizeof text, "Loadz80 : Unknown file format : page number %d unknown", page);
            MessageBoxErr(text);
        }
        offset = data + span;
    }
    for (int slot = 0; slot < Slots(machine); slot++)
        if (!staged.present[slot]) {
            Refuse(kBadZ80);
            return false;
        }
    return true;
}

// Version 1: 48 KiB of 0x4000-0xFFFF from offset 30, raw or compressed,
// into slots 0-2.
bool StageZ80v1() {
    static uint8_t work[3 * PAGE];
    uint8_t flags = B(12) == 255 ? 1 : B(12);
    size_t available = file_len > Z80_V1_HEADER ? file_len - Z80_V1_HEADER : 0;
    if (flags & 0x20) {
        Decompress48k(file_buf + Z80_V1_HEADER, work, available);
        if (decompress_failed) return false;
    } else {
        if (available < sizeof work) {
            Refuse(kBadZ80);
            return false;
        }
        memcpy(work, file_buf + Z80_V1_HEADER, sizeof work);
    }
    for (int slot = 0; slot < 3; slot++)
        memcpy(staged.pages[slot], work + size_t(slot) * PAGE, PAGE);
    staged.machine = Machine::Spectrum48;
    return true;
}

// Versions 2 and 3: the extension's version and machine, then the pages.
bool StageZ80v2v3() {
    if (file_len < Z80_V1_HEADER + 1) {
        Refuse(kBadZ80);
        return false;
    }
    uint8_t ext = B(30);
    if (ext != Z80_EXT_V2 && ext != Z80_EXT_V3 && ext != Z80_EXT_V3X) {
        MessageBoxErr("Loadz80 : Unknown file format : buffer[30] value unknown.");
        return false;
    }
    const size_t blocks = 32 + size_t(ext);
    if (file_len < blocks) {
        Refuse(kBadZ80);
        return false;
    }
    int hw = B(34);
    if (ext == Z80_EXT_V2) {
        if (hw == 2)
            hw = 3;
        else if (hw == 3 || hw == 4)
            hw = 4;
    }
    staged.version = ext == Z80_EXT_V2 ? "v2" : ext == Z80_EXT_V3 ? "v3" : "v3.X";
    if (hw <= 2) {
        staged.machine = Machine::Spectrum48;
    } else if (hw == 3) {
        MessageBoxErr("SamRam not supported.");
        return false;
    } else if (hw <= 6) {
        staged.machine = Machine::Spectrum128;
    } else if (hw == HW_SCORPION && ext == Z80_EXT_V3X) {
        staged.machine = Machine::Scorpion;
    } else {
        char text[80];
        snprintf(text, sizeof text, "Loadz80 : Unknown file format : unknown machine type %d", hw);
        MessageBoxErr(text);
        return false;
    }
    return StageZ80Blocks(staged.machine, blocks);
}

// A parsed .z80 (the header in file_buf, the pages staged) onto the machine.
void ApplyZ80() {
    Z80Header();
    if (pz80.PC != 0) {
        Setup48();
        printf(".z80 v1\n");
    } else {
        pz80.PC = W(32);
        SetAyRegisterLatch(B(38));
        switch (staged.machine) {
        case Machine::Spectrum48:
            Setup48();
            printf(".z80 %s 48k\n", staged.version);
            break;
        case Machine::Spectrum128:
            Setup128(B(35));
            for (int i = 0; i < 16; i++)
                SetAyRegister(i, B(39 + size_t(i)));
            printf(".z80 %s 128k\n", staged.version);
            break;
        case Machine::Scorpion:
            SetupScorpion(B(35), B(86));
            for (int i = 0; i < 16; i++)
                SetAyRegister(i, B(39 + size_t(i)));
            printf(".z80 %s Scorpion\n", staged.version);
            break;
        }
    }
    for (int slot = 0; slot < Slots(staged.machine); slot++)
        memcpy(SlotDestination(staged.machine, slot), staged.pages[slot], PAGE);
    if (staged.machine != Machine::Scorpion) snprintf(Mode, sizeof Mode, mode == 1 ? "128" : "48");
    Set_z80times_per_line(35);
}

bool StageZ80(const char *path) {
    if (!ReadSnapshotFile(path, Z80_MAX_FILE)) return false;
    if (file_len < Z80_V1_HEADER) {
        Refuse(kBadZ80);
        return false;
    }
    return W(6) != 0 ? StageZ80v1() : StageZ80v2v3();
}

// A 48K .sna is exactly its size; nothing else needs checking.
bool StageSna48(const char *path) {
    if (!ReadSnapshotFile(path, SNA_48_SIZE)) return false;
    if (file_len != SNA_48_SIZE) {
        Refuse(kBadSna);
        return false;
    }
    return true;
}

void ApplySna48() {
    Setup48();
    SnaHeader();
    CopyFromFile(ram_4000_bfff + 0x4000, SNA_HEADER, 2 * PAGE);
    CopyFromFile(ram_at_c000, SNA_HEADER + 2 * PAGE, PAGE);
    // PC is on the stack, as a RETN would find it.
    pz80.PC = uint16_t(ReadByte(pz80.SP) | (ReadByte(uint16_t(pz80.SP + 1)) << 8));
    pz80.SP = uint16_t(pz80.SP + 2);
    printf(".sna 48k\n");
    snprintf(Mode, sizeof Mode, "48");
    Set_z80times_per_line(35);
}

// The banks after the tail, in file order, leaving out the paged one.
constexpr int kSnaTrailing[] = {0, 1, 3, 4, 6, 7};

// A 128K .sna must hold every bank its paged bank leaves to the tail:
// five, or six when the paged bank is 2 or 5 (a 147487-byte file).
bool StageSna128(const char *path) {
    if (!ReadSnapshotFile(path, SNA_128_LONG_SIZE)) return false;
    const int paged = B(SNA_128_TAIL + 2) & 7;
    size_t need = SNA_128_TAIL + 4;
    for (int bank : kSnaTrailing)
        if (bank != paged) need += PAGE;
    if (file_len < need || (file_len != SNA_128_SIZE && file_len != SNA_128_LONG_SIZE)) {
        Refuse(kBadSna);
        return false;
    }
    return true;
}

void ApplySna128() {
    uint16_t pc = W(SNA_128_TAIL);
    Setup128(B(SNA_128_TAIL + 2));
    pz80.PC = pc;
    SnaHeader();
    CopyFromFile(ram_4000_bfff + 0x4000, SNA_HEADER, 2 * PAGE);
    CopyFromFile(ram_at_c000, SNA_HEADER + 2 * PAGE, PAGE);
    size_t offset = SNA_128_TAIL + 4;
    for (int bank : kSnaTrailing) {
        if (RamBank(bank) == ram_at_c000) continue;
        CopyFromFile(RamBank(bank), offset, PAGE);
        offset += PAGE;
    }
    printf(".sna 128k\n");
    // Mode and timing stay: a 128K .sna on a Pentagon keeps Pentagon timing.
}

// The common frame of every loader: the frame loop stops, the file is
// parsed; only when it is whole does the open dialog's preparation run and
// the file replace the machine. The loop starts again either way.
int Load(const char *path, bool (*stage)(const char *), void (*apply)(), bool prepare) {
    clear_timer();
    if (!stage(path)) {
        init_timer();
        return -1;
    }
    if (prepare) {
        z80Reset(); // zeroes every register but R, clears the halt state, pages TR-DOS out
        ram_at_c000 = RAM0;
    }
    apply();
    EndOfLoad();
    return 0;
}

// The shared walk of both decompressors: ED ED n b is n copies of b, any
// other byte stands for itself. Output past `cap` is cut off; the return
// value is what the data would have produced. `marker` stops at 00 ED ED 00.
size_t Expand(const uint8_t *src, size_t end, uint8_t *dst, size_t cap, bool marker, size_t *produced) {
    size_t out = 0, wanted = 0, i = 0;
    while (i < end) {
        if (marker && i + 3 < end && src[i] == 0x00 && src[i + 1] == 0xED && src[i + 2] == 0xED &&
            src[i + 3] == 0x00)
            break;
        if (src[i] == 0xED && i + 3 < end && src[i + 1] == 0xED) {
            size_t n = src[i + 2];
            size_t room = cap - out;
            size_t fill = n < room ? n : room;
            memset(dst + out, src[i + 3], fill);
            out += fill;
            wanted += n;
            i += 4;
        } else {
            if (out < cap) dst[out++] = src[i];
            wanted++;
            i++;
        }
    }
    *produced = out;
    return wanted;
}

} // namespace

int DecompressPage(const uint8_t *source, uint16_t length, uint8_t *destination, size_t available) {
    size_t produced, wanted;
    if (length == 0xFFFF) {
        produced = wanted = available < PAGE ? available : PAGE;
        memcpy(destination, source, produced);
    } else {
        size_t end = length < available ? length : available;
        wanted = Expand(source, end, destination, PAGE, false, &produced);
    }
    decompress_failed = wanted != PAGE;
    if (decompress_failed) MessageBoxErr("DecompressPage failed !");
    return int(produced);
}

int Decompress48k(const uint8_t *source, uint8_t *destination, size_t available) {
    size_t produced;
    size_t wanted = Expand(source, available, destination, 3 * PAGE, true, &produced);
    decompress_failed = wanted != 3 * PAGE;
    if (decompress_failed) MessageBoxErr("DecompressPage failed !");
    return int(produced);
}

int Load48snap(const char *path) { return Load(path, StageSna48, ApplySna48, false); }
int Load128_131103_snap(const char *path) { return Load(path, StageSna128, ApplySna128, false); }
int Loadz80(const char *path) { return Load(path, StageZ80, ApplyZ80, false); }

int OpenSnapshotFile(const char *path, const char **warning) {
    size_t len = strlen(path);
    bool (*stage)(const char *) = nullptr;
    void (*apply)() = nullptr;
    *warning = nullptr;
    if (len > 0 && path[len - 1] == '/') {
        *warning = "Directory selected !";
    } else if (len <= 4) {
        *warning = "Unknown file type !";
    } else if (strcasecmp(path + len - 3, "sna") == 0) {
        struct stat st;
        off_t size = stat(path, &st) == 0 ? st.st_size : -1;
        if (size == off_t(SNA_48_SIZE))
            stage = StageSna48, apply = ApplySna48;
        else if (size == off_t(SNA_128_SIZE) || size == off_t(SNA_128_LONG_SIZE))
            stage = StageSna128, apply = ApplySna128;
        else
            *warning = "Unknown .sna format !";
    } else if (strcasecmp(path + len - 3, "z80") == 0) {
        stage = StageZ80, apply = ApplyZ80;
    } else {
        *warning = "Unknown file type !";
    }
    if (!stage) return 1;
    return Load(path, stage, apply, true);
}
