// The sound dump as a RIFF WAVE file of 16-bit stereo PCM at 44100 Hz: a
// 44-byte header written with sizes 0 when the dump starts and rewritten
// with the sizes of what was recorded when it stops. The samples go to a
// hidden temporary beside the target (core/file_io.h), renamed over it at
// the stop, so an interrupted or failed dump leaves any older file of that
// name as it was, and a target the user may not write is refused. A write
// that fails mid-dump (a full disk) ends the dump at once: the frames
// written whole until then are kept under the chosen name. The file dialog
// itself is the front end's; its decisions are here.
#include "sound/dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_io.h"
#include "core/msgbox.h"
#include "sound/sound.h"

char DumpAudioFileName[256];
UiObject show_dump_s{"show_dump_s", nullptr}, DumpAudioToggle{"DumpAudioToggle", nullptr},
    DumpAudioFSD{"DumpAudioFSD", nullptr};

namespace {

constexpr uint32_t kRate = 44100, kChannels = 2, kBits = 16;
constexpr uint32_t kBlockAlign = kChannels * kBits / 8; // bytes of one sample pair
// The size fields are 32-bit: a dump stops growing before they would overflow.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - (WAV_HEADER_SIZE - 8);

char filenameT[256];         // the name chosen in the dialog
SafeFile dump_file;          // the temporary being written; sound_fil is its descriptor
uint64_t dump_bytes = 0;     // sample bytes written so far, whole frames
bool dump_cut_short = false; // the last dump ended on a failed write

void Put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t *p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// The header for a file of file_size bytes (0 while the dump runs).
void Header(uint8_t h[WAV_HEADER_SIZE], uint64_t file_size) {
    const uint32_t riff = file_size >= 8 ? uint32_t(file_size - 8) : 0;
    const uint32_t data = file_size >= WAV_HEADER_SIZE ? uint32_t(file_size - WAV_HEADER_SIZE) : 0;
    memcpy(h, "RIFF", 4);
    Put32(h + 4, riff);
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16); // format chunk size
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, kChannels);
    Put32(h + 24, kRate);
    Put32(h + 28, kRate * kBlockAlign);
    Put16(h + 32, kBlockAlign);
    Put16(h + 34, kBits);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, data);
}

bool WriteAll(int fd, const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t r = write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Ends the running dump: the header gets the sizes of what was written,
// then the file takes the target's name. False when that failed (the
// temporary is then removed and an older file of the name stays).
bool Finish() {
    uint8_t h[WAV_HEADER_SIZE];
    Header(h, WAV_HEADER_SIZE + dump_bytes);
    bool ok = pwrite(sound_fil, h, sizeof h, 0) == ssize_t(sizeof h);
    sound_fil = -1;
    if (!ok) {
        SafeFileAbort(dump_file);
        return false;
    }
    return SafeFileCommit(dump_file) == 0;
}

bool EndsWithWav(const char *name) {
    size_t n = strlen(name);
    return n >= 3 && tolower(name[n - 3]) == 'w' && tolower(name[n - 2]) == 'a' &&
           tolower(name[n - 1]) == 'v';
}

void Started() {
    UnmanageWidget(DumpAudioFSD);
    ui_FocusDrawingArea();
}

} // namespace

int DumpAudioBegin() {
    if (sound_fil != -1) DumpAudioStop();
    char text[300];
    snprintf(text, sizeof text, "DumpAudioBegin : can't create %s", filenameT);
    if (!filenameT[0] || SafeFileCreate(dump_file, filenameT) != 0) {
        MessageBoxErr(text);
        return -1;
    }
    uint8_t h[WAV_HEADER_SIZE];
    Header(h, 0);
    const int fd = fileno(dump_file.stream);
    if (!WriteAll(fd, h, sizeof h)) {
        SafeFileAbort(dump_file);
        MessageBoxErr(text);
        return -1;
    }
    sound_fil = fd;
    dump_bytes = 0;
    dump_cut_short = false;
    snprintf(DumpAudioFileName, sizeof DumpAudioFileName, "%s", filenameT);
    // What is left behind if the process dies before the stop.
    printf("Sound dump into %s until it stops. Should the emulator crash before, delete that file "
           "(or keep it: it holds the recording).\n",
           dump_file.temp);
    ManageWidget(show_dump_s);
    SetToggleQuietly(DumpAudioToggle, 1);
    return 0;
}

void DumpIt(void *) {
    DumpAudioBegin();
    Started();
}

int DumpAudioSelectedName(const char *name) {
    size_t len = strlen(name);
    if (len == 0 || name[len - 1] == '/') {
        MessageBoxEx("Directory selected !");
        return -1;
    }
    int n = snprintf(filenameT, sizeof filenameT, EndsWithWav(name) ? "%s" : "%s.wav", name);
    if (n < 0 || size_t(n) >= sizeof filenameT) {
        // Too long to keep: the shortened name would be another file.
        char text[300];
        snprintf(text, sizeof text, "DumpAudioBegin : can't create %s", name);
        filenameT[0] = 0;
        MessageBoxErr(text);
        return -1;
    }
    struct stat st;
    if (stat(filenameT, &st) == 0) {
        MessageBoxOverwrite(DumpIt, nullptr);
        return 1;
    }
    DumpAudioBegin();
    Started();
    return 0;
}

int DumpAudioStop() {
    SetToggleQuietly(DumpAudioToggle, 0);
    UnmanageWidget(show_dump_s);
    if (sound_fil == -1) return dump_cut_short ? -1 : 0;
    if (!Finish()) {
        char text[300];
        snprintf(text, sizeof text, "DumpAudioStop : can't write %s", DumpAudioFileName);
        MessageBoxErr(text);
        return -1;
    }
    return 0;
}

void DumpAudioAtExit() {
    if (sound_fil == -1) return;
    if (!Finish()) printf("DumpAudioStop : can't write %s\n", DumpAudioFileName);
}

bool DumpAudioWasCutShort() { return dump_cut_short; }

void DumpAudioFrame(const uint16_t *samples, int pairs) {
    if (sound_fil == -1 || pairs <= 0) return;
    const size_t bytes = size_t(pairs) * kBlockAlign;
    if (dump_bytes + bytes > kMaxData) return;
    // The samples are host-order 16-bit: little-endian on every machine we build for.
    if (WriteAll(sound_fil, samples, bytes)) {
        dump_bytes += bytes;
        return;
    }
    // The disk is full (or the file may grow no more): the dump ends here,
    // keeping the frames that arrived whole.
    const int error = errno;
    dump_cut_short = true;
    SetToggleQuietly(DumpAudioToggle, 0);
    UnmanageWidget(show_dump_s);
    char text[600];
    if (ftruncate(sound_fil, off_t(WAV_HEADER_SIZE + dump_bytes)) == 0 && Finish())
        snprintf(text, sizeof text,
                 "DumpAudioFrame : can't write %s (%s). The dump was cut short: the %.1f seconds "
                 "recorded until then are kept.",
                 DumpAudioFileName, strerror(error), double(dump_bytes) / (kRate * kBlockAlign));
    else {
        if (sound_fil != -1) {
            sound_fil = -1;
            SafeFileAbort(dump_file);
        }
        snprintf(text, sizeof text, "DumpAudioStop : can't write %s", DumpAudioFileName);
    }
    MessageBoxErr(text);
}

// No dump running or remembered (tests): an unfinished one is dropped.
void SoundDumpReset() {
    if (dump_file.stream) SafeFileAbort(dump_file);
    dump_file = SafeFile{};
    DumpAudioFileName[0] = filenameT[0] = 0;
    dump_bytes = 0;
    dump_cut_short = false;
}
