// The sound dump as a RIFF WAVE file of 16-bit stereo PCM at 44100 Hz: a
// 44-byte header written with sizes 0 when the dump starts and rewritten
// from the file's size when it stops. The samples go to a temporary file
// beside the target, renamed over it at the stop, so an interrupted or
// failed dump leaves any older file of that name as it was. The file dialog
// itself is the front end's; its decisions are here.
#include "sound/dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

char filenameT[256];      // the name chosen in the dialog
char dump_temp[PATH_MAX]; // where the samples go until the stop
uint64_t dump_bytes = 0;  // sample bytes written so far
bool dump_failed = false; // a write fell short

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
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Closes the running dump; the header from the file's size, then the target
// name. False when anything failed (the temporary file is then removed).
bool Finish() {
    bool ok = !dump_failed;
    ok = close(sound_fil) == 0 && ok;
    sound_fil = -1;
    struct stat st;
    ok = ok && stat(dump_temp, &st) == 0;
    if (ok) {
        int fd = open(dump_temp, O_WRONLY);
        uint8_t h[WAV_HEADER_SIZE];
        Header(h, uint64_t(st.st_size));
        ok = fd != -1 && WriteAll(fd, h, sizeof h);
        if (fd != -1) ok = close(fd) == 0 && ok;
    }
    ok = ok && rename(dump_temp, DumpAudioFileName) == 0;
    if (!ok) unlink(dump_temp);
    return ok;
}

// The permissions a file created with 0644 gets under the current umask.
mode_t CreateMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0644 & ~mask;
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
    int n = snprintf(dump_temp, sizeof dump_temp, "%s.XXXXXX", filenameT);
    int fd = n > 0 && size_t(n) < sizeof dump_temp ? mkstemp(dump_temp) : -1;
    if (fd == -1) {
        MessageBoxErr(text);
        return -1;
    }
    uint8_t h[WAV_HEADER_SIZE];
    Header(h, 0);
    if (fchmod(fd, CreateMode()) != 0 || !WriteAll(fd, h, sizeof h)) {
        close(fd);
        unlink(dump_temp);
        MessageBoxErr(text);
        return -1;
    }
    sound_fil = fd;
    dump_bytes = 0;
    dump_failed = false;
    snprintf(DumpAudioFileName, sizeof DumpAudioFileName, "%s", filenameT);
    ManageWidget(show_dump_s);
    NajatKnopku(DumpAudioToggle, 1);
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

void DumpAudioStop() {
    NajatKnopku(DumpAudioToggle, 0);
    UnmanageWidget(show_dump_s);
    if (sound_fil == -1) return;
    if (!Finish()) {
        char text[300];
        snprintf(text, sizeof text, "DumpAudioStop : can't write %s", DumpAudioFileName);
        MessageBoxErr(text);
    }
}

void DumpAudioAtExit() {
    if (sound_fil == -1) return;
    if (!Finish()) printf("DumpAudioStop : can't write %s\n", DumpAudioFileName);
}

void DumpAudioFrame(const uint16_t *samples, int pairs) {
    if (sound_fil == -1 || dump_failed || pairs <= 0) return;
    const size_t bytes = size_t(pairs) * kBlockAlign;
    if (dump_bytes + bytes > kMaxData) return;
    // The samples are host-order 16-bit: little-endian on every machine we build for.
    if (WriteAll(sound_fil, samples, bytes))
        dump_bytes += bytes;
    else
        dump_failed = true;
}
