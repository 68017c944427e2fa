// The tape image readers: TAP (length-prefixed ROM blocks), TZX (the blocks
// of the TZX format 1.13 that the store has kinds for) and WAV (8 or 16-bit
// PCM, mono or stereo, 11025/22050/44100 Hz, made into one direct-recording
// block), and the archive-info and hardware texts.
// A file that ends inside a block gives zeros for the missing bytes, except
// a custom-info block, whose 32-bit length could ask for gigabytes: it keeps
// the bytes that are there. A WAV whose data size is larger than the file
// is read as far as the file goes. Only regular files are read (a FIFO or
// a device named as a tape gives the open failure's message).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "core/file_io.h"
#include "core/msgbox.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

// The hardware texts of the last hardware-type block, and its entries.
struct ReaderScratch {
    // tape_hinfo hands out a pointer to this text, so it has to outlive the call; the next call
    // overwrites it.
    char hardware_info_text[65536] = "";
    uint8_t hardware[765] = {}; // up to 255 entries of three bytes
};
ReaderScratch scratch;

// A file opened for reading, closed on every way out: only a regular file,
// opened without blocking, and read no further than the size it had when
// it was opened (a file that grows meanwhile is not followed).
struct File {
    long long size = 0; // as fstat gave it (declared first: the opening fills it in)
    long long left = 0; // bytes of it not yet read
    FILE *f;
    // With no file open, left stays 0. Take then asks for nothing and does not touch the null f,
    // so a File that failed to open acts like an empty one.
    explicit File(const char *path) : f(OpenRegularFile(path, &size)) { left = f ? size : 0; }
    ~File() {
        if (f) fclose(f);
    }
    // The destructor closes f, so a copy would close the same stream a second time.
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    size_t Take(void *dst, size_t n) {
        // Every read comes through here and is cut to the bytes still counted in left. With 3
        // bytes left, a request for 10 becomes 3. The result may be short, and it is the callers
        // that decide whether to fill, stop or fail.
        if ((long long)n > left) n = size_t(left);
        size_t got = n ? fread(dst, 1, n, f) : 0;
        left -= (long long)got;
        return got;
    }
    // The next byte, or EOF at the end.
    int Byte() {
        uint8_t b;
        // The byte comes back as 0 to 255, so a data byte of 0xFF stays distinct from the negative
        // EOF.
        return Take(&b, 1) == 1 ? b : EOF;
    }
    // n bytes into dst, the missing ones zero; the bytes that were there.
    size_t Read(void *dst, size_t n) {
        size_t got = Take(dst, n);
        if (got < n) memset(static_cast<uint8_t *>(dst) + got, 0, n - got);
        return got;
    }
    // Allocates all n bytes before reading, so use it only where the format bounds n: the callers
    // pass 8, 16 or 24-bit lengths, at most 16777215 bytes. A 32-bit length belongs in BytesThere.
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> v(n);
        Read(v.data(), n);
        return v;
    }
    // Only what the file still holds, of at most n bytes.
    std::vector<uint8_t> BytesThere(uint32_t n) {
        std::vector<uint8_t> v;
        uint8_t chunk[65536];
        // The vector grows by what was really read, not by the length claimed. If a block claims
        // 4000000000 bytes and 100 are left, the first pass wants 65536, gets 100, keeps those and
        // stops.
        while (n) {
            size_t want = n < sizeof chunk ? n : sizeof chunk;
            size_t got = Take(chunk, want);
            v.insert(v.end(), chunk, chunk + got);
            if (got < want) break;
            n -= uint32_t(got);
        }
        return v;
    }
    long long Size() const { return size; }
};

// Tape and WAV files store numbers low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, since shifting a value of 0x80 or more by
// 24 would not fit a signed int.
uint32_t U32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The format must hold exactly one %s, which takes the path. A very long path is cut to fit the
// text.
void Error(const char *format, const char *path) {
    char text[1200];
    snprintf(text, sizeof text, format, path);
    MessageBoxErr(text);
}

