// Opening the command line's file; see command_line.h.
#include "frontend/command_line.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "core/autotype.h"
#include "core/memory.h"
#include "core/msgbox.h"
#include "snapshot/snapshot.h"
#include "tape/tape.h"

namespace {

bool EndsWith(const char *path, const char *ext) {
    size_t n = strlen(path), m = strlen(ext);
    return n > m && strcasecmp(path + n - m, ext) == 0;
}

bool RomHolds(const uint8_t *rom, const char *text) {
    size_t n = strlen(text);
    for (size_t i = 0; i + n <= 16384; i++)
        if (memcmp(rom + i, text, n) == 0) return true;
    return false;
}

// Frames the ROMs take from reset to waiting for keys, with room to spare.
constexpr long kBoot48Frames = 120, kBoot128Frames = 170;

} // namespace

std::string TapeLoadKeys(long *boot_frames) {
    bool is48 = strcasecmp(Mode, "48") == 0;
    *boot_frames = is48 ? kBoot48Frames : kBoot128Frames;
    if (!is48 && RomHolds(ROM0, "Tape Loader")) return "{ENTER}";
    if (RomHolds(ROM1, "Sinclair Research")) return "j\"\"\n"; // keyword mode: J is LOAD
    return "load \"\"\n";
}

int OpenCommandLineFile(const char *path) {
    const char *warning = nullptr;
    if (EndsWith(path, ".sna") || EndsWith(path, ".z80")) {
        int r = OpenSnapshotFile(path, &warning);
        if (warning) MessageBoxErr(warning);
        return r == 0 ? 0 : -1;
    }
    if (EndsWith(path, ".tap") || EndsWith(path, ".tzx") || EndsWith(path, ".wav")) {
        int r = OpenTapeFile(path, &warning);
        if (warning) MessageBoxErr(warning);
        if (r != 0) return -1;
        long boot = 0;
        std::vector<KeyChord> keys;
        ParseKeyText(TapeLoadKeys(&boot), keys, nullptr);
        AutoTypeStart(keys, boot);
        return 0;
    }
    MessageBoxErr("Unknown file type !");
    return -1;
}
