// Opening the command line's file; see command_line.h.
#include "frontend/command_line.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "core/autotype.h"
#include "core/memory.h"
#include "core/msgbox.h"
#include "disk/drives.h"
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
    bool is48 = strcasecmp(ModelName(), "48") == 0;
    *boot_frames = is48 ? kBoot48Frames : kBoot128Frames;
    if (!is48 && RomHolds(RomBank(kRom0), "Tape Loader")) return "{ENTER}";
    if (RomHolds(RomBank(kRom1), "Sinclair Research")) return "j\"\"\n"; // keyword mode: J is LOAD
    return "load \"\"\n";
}

std::string TrdosBootKeys(long *boot_frames) {
    *boot_frames = kBoot128Frames;
    if (strcasecmp(ModelName(), "Scorpion") == 0) return "{ENTER}"; // its first entry boots drive A
    // Into BASIC (the 128K menu's second entry), then TR-DOS, which runs
    // drive A's "boot" with RUN (R in its keyword mode).
    std::string to_basic = RomHolds(RomBank(kRom0), "Tape Loader") ? "{DOWN}{ENTER}{PAUSE}{PAUSE}{PAUSE}" : "";
    return to_basic + "randomize usr 15616\n{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}{PAUSE}r\n";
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
    if (EndsWith(path, ".trd") || EndsWith(path, ".scl")) {
        if (AttachDiskFile(0, path, 1) != 0) return -1;
        if (strcasecmp(ModelName(), "Pentagon") != 0 && strcasecmp(ModelName(), "Scorpion") != 0) {
            MessageBoxInfo(
                "The disk is in drive A. TR-DOS runs on the Pentagon and the Scorpion: set Mode in "
                "~/.morvelin to Pentagon or Scorpion to boot it.");
            return 0;
        }
        long boot = 0;
        std::vector<KeyChord> keys;
        ParseKeyText(TrdosBootKeys(&boot), keys, nullptr);
        AutoTypeStart(keys, boot);
        return 0;
    }
    MessageBoxErr("Unknown file type !");
    return -1;
}
