// The configuration reader over arbitrary bytes: the header check and the
// key reader, then every string setting must still end inside its buffer.
// Applying is left out: it resets the machine and reads ROM images.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/memory.h"
#include "frontend/config.h"

static char scratch[64];

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    snprintf(scratch, sizeof scratch, "/tmp/morvelin-config-fuzz-XXXXXX");
    int fd = mkstemp(scratch);
    if (fd < 0) abort();
    close(fd);
    // The reader prints a line for every unknown key; keep libFuzzer's output readable.
    if (!freopen("/dev/null", "w", stdout)) abort();
    atexit([] { unlink(scratch); });
    return 0;
}

static void CheckTerminated(const char *text, size_t size) {
    if (!memchr(text, 0, size)) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(scratch, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    if (SetConfigFilePath(scratch) != 0) abort();

    LoadDefaults();
    CheckIniFile();
    ReadSettingsFromConfigurationFile();

    CheckTerminated(CurrentConfig().start_directory, sizeof CurrentConfig().start_directory);
    CheckTerminated(CurrentConfig().tape_directory, sizeof CurrentConfig().tape_directory);
    CheckTerminated(CurrentConfig().disk_directory, sizeof CurrentConfig().disk_directory);
    CheckTerminated(CurrentConfig().pok_directory, sizeof CurrentConfig().pok_directory);
    CheckTerminated(CurrentConfig().quick_snapshot_name, sizeof CurrentConfig().quick_snapshot_name);
    for (const char *name : CurrentConfig().disk_names)
        CheckTerminated(name, CONFIG_PATH_SIZE);
    CheckTerminated(Mode, sizeof Mode);
    CheckTerminated(CurrentConfig().joystick_type, sizeof CurrentConfig().joystick_type);
    CheckTerminated(CurrentConfig().stereo_mode_string, sizeof CurrentConfig().stereo_mode_string);
    CheckTerminated(SoundDevice(), SOUND_DEVICE_NAME_SIZE);
    CheckTerminated(RecordingDevice(), SOUND_DEVICE_NAME_SIZE);
    CheckTerminated(CurrentConfig().predefined_freqs, sizeof CurrentConfig().predefined_freqs);
    return 0;
}