// Returns either a literal or the caller's own buffer, so that buffer must live as long as the
// label is in use. Type 0x0A, for instance, writes "<UNKNOWN (a)> : " into it.
const char *ArchiveLabel(uint8_t type, char *unknown, size_t size) {
    switch (type) {
    case 0x00: return "Full Title : ";
    case 0x01: return "Software House / Publisher : ";
    case 0x02: return "Author(s) : ";
    case 0x03: return "Year of Publication : ";
    case 0x04: return "Language : ";
    case 0x05: return "Game/Utility Type : ";
    case 0x06: return "Price : ";
    case 0x07: return "Protection Scheme / Loader : ";
    case 0x08: return "Origin : ";
    case 0xFF: return "Comment(s) : ";
    }
    snprintf(unknown, size, "<UNKNOWN (%x)> : ", type);
    return unknown;
}

// Appends up to n bytes of s to the text of `size` bytes.
void Append(char *text, size_t &used, size_t size, const char *s, size_t n) {
    // Stops at n bytes, at a zero byte or when only the place for the terminator is left,
    // whichever comes first. Text that does not fit is dropped silently, and used stays below
    // size.
    for (size_t i = 0; i < n && s[i] && used + 1 < size; i++)
        text[used++] = s[i];
    text[used] = 0;
}

// The entries of an archive-info body; `first` stops after one.
char *ArchiveText(const uint8_t *body, int32_t length, bool first) {
    // The short form holds 300 characters and the terminator. The buffer comes from malloc and
    // passes to the caller, who must free it.
    const size_t size = first ? 301 : 65536;
    char *text = static_cast<char *>(malloc(size));
    size_t used = 0;
    text[0] = 0;
    // The first byte of the body is the number of entries; an empty body has none and gives an
    // empty string.
    const int count = length >= 1 ? body[0] : 0;
    int32_t pos = 1;
    int shown = 0;
    // Both the count and the body's length bound the loop, so an entry is begun only if its type
    // and length bytes are inside the body.
    for (int i = 0; i < count && pos + 2 <= length; i++) {
        const uint8_t type = body[pos];
        int32_t n = body[pos + 1];
        pos += 2;
        // An entry that claims more than the body holds is cut to the rest. In a 10-byte body, an
        // entry starting at 1 has its text at 3, so a claimed length of 20 becomes 7.
        if (n > length - pos) n = length - pos;
        char unknown[32];
        const char *label = ArchiveLabel(type, unknown, sizeof unknown);
        Append(text, used, size, label, strlen(label));
        Append(text, used, size, reinterpret_cast<const char *>(body + pos), size_t(n));
        pos += n;
        shown++;
        if (first) break;
        Append(text, used, size, "\n", 1);
    }
    if (first) {
        // The dots depend on the count the body declares, as the loop has stopped after the first
        // entry.
        if (count > 1) Append(text, used, size, " ...", 4);
    } else if (shown && used > 0) {
        text[--used] = 0;
    }
    return text;
}

} // namespace

// The caller frees the text with free(), as ReadTZX does; the text from tape_hinfo must not be
// freed.
char *tape_GAInfo(const uint8_t *body, int32_t length) { return ArchiveText(body, length, false); }
char *tape_GAInfo1st(const uint8_t *body, int32_t length) { return ArchiveText(body, length, true); }

