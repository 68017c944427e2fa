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
    snprintf(inifilepath, sizeof inifilepath, "%s", scratch);

    LoadDefaults();
    CheckIniFile();
    ReadSettingsFromConfigurationFile();

    CheckTerminated(start_directory, sizeof start_directory);
    CheckTerminated(tape_directory, sizeof tape_directory);
    CheckTerminated(disk_directory, sizeof disk_directory);
    CheckTerminated(pok_directory, sizeof pok_directory);
    CheckTerminated(quick_snapshot_name, sizeof quick_snapshot_name);
    for (const char *name : disk_names)
        CheckTerminated(name, CONFIG_PATH_SIZE);
    CheckTerminated(Mode, sizeof Mode);
    CheckTerminated(joystick_type, sizeof joystick_type);
    CheckTerminated(stereo_mode_string, sizeof stereo_mode_string);
    CheckTerminated(SoundDevice(), SOUND_DEVICE_NAME_SIZE);
    CheckTerminated(RecordingDevice(), SOUND_DEVICE_NAME_SIZE);
    CheckTerminated(predefined_freqs, sizeof predefined_freqs);
    return 0;
}
