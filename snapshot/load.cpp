// Snapshot loading: .sna of 48K and 128K, .z80 versions 1 to 3 for 48K and
// 128K machines, and the .z80 Scorpion layout that SaveZ80 writes (version 3
// with the 55-byte extension, hardware mode 10, pages 3-18, port 0x1FFD in
// byte 86). SamRam and every other hardware mode are refused. The whole file
// is read into one static buffer first, so every field and page is checked
// against the bytes that really arrived.
#include "snapshot/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Opens and reads the whole file (up to `limit` bytes); false after the
// open failure's message.
bool ReadSnapshotFile(const char *path, size_t limit) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        Complain("Unable to open %s", path);
        return false;
    }
    file_len = 0;
    while (file_len < limit) {
        ssize_t n = read(fd, file_buf + file_len, limit - file_len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        file_len += size_t(n);
    }
    close(fd);
    return true;
}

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
    screen48 = CPU12 + 0x4000;
    attrib48 = CPU12 + 0x5800;
}

// 48K: nothing is paged. new_ram goes back to bank 0 so that the page at
// 0xC000 cannot land in bank 2 or 5, which alias 0x4000-0xBFFF (F3 skips
// open_file's preparation); the paging ports agree with the bank-5 screen.
void Setup48() {
    new_rom = ROM1;
    new_ram = RAM0;
    last7ffdout = 0;
    lastPort1ffdScOut = 0;
    ScreenInBank5();
    Set48kMode();
    Load48ROMs();
    Zamolchi();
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
    Zamolchi();
}

void SetupScorpion(uint8_t port7ffd, uint8_t port1ffd) {
    snprintf(Mode, sizeof Mode, "Scorpion"); // the paging ports consult it
    Set128kMode();
    LoadScorpionROMs();
    PagingFromScratch();
    Port7ffdOut(port7ffd);
    Port1ffdScOut(port1ffd);
    Zamolchi();
}

void EndOfLoad() {
    if (XLib == 1) reDrawAllScreen();
    init_timer();
}

enum class Machine { Spectrum48, Spectrum128, Scorpion };

// Where a .z80 page goes on each machine; nullptr = refused.
uint8_t *PageDestination(Machine machine, uint8_t page) {
    switch (machine) {
    case Machine::Spectrum48:
        if (page == 4) return CPU12 + 0x8000;
        if (page == 5) return new_ram;
        if (page == 8) return CPU12 + 0x4000;
        return nullptr;
    case Machine::Spectrum128: return page >= 3 && page <= 10 ? RamBank(page - 3) : nullptr;
    case Machine::Scorpion: return page >= 3 && page <= 18 ? RamBank(page - 3) : nullptr;
    }
    return nullptr;
}

void LoadZ80Blocks(Machine machine, size_t offset) {
    while (offset + 3 <= file_len) {
        uint16_t length = W(offset);
        uint8_t page = B(offset + 2);
        size_t data = offset + 3;
        uint8_t *dst = PageDestination(machine, page);
        if (dst) {
            DecompressPage(file_buf + data, length, dst, file_len - data);
        } else {
            char text[80];
            snprintf(text, sizeof text, "Loadz80 : Unknown file format : page number %d unknown", page);
            MessageBoxErr(text);
        }
        offset = data + (length == 0xFFFF ? PAGE : length);
    }
}

// Version 1: 48 KiB of 0x4000-0xFFFF from offset 30, raw or compressed.
void LoadZ80v1() {
    static uint8_t work[3 * PAGE];
    Setup48();
    printf(".z80 v1\n");
    uint8_t flags = B(12) == 255 ? 1 : B(12);
    size_t available = file_len > Z80_V1_HEADER ? file_len - Z80_V1_HEADER : 0;
    size_t got;
    if (flags & 0x20) {
        got = size_t(Decompress48k(file_buf + Z80_V1_HEADER, work, available));
    } else {
        got = available < sizeof work ? available : sizeof work;
        memcpy(work, file_buf + Z80_V1_HEADER, got);
    }
    size_t low = got < 2 * PAGE ? got : 2 * PAGE;
    memcpy(CPU12 + 0x4000, work, low);
    memcpy(new_ram, work + low, got - low);
}

