// Snapshot saving: a version 3 .z80 with every page stored raw (length
// 0xFFFF). 48K: pages 4, 5, 8; 128K and Pentagon: hardware mode 4, pages
// 3-10; Scorpion: the 55-byte extension, hardware mode 10, pages 3-18 and
// port 0x1FFD in byte 86, which the loader takes back as a Scorpion. R is
// not saved. The file is written beside the target and renamed over
// it only when every byte arrived, so a failed save keeps the old file; a
// file the user may not write is refused, not replaced.
#include "snapshot/snapshot.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "core/file_io.h"
#include "core/memory.h"
#include "core/ui.h"
#include "core/z80.h"
#include "core/msgbox.h"
#include "sound/sound.h"

namespace {

struct Saving {
    char filenameT[4096] = ""; // the path chosen, with ".z80" added when it had none
};
Saving saving;

constexpr size_t PAGE = 16384;
uint8_t save_buf[Z80_MAX_FILE];

void Complain(const char *format, const char *arg) {
    char text[4200];
    snprintf(text, sizeof text, format, arg);
    MessageBoxErr(text);
}

void Put16(size_t offset, uint16_t value) {
    save_buf[offset] = uint8_t(value);
    save_buf[offset + 1] = uint8_t(value >> 8);
}

// Header and extension; returns where the first page block goes.
size_t BuildHeader(uint8_t ext_length, uint8_t hardware, uint8_t port7ffd) {
    memset(save_buf, 0, 87);
    save_buf[0] = pz80.AF.b.h;
    save_buf[1] = pz80.AF.b.l;
    Put16(2, pz80.BC.w);
    Put16(4, pz80.HL.w);
    // 6, 7: PC 0 marks version 2 or later
    Put16(8, pz80.SP);
    save_buf[10] = pz80.I;
    // 11: R is not saved; 12 bit 0 (R bit 7) and bit 5 (compressed) stay 0.
    // A border above 7 (from a .sna) must not spill into the other flags.
    save_buf[12] = uint8_t((border & 7) << 1);
    Put16(13, pz80.DE.w);
    Put16(15, pz80.BC_.w);
    Put16(17, pz80.DE_.w);
    Put16(19, pz80.HL_.w);
    save_buf[21] = pz80.AF_.b.h;
    save_buf[22] = pz80.AF_.b.l;
    Put16(23, pz80.IY.w);
    Put16(25, pz80.IX.w);
    // One flag stands for IFF1 and IFF2; other readers (and .sna, which
    // keeps only IFF2) must see the same state in both bytes.
    save_buf[27] = pz80.IFF1;
    save_buf[28] = pz80.IFF1;
    save_buf[29] = pz80.IM;
    save_buf[30] = ext_length;
    Put16(32, pz80.PC);
    save_buf[34] = hardware;
    save_buf[35] = port7ffd;
    save_buf[38] = uint8_t(AyRegisterLatch());
    for (int i = 0; i < 15; i++) save_buf[39 + i] = AyRegister(i); // register 15 is never saved
    return 32 + size_t(ext_length);
}

size_t PutPage(size_t offset, uint8_t page, const uint8_t *data) {
    Put16(offset, 0xFFFF);
    save_buf[offset + 2] = page;
    memcpy(save_buf + offset + 3, data, PAGE);
    return offset + 3 + PAGE;
}

size_t BuildSnapshot() {
    size_t end;
    if (ModeIs("Scorpion")) {
        end = BuildHeader(55, 10, last7ffdout);
        save_buf[86] = lastPort1ffdScOut;
        for (int bank = 0; bank < 16; bank++)
            end = PutPage(end, uint8_t(3 + bank), RamBank(bank));
    } else if (ModeIs("128") || ModeIs("Pentagon")) {
        end = BuildHeader(54, 4, last7ffdout);
        for (int bank = 0; bank < 8; bank++)
            end = PutPage(end, uint8_t(3 + bank), RamBank(bank));
    } else {
        end = BuildHeader(54, 0, 0);
        end = PutPage(end, 4, ram_4000_bfff + 0x8000);
        end = PutPage(end, 5, ram_at_c000);
        end = PutPage(end, 8, ram_4000_bfff + 0x4000);
    }
    return end;
}

// Through a temporary beside the target (a link's target), renamed over
// it only when all of it is written: a target the user may not write is
// refused, an existing file keeps its mode.
int ReplaceFile(const char *path, const uint8_t *data, size_t length) {
    SafeFile file;
    if (SafeFileCreate(file, path) != 0) {
        Complain("Error creating %s", path);
        return -1;
    }
    if (fwrite(data, 1, length, file.stream) != length) {
        SafeFileAbort(file);
        Complain("Error writing %s", path);
        return -1;
    }
    if (SafeFileCommit(file) != 0) {
        Complain("Error writing %s", path);
        return -1;
    }
    return 0;
}

} // namespace

const char *SnapshotSavePath() { return saving.filenameT; }

int SaveZ80(const char *path) {
    size_t length = BuildSnapshot();
    return ReplaceFile(path, save_buf, length);
}

int SaveSnapshotFile(const char *path, const char **warning) {
    *warning = nullptr;
    size_t len = strlen(path);
    if (len > 0 && path[len - 1] == '/') {
        *warning = "Directory selected !";
        return 1;
    }
    bool has_ext = len >= 4 && strcasecmp(path + len - 4, ".z80") == 0;
    int n = snprintf(saving.filenameT, sizeof saving.filenameT, has_ext ? "%s" : "%s.z80", path);
    if (n >= int(sizeof saving.filenameT)) {
        Complain("Error creating %s", path);
        return -1;
    }
    struct stat st;
    if (stat(saving.filenameT, &st) == 0) return 2;
    return SaveZ80(saving.filenameT);
}

int saveIt() {
    int result = SaveZ80(saving.filenameT);
    ui_FocusDrawingArea();
    return result;
}