// Takes count entries of three bytes each: type, id and value. The text it returns is the shared
// one in scratch, so a caller that needs it after the next call must copy it.
const char *tape_hinfo(int count, const uint8_t *entries) {
    size_t used = 0;
    scratch.hardware_info_text[0] = 0;
    for (int i = 0; i < count; i++) {
        const uint8_t type = entries[3 * i], id = entries[3 * i + 1], value = entries[3 * i + 2];
        char unknown_name[80], unknown_value[40];
        const char *name = TzxHardwareName(type, id);
        if (!name) {
            snprintf(unknown_name, sizeof unknown_name,
                     "UNKNOWN HARDWARE : Hardware Type =%d Hardware ID =%d", type, id);
            name = unknown_name;
        }
        const char *what;
        switch (value) {
        case 0:
            what = "00 - The tape RUNS on this machine or with this hardware,but may or\nmay not use the "
                   "hardware or "
                   "special features of the machine.";
            break;
        case 1:
            what = "01 - The tape USES the hardware or special features of the machine,\nsuch as extra "
                   "memory or a "
                   "sound chip.";
            break;
        case 2:
            what = "02 - The tape RUNS but it DOESN'T use the hardware or special\nfeatures of the machine.";
            break;
        case 3: what = "03 - The tape DOESN'T RUN on this machine or with this hardware."; break;
        default:
            snprintf(unknown_value, sizeof unknown_value, "UNKNOWN VALUE = %d", value);
            what = unknown_value;
        }
        // Every entry but the last is followed by a dashed line. snprintf returns the length the
        // whole entry needs, even when it was cut short.
        int w = snprintf(scratch.hardware_info_text + used, sizeof scratch.hardware_info_text - used,
                         i + 1 < count ? "%s :\n%s\n-----\n" : "%s :\n%s", name, what);
        // An entry that did not fit ends the list. used is not moved on, so it does not pass the
        // end of the buffer, and the text stays terminated where snprintf cut it.
        if (w < 0 || used + size_t(w) >= sizeof scratch.hardware_info_text) break;
        used += size_t(w);
    }
    return scratch.hardware_info_text;
}

int ReadTAP(const char *path) {
    // The old tape goes before the new file is opened, so a failed open leaves no tape loaded.
    FreeTape();
    File file(path);
    if (!file.f) {
        Error("ReadTAP : %s - can't open file", path);
        return -1;
    }
    for (;;) {
        uint8_t h[2];
        // The end of the file between blocks is the normal way out. A single stray byte there also
        // ends the reading without an error.
        if (file.Read(h, 2) < 2) break;
        const uint16_t n = U16(h);
        std::vector<uint8_t> data(n);
        // Unlike in ReadTZX, a block cut short is an error here. The return skips
        // tape_SetActiveAndPause, and the blocks added before it are not removed.
        if (file.Read(data.data(), n) < n) {
            Error("ReadTAP %s : Corrupted file !", path);
            return -1;
        }
        // An empty block has no flag byte, and TakeBlock reads data[0], so it is left out of the
        // store.
        if (n == 0) {
            printf("Zero-length Block !\n");
            continue;
        }
        // A TAP file holds no pauses, so each block gets one of 1000 ms, the same as TapeTrapSave
        // gives.
        RomBlockParams p{1000, n};
        AddTapeBlock("", 0x10, n, data.data(), sizeof p, &p, 1);
    }
    // With no blocks first is null and the call returns at once, so an empty file counts as read
    // and gives an empty tape.
    tape_SetActiveAndPause(tape_store.first);
    return 0;
}