// Versions 2 and 3. False when the file was refused.
bool LoadZ80v2v3(Machine *machine) {
    uint8_t ext = B(30);
    if (ext != Z80_EXT_V2 && ext != Z80_EXT_V3 && ext != Z80_EXT_V3X) {
        MessageBoxErr("Loadz80 : Unknown file format : buffer[30] value unknown.");
        return false;
    }
    pz80.PC = W(32);
    register_latch = B(38);
    int hw = B(34);
    if (ext == Z80_EXT_V2) {
        if (hw == 2)
            hw = 3;
        else if (hw == 3 || hw == 4)
            hw = 4;
    }
    const char *version = ext == Z80_EXT_V2 ? "v2" : ext == Z80_EXT_V3 ? "v3" : "v3.X";
    size_t blocks = 32 + size_t(ext);
    if (hw <= 2) {
        *machine = Machine::Spectrum48;
        Setup48();
        printf(".z80 %s 48k\n", version);
    } else if (hw == 3) {
        MessageBoxErr("SamRam not supported.");
        return false;
    } else if (hw <= 6) {
        *machine = Machine::Spectrum128;
        Setup128(B(35));
        for (int i = 0; i < 16; i++)
            Regs[i] = B(39 + size_t(i));
        printf(".z80 %s 128k\n", version);
    } else if (hw == HW_SCORPION && ext == Z80_EXT_V3X) {
        *machine = Machine::Scorpion;
        SetupScorpion(B(35), B(86));
        for (int i = 0; i < 16; i++)
            Regs[i] = B(39 + size_t(i));
        printf(".z80 %s Scorpion\n", version);
    } else {
        char text[80];
        snprintf(text, sizeof text, "Loadz80 : Unknown file format : unknown machine type %d", hw);
        MessageBoxErr(text);
        return false;
    }
    LoadZ80Blocks(*machine, blocks);
    return true;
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
    if (wanted != PAGE) MessageBoxErr("DecompressPage failed !");
    return int(produced);
}

int Decompress48k(const uint8_t *source, uint8_t *destination, size_t available) {
    size_t produced;
    size_t wanted = Expand(source, available, destination, 3 * PAGE, true, &produced);
    if (wanted != 3 * PAGE) MessageBoxErr("DecompressPage failed !");
    return int(produced);
}


int Load48snap(const char *path) {
    clear_timer();
    if (!ReadSnapshotFile(path, SNA_48_SIZE)) {
        init_timer();
        return -1;
    }
    Setup48();
    SnaHeader();
    CopyFromFile(CPU12 + 0x4000, SNA_HEADER, 2 * PAGE);
    CopyFromFile(new_ram, SNA_HEADER + 2 * PAGE, PAGE);
    // PC is on the stack, as a RETN would find it.
    pz80.PC = uint16_t(ReadByte(pz80.SP) | (ReadByte(uint16_t(pz80.SP + 1)) << 8));
    pz80.SP = uint16_t(pz80.SP + 2);
    printf(".sna 48k\n");
    EndOfLoad();
    snprintf(Mode, sizeof Mode, "48");
    Set_z80times_per_line(35);
    return 0;
}

int Load128_131103_snap(const char *path) {
    clear_timer();
    if (!ReadSnapshotFile(path, SNA_128_LONG_SIZE)) {
        init_timer();
        return -1;
    }
    uint16_t pc = W(SNA_128_TAIL);
    Setup128(B(SNA_128_TAIL + 2));
    pz80.PC = pc;
    SnaHeader();
    CopyFromFile(CPU12 + 0x4000, SNA_HEADER, 2 * PAGE);
    CopyFromFile(new_ram, SNA_HEADER + 2 * PAGE, PAGE);
    size_t offset = SNA_128_TAIL + 4;
    static const int trailing[] = {0, 1, 3, 4, 6, 7};
    for (int bank : trailing) {
        if (RamBank(bank) == new_ram) continue;
        CopyFromFile(RamBank(bank), offset, PAGE);
        offset += PAGE;
    }
    printf(".sna 128k\n");
    // Mode and timing stay: a 128K .sna on a Pentagon keeps Pentagon timing.
    EndOfLoad();
    return 0;
}

int Loadz80(const char *path) {
    clear_timer();
    if (!ReadSnapshotFile(path, Z80_MAX_FILE)) {
        init_timer();
        return -1;
    }
    Z80Header();
    bool loaded = true;
    Machine machine = Machine::Spectrum48;
    if (pz80.PC != 0)
        LoadZ80v1();
    else
        loaded = LoadZ80v2v3(&machine);
    EndOfLoad();
    // A refused file leaves the model as it was.
    if (!loaded) return -1;
    if (machine != Machine::Scorpion) snprintf(Mode, sizeof Mode, mode == 1 ? "128" : "48");
    Set_z80times_per_line(35);
    return 0;
}

int OpenSnapshotFile(const char *path, const char **warning) {
    size_t len = strlen(path);
    int (*loader)(const char *) = nullptr;
    *warning = nullptr;
    if (len > 0 && path[len - 1] == '/') {
        *warning = "Directory selected !";
    } else if (len <= 4) {
        *warning = "Unknown file type !";
    } else if (strcasecmp(path + len - 3, "sna") == 0) {
        struct stat st;
        off_t size = stat(path, &st) == 0 ? st.st_size : -1;
        if (size == off_t(SNA_48_SIZE))
            loader = Load48snap;
        else if (size == off_t(SNA_128_SIZE) || size == off_t(SNA_128_LONG_SIZE))
            loader = Load128_131103_snap;
        else
            *warning = "Unknown .sna format !";
    } else if (strcasecmp(path + len - 3, "z80") == 0) {
        loader = Loadz80;
    } else {
        *warning = "Unknown file type !";
    }
    if (!loader) return 1;
    z80Reset(); // zeroes every register but R, clears the halt state, pages TR-DOS out
    new_ram = RAM0;
    return loader(path);
}
