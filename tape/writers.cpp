// The tape writers: TAP (the ROM blocks only, each a length and its bytes),
// TZX (every block in the layouts of the format, version 1.13 unless the
// tape brings its own version) and WAV (the tape synthesised once, block by
// block in store order from the start of the tape, as 8-bit mono at 44100
// samples a second); and the non-widget half of " Save as ".
// Not here: loops, jumps and groups are not followed into the WAV (the
// format dialog offers WAV only for a tape without loops, jumps and stops).
// Ways in: SaveTAP, SaveTZX, SaveWAV, TapeSaveChosen, tape_SaveIt.
#include "tape/deck.h"
#include "tape/writers.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/file_io.h"
#include "core/msgbox.h"
#include "tape/tape.h"

namespace {

// The whole tape as one signal, the WAV writer's scratch (20 MiB: static storage).
unsigned char wav_signal[TAPE_BUFFER_BYTES];

struct SaveAs {
    char target[4096] = ""; // filenameT: the path being saved
};
SaveAs save_as;

// A file being written: bytes go to the safe file, the first failure is kept.
class Out {
  public:
    explicit Out(SafeFile &f) : f_(f) {}
    void Bytes(const void *p, size_t n) {
        if (ok_ && n && fwrite(p, 1, n, f_.stream) != n) ok_ = false;
    }
    void U8(unsigned v) {
        const uint8_t b = uint8_t(v);
        Bytes(&b, 1);
    }
    void U16(unsigned v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    bool ok() const { return ok_; }

  private:
    SafeFile &f_;
    bool ok_ = true;
};

void Complain(const char *format, const char *path) {
    char text[4200];
    snprintf(text, sizeof text, format, path);
    MessageBoxErr(text);
}

// Opens the temporary for `path`; false after the writer's error box.
bool Create(SafeFile &f, const char *path, const char *writer) {
    if (SafeFileCreate(f, path) == 0) return true;
    char format[128];
    snprintf(format, sizeof format, "%s : Can't create %%s. You must be able to write this directory.",
             writer);
    Complain(format, path);
    return false;
}

// Renames the temporary over the target when everything was written.
int Finish(SafeFile &f, const Out &out, const char *path, const char *writer) {
    if (out.ok() && SafeFileCommit(f) == 0) return 0;
    if (!out.ok()) SafeFileAbort(f);
    char format[128];
    snprintf(format, sizeof format, "%s : can't write %%s", writer);
    Complain(format, path);
    return -1;
}

// The body of a block whose fixed fields are its parameter record, then its data.
void RecordAndData(Out &out, const TapeBlock *p, size_t record_size) {
    std::vector<uint8_t> record(record_size, 0);
    const size_t n = p->params_length < record_size ? p->params_length : record_size;
    if (n) memcpy(record.data(), p->params, n);
    out.Bytes(record.data(), record.size());
    out.Bytes(p->data, size_t(p->length));
}

// A count in a field of `most`: a block never claims more than it writes.
uint32_t Fit(int32_t length, uint32_t unit, uint32_t most) {
    const uint32_t n = length < 0 ? 0 : uint32_t(length) / unit;
    return n < most ? n : most;
}

// One block in the TZX layout; false for a kind the format has no layout for.
bool WriteTzxBlock(Out &out, const TapeBlock *p) {
    out.U8(p->kind);
    switch (p->kind) {
    case 0x10: RecordAndData(out, p, sizeof(RomBlockParams)); return true;
    case 0x11: RecordAndData(out, p, sizeof(TurboBlockParams)); return true;
    case 0x12: RecordAndData(out, p, sizeof(PureToneParams)); return true;
    case 0x14: RecordAndData(out, p, sizeof(PureDataParams)); return true;
    case 0x15: RecordAndData(out, p, sizeof(DirectRecParams)); return true;
    case 0x13: {
        const uint32_t m = Fit(p->length, 2, 255);
        out.U8(m);
        out.Bytes(p->data, 2 * m);
        return true;
    }
    case 0x20:
    case 0x23:
    case 0x24: out.U16(TapeParam16(p)); return true;
    case 0x22:
    case 0x25: return true;
    case 0x21:
    case 0x30: {
        const uint32_t l = Fit(p->length, 1, 255);
        out.U8(l);
        out.Bytes(p->data, l);
        return true;
    }
    case 0x32: {
        const uint32_t l = Fit(p->length, 1, 0xFFFF);
        out.U16(l);
        out.Bytes(p->data, l);
        return true;
    }
    case 0x33: {
        const uint32_t m = Fit(p->length, 3, 255);
        out.U8(m);
        out.Bytes(p->data, 3 * m);
        return true;
    }
    case 0x35: {
        char ident[16];
        memset(ident, ' ', sizeof ident);
        memcpy(ident, p->params, p->params_length < 16 ? p->params_length : 16);
        out.Bytes(ident, sizeof ident);
        out.U32(uint32_t(p->length));
        out.Bytes(p->data, size_t(p->length));
        return true;
    }
    case 0x5A: {
        const uint8_t *v = static_cast<const uint8_t *>(p->params);
        out.Bytes("XTape!\x1A", 7);
        out.U8(p->params_length > 0 ? v[0] : 1);
        out.U8(p->params_length > 1 ? v[1] : 13);
        return true;
    }
    }
    return false;
}

const char *WriterName(const char *format) {
    return strcmp(format, "tap") == 0 ? "SaveTAP" : strcmp(format, "wav") == 0 ? "SaveWAV" : "SaveTZX";
}

// The samples of a WAV file: 250 for a high level, 0 for a low one.
constexpr uint8_t kWavHigh = 250, kWavLow = 0;
constexpr uint32_t kProgressStep = 1000000;

} // namespace

int SaveTAP(const char *path) {
    if (!tape_store.first) return 0;
    SafeFile f;
    if (!Create(f, path, "SaveTAP")) return -1;
    Out out(f);
    for (const TapeBlock *p = tape_store.first; p && out.ok(); p = p->next) {
        if (p->kind != 0x10) continue;
        const uint32_t n = uint32_t(p->length) & 0xFFFF;
        out.U16(n);
        out.Bytes(p->data, n);
    }
    return Finish(f, out, path, "SaveTAP");
}

int SaveTZX(const char *path) {
    if (!tape_store.first) return 0;
    SafeFile f;
    if (!Create(f, path, "SaveTZX")) return -1;
    Out out(f);
    // The tape's own version block is the header; else version 1.13.
    if (tape_store.first->kind != 0x5A) out.Bytes("ZXTape!\x1A\x01\x0D", 10);
    for (const TapeBlock *p = tape_store.first; p && out.ok(); p = p->next) {
        if (!WriteTzxBlock(out, p)) {
            SafeFileAbort(f);
            char text[128];
            snprintf(text, sizeof text, "SaveTZX : Unknown ID=#%X. This is BUG. Report it.", p->kind);
            MessageBoxErr(text);
            return -1;
        }
    }
    return Finish(f, out, path, "SaveTZX");
}

int SaveWAV(const char *path) {
    if (!tape_store.first) return 0;
    SafeFile f;
    if (!Create(f, path, "SaveWAV")) return -1;
    const uint32_t s = FillWholeTape(wav_signal);

    // The data chunk holds a leading 0 and the S samples; a pad byte keeps
    // the chunks at even sizes.
    const uint32_t data = s + 1, pad = data & 1;
    Out out(f);
    out.Bytes("RIFF", 4);
    out.U32(36 + data + pad);
    out.Bytes("WAVEfmt ", 8);
    out.U32(16);
    out.U16(1);     // PCM
    out.U16(1);     // mono
    out.U32(44100); // samples a second
    out.U32(44100); // bytes a second
    out.U16(1);     // block align
    out.U16(8);     // bits a sample
    out.Bytes("data", 4);
    out.U32(data);
    out.U8(0);
    static uint8_t chunk[65536];
    uint32_t used = 0;
    for (uint32_t i = 0; i < s && out.ok(); i++) {
        if (i % kProgressStep == 0)
            printf("Writing %s. %d%c done...\n", path, int(uint64_t(i) * 100 / s), '%');
        chunk[used++] = b2bget(wav_signal, i) ? kWavHigh : kWavLow;
        if (used == sizeof chunk) {
            out.Bytes(chunk, used);
            used = 0;
        }
    }
    out.Bytes(chunk, used);
    if (pad) out.U8(0);
    const int result = Finish(f, out, path, "SaveWAV");
    if (result == 0) printf("Writing %s. 100%c done.\n", path, '%');
    return result;
}

int TapeSaveAsAllowed() {
    if (tape_store.first) return 1;
    MessageBoxErr("Nothing to save !");
    return 0;
}

int TapeSaveFormatAllowed(const char *format) {
    if (strcmp(format, "tzx") == 0) return tape_store.first != nullptr;
    if (strcmp(format, "tap") == 0) return AllBlocksAreRomBlocks();
    if (strcmp(format, "wav") == 0) return TapeWritableAsWav();
    return 0;
}

int TapeSaveAs(const char *path, const char *format) {
    if (strcmp(format, "tap") == 0) return SaveTAP(path);
    if (strcmp(format, "wav") == 0) return SaveWAV(path);
    if (strcmp(format, "tzx") == 0) return SaveTZX(path);
    return -1;
}

int TapeSaveChosen(const char *path, const char *format, const char **warning) {
    *warning = nullptr;
    const size_t len = strlen(path), flen = strlen(format);
    if (len > 0 && path[len - 1] == '/') {
        *warning = "Directory selected !";
        return 1;
    }
    // The extension with its dot: "mytap" is a name, not a name with an extension.
    const bool has_ext =
        len > flen && path[len - flen - 1] == '.' && strcasecmp(path + len - flen, format) == 0;
    const int n = snprintf(save_as.target, sizeof save_as.target, has_ext ? "%s" : "%s.%s", path, format);
    if (n < 0 || size_t(n) >= sizeof save_as.target) {
        char text[256];
        snprintf(text, sizeof text, "%s : Can't create %%s. You must be able to write this directory.",
                 WriterName(format));
        Complain(text, path);
        save_as.target[0] = 0;
        return -1;
    }
    struct stat st;
    if (lstat(save_as.target, &st) == 0) return 2;
    return TapeSaveAs(save_as.target, format);
}

const char *TapeSaveTarget() { return save_as.target; }

int tape_SaveIt(const char *format) { return save_as.target[0] ? TapeSaveAs(save_as.target, format) : -1; }