int ReadTZX(const char *path) {
    FreeTape();
    File file(path);
    if (!file.f) {
        Error("ReadTZX : %s - can't open file", path);
        return -1;
    }
    // Passed on with each block: 1 outside a group, 0 for what follows a group start, up to and
    // including the group end.
    int listed = 1;
    for (;;) {
        // Each case must consume its block exactly, because the byte after it is taken as the next
        // ID. One byte too many or too few would turn data into block IDs.
        const int id = file.Byte();
        if (id == EOF) break;
        // Holds the fixed part of a block; the longest here is the 20 bytes of block 0x35. A case
        // with a longer one needs a larger array.
        uint8_t h[32];
        switch (id) {
        case 0x10: {
            file.Read(h, 4);
            RomBlockParams p{U16(h), U16(h + 2)};
            std::vector<uint8_t> data = file.Bytes(p.length);
            AddTapeBlock("", 0x10, p.length, data.data(), sizeof p, &p, listed);
            break;
        }
        case 0x11: {
            // The 18 bytes are six words, the used-bits byte at 12, the pause at 13 and the 24-bit
            // data length at 15.
            file.Read(h, 18);
            TurboBlockParams p{};
            p.pilot = U16(h);
            p.sync1 = U16(h + 2);
            p.sync2 = U16(h + 4);
            p.zero = U16(h + 6);
            p.one = U16(h + 8);
            p.pilot_count = U16(h + 10);
            p.used = h[12];
            p.pause = U16(h + 13);
            memcpy(p.data_length, h + 15, 3);
            const uint32_t n = Get24(p.data_length);
            std::vector<uint8_t> data = file.Bytes(n);
            AddTapeBlock("", 0x11, int32_t(n), data.data(), sizeof p, &p, listed);
            break;
        }
        case 0x12: {
            file.Read(h, 4);
            PureToneParams p{U16(h), U16(h + 2)};
            AddTapeBlock("", 0x12, 0, nullptr, sizeof p, &p, listed);
            break;
        }
        case 0x13: {
            file.Read(h, 1);
            // The byte counts pulses, and each is a 16-bit length: 3 pulses are 6 bytes, and 255
            // give the most, 510.
            std::vector<uint8_t> data = file.Bytes(2u * h[0]);
            AddTapeBlock("", 0x13, 2 * h[0], data.data(), 0, nullptr, listed);
            break;
        }
        case 0x14: {
            file.Read(h, 10);
            PureDataParams p{};
            p.zero = U16(h);
            p.one = U16(h + 2);
            p.used = h[4];
            p.pause = U16(h + 5);
            memcpy(p.data_length, h + 7, 3);
            const uint32_t n = Get24(p.data_length);
            std::vector<uint8_t> data = file.Bytes(n);
            AddTapeBlock("", 0x14, int32_t(n), data.data(), sizeof p, &p, listed);
            break;
        }
        case 0x15: {
            file.Read(h, 8);
            DirectRecParams p{};
            p.tstates_per_sample = U16(h);
            p.pause = U16(h + 2);
            p.used = h[4];
            memcpy(p.data_length, h + 5, 3);
            const uint32_t n = Get24(p.data_length);
            // The data is read before the sample rate is checked, so that a refused block is still
            // passed over and the next ID is read from the right place.
            std::vector<uint8_t> data = file.Bytes(n);
            // tapeTick counts in steps of 79 T-states, so the supported rates are one sample a
            // tick or one every two ticks. A refused block gives a message and the reading goes
            // on.
            if (p.tstates_per_sample != 158 && p.tstates_per_sample != 79) {
                char text[160];
                snprintf(text, sizeof text,
                         "Number of T states per sample = %d unsupported. Supported values are 158 and 79.",
                         p.tstates_per_sample);
                MessageBoxErr(text);
                break;
            }
            AddTapeBlock("", 0x15, int32_t(n), data.data(), sizeof p, &p, listed);
            break;
        }
        // These three kinds have the same body, a single word, which is stored as it stands in the
        // file, low byte first.
        case 0x20:
        case 0x23:
        case 0x24: {
            file.Read(h, 2);
            AddTapeBlock("", uint8_t(id), 0, nullptr, 2, h, listed);
            break;
        }
        case 0x21: {
            file.Read(h, 1);
            std::vector<uint8_t> name = file.Bytes(h[0]);
            AddTapeBlock("", 0x21, h[0], name.data(), 0, nullptr, listed);
            // Changed only after the group start is added, so the start keeps the flag of its
            // surroundings and the blocks inside get 0.
            listed = 0;
            break;
        }
        case 0x22:
            AddTapeBlock("", 0x22, 0, nullptr, 0, nullptr, listed);
            listed = 1;
            break;
        case 0x25: AddTapeBlock("", 0x25, 0, nullptr, 0, nullptr, listed); break;
        case 0x30: {
            file.Read(h, 1);
            std::vector<uint8_t> text = file.Bytes(h[0]);
            AddTapeBlock("", 0x30, h[0], text.data(), 0, nullptr, listed);
            // The text has no terminating zero, so it is written by its length.
            fwrite(text.data(), 1, text.size(), stdout);
            printf("\n");
            break;
        }
        case 0x32: {
            file.Read(h, 2);
            const uint16_t n = U16(h);
            std::vector<uint8_t> body = file.Bytes(n);
            AddTapeBlock("", 0x32, n, body.data(), 0, nullptr, listed);
            char *text = tape_GAInfo(body.data(), n);
            printf("%s\n\n", text);
            free(text);
            break;
        }
        case 0x33: {
            file.Read(h, 1);
            const int count = h[0];
            // The count is one byte, so at most 255 * 3 = 765 bytes are read, which is just the
            // size of the array.
            file.Read(scratch.hardware, 3u * count);
            AddTapeBlock("", 0x33, 3 * count, scratch.hardware, 0, nullptr, listed);
            printf("%s\n\n", tape_hinfo(count, scratch.hardware));
            break;
        }
        case 0x35: {
            // The first 16 bytes are the block's identification and become its parameters; the
            // last four are the data length.
            file.Read(h, 20);
            std::vector<uint8_t> data = file.BytesThere(U32(h + 16));
            AddTapeBlock("", 0x35, int32_t(data.size()), data.data(), 16, h, listed);
            break;
        }
        // The file's own signature starts with 'Z', which is 0x5A, so the header is read as a
        // block like the others. The same case takes the header of a second TZX joined on behind
        // the first.
        case 0x5A: {
            file.Read(h, 9); // "XTape!", 0x1A, major, minor
            AddTapeBlock("", 0x5A, 0, nullptr, 2, h + 7, listed);
            printf(".TZX version %d.%d\n", h[7], h[8]);
            break;
        }
        // The length of an unknown block is not known, so there is no way to step over it and the
        // reading has to stop. As with a cut TAP, the blocks added so far are not removed.
        default: {
            char text[64];
            snprintf(text, sizeof text, "ReadTZX : unknown block ID=#%X", id);
            MessageBoxErr(text);
            return -1;
        }
        }
    }
    tape_SetActiveAndPause(tape_store.first);
    return 0;
}

