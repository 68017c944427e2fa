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

namespace {

constexpr uint32_t kRate = 44100, kChannels = 2, kBits = 16;
constexpr uint32_t kBlockAlign = kChannels * kBits / 8; // bytes of one sample pair
// The size fields are 32-bit: a dump stops growing before they would overflow.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - (WAV_HEADER_SIZE - 8);

struct SoundDump {
    char chosen_name[256] = {}; // the name chosen in the dialog (filenameT)
    char file_name[256] = {};   // the file being written (DumpAudioFileName)
    SafeFile file;              // the temporary being written
    int fd = -1;                // its descriptor while the dump runs (sound_fil), else -1
    uint64_t bytes = 0;         // sample bytes written so far, whole frames
    bool cut_short = false;     // the last dump ended on a failed write
};
SoundDump dump;

// The front end fills these in: the status icon, the toolbar toggle and the
// dump's file selection dialog. Kept apart from the dump, which a reset clears.
struct DumpWidgets {
    UiObject status_icon{"show_dump_s", nullptr};
    UiObject toggle{"DumpAudioToggle", nullptr};
    UiObject file_dialog{"DumpAudioFSD", nullptr};
};
DumpWidgets widgets;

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
    Header(h, WAV_HEADER_SIZE + dump.bytes);
    bool ok = pwrite(dump.fd, h, sizeof h, 0) == ssize_t(sizeof h);
    dump.fd = -1;
    if (!ok) {
        SafeFileAbort(dump.file);
        return false;
    }
    return SafeFileCommit(dump.file) == 0;
}

bool EndsWithWav(const char *name) {
    size_t n = strlen(name);
    return n >= 3 && tolower(name[n - 3]) == 'w' && tolower(name[n - 2]) == 'a' &&
           tolower(name[n - 1]) == 'v';
}

void Started() {
    UnmanageWidget(widgets.file_dialog);
    ui_FocusDrawingArea();
}

} // namespace

int DumpAudioBegin() {
    if (dump.fd != -1) DumpAudioStop();
    char text[300];
    snprintf(text, sizeof text, "DumpAudioBegin : can't create %s", dump.chosen_name);
    if (!dump.chosen_name[0] || SafeFileCreate(dump.file, dump.chosen_name) != 0) {
        MessageBoxErr(text);
        return -1;
    }
    uint8_t h[WAV_HEADER_SIZE];
    Header(h, 0);
    const int fd = fileno(dump.file.stream);
    if (!WriteAll(fd, h, sizeof h)) {
        SafeFileAbort(dump.file);
        MessageBoxErr(text);
        return -1;
    }
    dump.fd = fd;
    dump.bytes = 0;
    dump.cut_short = false;
    snprintf(dump.file_name, sizeof dump.file_name, "%s", dump.chosen_name);
    // What is left behind if the process dies before the stop.
    printf("Sound dump into %s until it stops. Should the emulator crash before, delete that file "
           "(or keep it: it holds the recording).\n",
           dump.file.temp);
    ManageWidget(widgets.status_icon);
    SetToggleQuietly(widgets.toggle, 1);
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
    int n = snprintf(dump.chosen_name, sizeof dump.chosen_name, EndsWithWav(name) ? "%s" : "%s.wav", name);
    if (n < 0 || size_t(n) >= sizeof dump.chosen_name) {
        // Too long to keep: the shortened name would be another file.
        char text[300];
        snprintf(text, sizeof text, "DumpAudioBegin : can't create %s", name);
        dump.chosen_name[0] = 0;
        MessageBoxErr(text);
        return -1;
    }
    struct stat st;
    if (stat(dump.chosen_name, &st) == 0) {
        MessageBoxOverwrite(DumpIt, nullptr);
        return 1;
    }
    DumpAudioBegin();
    Started();
    return 0;
}

int DumpAudioStop() {
    SetToggleQuietly(widgets.toggle, 0);
    UnmanageWidget(widgets.status_icon);
    if (dump.fd == -1) return dump.cut_short ? -1 : 0;
    if (!Finish()) {
        char text[300];
        snprintf(text, sizeof text, "DumpAudioStop : can't write %s", dump.file_name);
        MessageBoxErr(text);
        return -1;
    }
    return 0;
}

void DumpAudioAtExit() {
    if (dump.fd == -1) return;
    if (!Finish()) printf("DumpAudioStop : can't write %s\n", dump.file_name);
}

bool DumpAudioWasCutShort() { return dump.cut_short; }

void DumpAudioFrame(const uint16_t *samples, int pairs) {
    if (dump.fd == -1 || pairs <= 0) return;
    const size_t bytes = size_t(pairs) * kBlockAlign;
    if (dump.bytes + bytes > kMaxData) return;
    // The samples are host-order 16-bit: little-endian on every machine we build for.
    if (WriteAll(dump.fd, samples, bytes)) {
        dump.bytes += bytes;
        return;
    }
    // The disk is full (or the file may grow no more): the dump ends here,
    // keeping the frames that arrived whole.
    const int error = errno;
    dump.cut_short = true;
    SetToggleQuietly(widgets.toggle, 0);
    UnmanageWidget(widgets.status_icon);
    char text[600];
    if (ftruncate(dump.fd, off_t(WAV_HEADER_SIZE + dump.bytes)) == 0 && Finish())
        snprintf(text, sizeof text,
                 "DumpAudioFrame : can't write %s (%s). The dump was cut short: the %.1f seconds "
                 "recorded until then are kept.",
                 dump.file_name, strerror(error), double(dump.bytes) / (kRate * kBlockAlign));
    else {
        if (dump.fd != -1) {
            dump.fd = -1;
            SafeFileAbort(dump.file);
        }
        snprintf(text, sizeof text, "DumpAudioStop : can't write %s", dump.file_name);
    }
    MessageBoxErr(text);
}

bool DumpAudioRunning() { return dump.fd != -1; }
const char *DumpAudioFile() { return dump.file_name; }
UiObject &DumpAudioStatusIcon() { return widgets.status_icon; }
UiObject &DumpAudioToggleButton() { return widgets.toggle; }
UiObject &DumpAudioFileDialog() { return widgets.file_dialog; }

// No dump running or remembered (tests): an unfinished one is dropped.
void SoundDumpReset() {
    if (dump.file.stream) SafeFileAbort(dump.file);
    dump = SoundDump{};
}