int ReadWAV(const char *path) {
    FreeTape();
    File file(path);
    if (!file.f) {
        Error("ReadWAV : %s - can't open file", path);
        return -1;
    }
    uint8_t h[44];
    // The fields are taken from fixed offsets, and the samples are taken to start at byte 44.
    // Missing header bytes read as zero, so a file of 20 bytes or fewer has format 0 and is
    // refused below.
    file.Read(h, sizeof h);
    const int format = U16(h + 20), channels = U16(h + 22), bits = U16(h + 34);
    const uint32_t rate = U32(h + 24);
    uint32_t size = U32(h + 40);
    char text[160];
    if (format != 1) {
        MessageBoxErr("ReadWAV : Only PCM files supported !");
        return -1;
    }
    if (bits != 8 && bits != 16) {
        snprintf(text, sizeof text, "ReadWAV : bits = %d unsupported. Only 8 and 16 bit files supported !",
                 bits);
        MessageBoxErr(text);
        return -1;
    }
    if (channels != 1 && channels != 2) {
        MessageBoxErr("ReadWAV : Only MONO and STEREO files supported !");
        return -1;
    }
    if (rate != 11025 && rate != 22050 && rate != 44100) {
        snprintf(text, sizeof text,
                 "SamplesPerSec=%d unsupported. Supported SamplesPerSec are : 11025, 22050, 44100",
                 int(rate));
        MessageBoxErr(text);
        return -1;
    }
    const long long there = file.Size() - 44;
    // A file that ends inside the header makes there negative, which gives no samples.
    if (there < (long long)size) size = there > 0 ? uint32_t(there) : 0;

    const uint32_t frame_bytes = uint32_t(bits / 8 * channels);
    // An incomplete frame at the end is dropped by the division.
    uint32_t frames = size / frame_bytes;
    // Each 11025 Hz sample is written twice, which makes it a 22050 Hz signal that fits the 158
    // T-state rate.
    const int twice = rate == 11025 ? 2 : 1;
    // The block's 24-bit data length bounds the samples of one block.
    const uint32_t most = (0xFFFFFFu - 1) * 8 / uint32_t(twice);
    // The limit leaves room for the extra byte added below: 16777214 * 8 = 134217712 samples need
    // 16777214 + 1 bytes, exactly the largest 24-bit length.
    if (frames > most) {
        printf("ReadWAV : %s is longer than one block holds, reading its first %u samples\n", path, most);
        frames = most;
    }
    const uint32_t samples = frames * uint32_t(twice);
    // There is always one byte beyond the full ones: 10 samples take 2 bytes, and even no samples
    // take 1, so the block is not without data.
    const uint32_t bytes = samples / 8 + 1;
    std::vector<uint8_t> out(bytes, 0);

    uint8_t chunk[65536]; // a whole number of frames of every kind
    uint32_t in_chunk = 0, at = 0, written = 0;
    int used = 0;
    for (uint32_t j = 0; j < frames; j++) {
        if (j == 0 || j % 1000000 == 0)
            printf("Reading %s. %d%c done...\n", path, int(uint64_t(j) * 100 / frames), '%');
        // The chunk is refilled only when it is used up. As it holds whole frames, a frame is not
        // split between two reads.
        if (at == in_chunk) {
            uint32_t want = (frames - j) * frame_bytes;
            if (want > sizeof chunk) want = sizeof chunk;
            file.Read(chunk, want);
            in_chunk = want;
            at = 0;
        }
        const uint8_t *s = chunk + at;
        at += frame_bytes;
        int level;
        if (bits == 16) {
            int v = int16_t(U16(s));
            // Each channel is halved before adding, so the sum stays within 16 bits. Left -1000
            // and right 600 give -500 + 300 = -200, a low level.
            if (channels == 2) v = v / 2 + int16_t(U16(s + 2)) / 2;
            level = v >= 0;
        } else {
            // 8-bit samples are unsigned with their middle at 128. In stereo, 200 and 100 give 100
            // + 50 = 150, a high level.
            unsigned v = s[0];
            if (channels == 2) v = v / 2 + s[1] / 2u;
            level = v >= 128;
        }
        for (int k = 0; k < twice; k++) {
            // Samples fill a byte from its top bit down: sample 10 goes into byte 1 with the mask
            // 0x80 >> 2 = 0x20. Low samples need no write, as the bytes start at zero.
            if (level) out[written >> 3] |= uint8_t(0x80 >> (written & 7));
            written++;
            // Runs from 1 to 8 and round again, so after 10 samples it is 2, the number of bits
            // used in the last byte.
            used = used % 8 + 1;
        }
    }
    printf("Reading %s. 100%c done.\n", path, '%');
    DirectRecParams p{};
    // At the Spectrum's 3.5 MHz, a 44100 Hz sample lasts about 79 T-states and a 22050 Hz one
    // about 158.
    p.tstates_per_sample = rate == 44100 ? 79 : 158;
    p.pause = 0;
    p.used = uint8_t(used);
    Set24(p.data_length, bytes);
    AddTapeBlock("", 0x15, int32_t(bytes), out.data(), sizeof p, &p, 1);
    tape_SetActiveAndPause(tape_store.first);
    return 0;
}

// Returns 0 when the tape was read, -1 when a reader failed and has shown its own message, and 1
// when no reader was chosen. Only in the last case is *warning set, to a literal that must not be
// freed, and the loaded tape is untouched.
int OpenTapeFile(const char *path, const char **warning) {
    *warning = nullptr;
    const size_t len = strlen(path);
    if (len > 0 && path[len - 1] == '/') {
        *warning = "Directory selected !";
        return 1;
    }
    // The shortest name accepted has five characters, such as "a.tap"; this also keeps the step
    // back of three characters inside the string.
    if (len <= 4) {
        *warning = "Unknown file type !";
        return 1;
    }
    // The type is chosen by the last three characters alone, in upper or lower case; the contents
    // are not looked at.
    const char *ext = path + len - 3;
    if (strcasecmp(ext, "tzx") == 0) return ReadTZX(path);
    if (strcasecmp(ext, "tap") == 0) return ReadTAP(path);
    if (strcasecmp(ext, "wav") == 0) return ReadWAV(path);
    *warning = "Unknown file type !";
    return 1;
}
