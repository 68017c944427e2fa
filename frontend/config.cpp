// The configuration file ~/.morvelin. A line is a key and its value: the
// rest of the line, one word, or one number (whatever follows a number is
// read as the next key, and the "//" comments after numbers are skipped
// that way). Values longer than their buffer are cut; a line of any length
// is consumed as one line. The file is read only when it is a regular file,
// without blocking and no further than its size when opened. It is written
// through a hidden temporary beside it (beside a link's target: the link
// stays), so a failed save leaves the old one as it was, and a file the user
// made read-only is left alone.
#include "frontend/config.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <pwd.h>
#include <string>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/file_io.h"
#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/speed_calc.h"
#include "disk/drives.h"
#include "display/render.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "tape/tape.h"

namespace {
ConfigValues config; // the configuration's own values; start-up state = ConfigValues{}
} // namespace

static const char kHeader[] = "morvelin configuration file v1.24";
// Words and lines are read up to this many characters.
constexpr size_t kLineMax = 299;

// Copies src into a buffer of size bytes, cutting what does not fit.
static void CopyCut(char *dst, size_t size, const char *src) {
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

void LoadDefaults() {
    CopyCut(config.start_directory, sizeof config.start_directory, ".");
    CopyCut(config.tape_directory, sizeof config.tape_directory, ".");
    CopyCut(config.disk_directory, sizeof config.disk_directory, ".");
    CopyCut(config.pok_directory, sizeof config.pok_directory, ".");
    CopyCut(config.quick_snapshot_name, sizeof config.quick_snapshot_name, "snap.z80");
    for (char *name : config.disk_names)
        CopyCut(name, CONFIG_PATH_SIZE, "none");
    SetModelName("128");
    CopyCut(config.joystick_type, sizeof config.joystick_type, "kempston");
    SetJoystickType(0);
    SetKempstonMouse(1);
    config.refresh_fr = 50;
    SetScreenSize(1);
    SetSmoothing(0);
    SetScanLines(0);
    config.ay_sound = 1;
    CopyCut(config.stereo_mode_string, sizeof config.stereo_mode_string, "ACB");
    SetStereoMode(0);
    SetSoundFrequency(44100);
    SetBeeperVolume(12);
    SetSoundDevice("/dev/dsp");
    SetRecordingDevice("/dev/dsp");
    SetEmulatorSpeedPercent(100);
    SetTapeTraps(1);
    SetTapeLoadingMethod(0);
    SetFastLoadingMaxClock(0);
    config.leds_global = 1;
    CopyCut(config.predefined_freqs, sizeof config.predefined_freqs, "35 37 40 70");
}

int SetConfigFilePath(const char *path) {
    config.inifilepath[0] = 0;
    // A cut path would name some other file.
    if (!path || strlen(path) >= sizeof config.inifilepath) return -1;
    memcpy(config.inifilepath, path, strlen(path) + 1);
    return 0;
}

int BuildIniFilePath() {
    config.inifilepath[0] = 0;
    const struct passwd *pw = getpwuid(getuid());
    if (!pw || !pw->pw_dir) return -1;
    return SetConfigFilePath((std::string(pw->pw_dir) + "/.morvelin").c_str());
}

// ---- Reading -------------------------------------------------------------

enum class Kind { RestOfLine, Word, Number, Skip };

struct ConfigKey {
    const char *name;
    Kind kind;
    char *text;  // RestOfLine, Word
    size_t size; // of text
    int *number; // Number
    // A setting another subsystem owns: read through its getter, handed over by its setter.
    int (*get_number)() = nullptr;
    void (*set_number)(int) = nullptr;
    void (*set_text)(const char *) = nullptr;
};

static const ConfigKey kKeys[] = {
    {"Snapshots_path", Kind::RestOfLine, config.start_directory, sizeof config.start_directory, nullptr},
    {"Tapes_path", Kind::RestOfLine, config.tape_directory, sizeof config.tape_directory, nullptr},
    {"Disks_path", Kind::RestOfLine, config.disk_directory, sizeof config.disk_directory, nullptr},
    {"POKEs_path", Kind::RestOfLine, config.pok_directory, sizeof config.pok_directory, nullptr},
    {"Quick_Snapshot_Name", Kind::RestOfLine, config.quick_snapshot_name, sizeof config.quick_snapshot_name,
     nullptr},
    {"Disk1_FileName", Kind::RestOfLine, config.disk_names[0], sizeof config.disk_names[0], nullptr},
    {"Disk2_FileName", Kind::RestOfLine, config.disk_names[1], sizeof config.disk_names[1], nullptr},
    {"Disk3_FileName", Kind::RestOfLine, config.disk_names[2], sizeof config.disk_names[2], nullptr},
    {"Disk4_FileName", Kind::RestOfLine, config.disk_names[3], sizeof config.disk_names[3], nullptr},
    {"Mode", Kind::Word, ModelNameStorage(), kModelNameSize, nullptr},
    {"Joystick_Type", Kind::Word, config.joystick_type, sizeof config.joystick_type, nullptr},
    {"Kempston_Mouse", Kind::Number, nullptr, 0, KempstonMouseStorage()},
    {"Screen_Refresh_Rate", Kind::Number, nullptr, 0, &config.refresh_fr},
    {"Screen_Size", Kind::Number, nullptr, 0, ScreenSizeStorage()},
    {"Filtering", Kind::Number, nullptr, 0, SmoothingStorage()},
    {"Scan", Kind::Number, nullptr, 0, ScanLinesStorage()},
    {"Sound", Kind::Number, nullptr, 0, &config.ay_sound},
    {"Stereo_Mode", Kind::Word, config.stereo_mode_string, sizeof config.stereo_mode_string, nullptr},
    {"Sound_Freq", Kind::Number, nullptr, 0, nullptr, SoundFrequency, SetSoundFrequency},
    {"Beeper_Volume", Kind::Number, nullptr, 0, nullptr, BeeperVolume, SetBeeperVolume},
    {"Sound_Device", Kind::RestOfLine, nullptr, SOUND_DEVICE_NAME_SIZE, nullptr, nullptr, nullptr, SetSoundDevice},
    {"Sound_Device_RealTape_Rec", Kind::RestOfLine, nullptr, SOUND_DEVICE_NAME_SIZE, nullptr, nullptr, nullptr,
     SetRecordingDevice},
    {"Emulator_Speed", Kind::Number, nullptr, 0, EmulatorSpeedStorage()},
    {"Tape_traps", Kind::Number, nullptr, 0, TapeTrapsStorage()},
    {"TapeLoadingMethod", Kind::Number, nullptr, 0, TapeLoadingMethodStorage()},
    {"Z80_Max_Spd", Kind::Number, nullptr, 0, FastLoadingMaxClockStorage()},
    {"Leds", Kind::Number, nullptr, 0, &config.leds_global},
    {"Predefined_Z80_Speeds", Kind::RestOfLine, config.predefined_freqs, sizeof config.predefined_freqs,
     nullptr},
    // The first words of the header line and of the last line.
    {"morvelin", Kind::Skip, nullptr, 0, nullptr},
    {"End", Kind::Skip, nullptr, 0, nullptr},
};

static bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

static void SkipRestOfLine(FILE *f) {
    int c;
    do
        c = getc(f);
    while (c != EOF && c != '\n');
}

// One word of at most size - 1 characters; the rest of a longer word is
// dropped. Stops before the space that ends it.
static void ReadWord(FILE *f, char *word, size_t size) {
    size_t n = 0;
    int c;
    while ((c = getc(f)) != EOF && !IsSpace(c))
        if (n < size - 1) word[n++] = char(c);
    if (c != EOF) ungetc(c, f);
    word[n] = 0;
}

// The rest of the line without its line end, cut to the buffer.
static void ReadRestOfLine(FILE *f, char *text, size_t size) {
    char line[kLineMax + 1];
    size_t n = 0;
    int c;
    while ((c = getc(f)) != EOF && c != '\n')
        if (n < kLineMax) line[n++] = char(c);
    line[n] = 0;
    CopyCut(text, size, line);
}

// One decimal integer with an optional sign, saturated to the int range. The
// value is left alone when there are no digits; nothing after them is read.
static void ReadNumber(FILE *f, int *value) {
    int c = getc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = getc(f);
    }
    if (c == EOF || !isdigit(c)) {
        if (c != EOF) ungetc(c, f);
        return;
    }
    long long v = 0;
    for (; c != EOF && isdigit(c); c = getc(f))
        if (v <= INT_MAX) v = v * 10 + (c - '0');
    if (c != EOF) ungetc(c, f);
    if (negative) v = -v;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

void ReadLine(const char *key, FILE *file) {
    int c;
    while ((c = getc(file)) == ' ' || c == '\t') {
    }
    if (c == EOF) return;
    ungetc(c, file);
    for (const ConfigKey &k : kKeys) {
        if (strcasecmp(key, k.name) != 0) continue;
        switch (k.kind) {
        case Kind::RestOfLine:
            if (k.set_text) {
                char text[kLineMax + 1];
                ReadRestOfLine(file, text, k.size);
                k.set_text(text);
            } else {
                ReadRestOfLine(file, k.text, k.size);
            }
            break;
        case Kind::Word: {
            char word[kLineMax + 1];
            ReadWord(file, word, sizeof word);
            CopyCut(k.text, k.size, word);
            SkipRestOfLine(file);
            break;
        }
        case Kind::Number:
            if (k.set_number) {
                int value = k.get_number();
                ReadNumber(file, &value);
                k.set_number(value);
            } else {
                ReadNumber(file, k.number);
            }
            break;
        case Kind::Skip: SkipRestOfLine(file); break;
        }
        return;
    }
    SkipRestOfLine(file);
    printf("Unknown parameter %s in configuration file. Ignoring it.\n", key);
}

int NeedIgnore(const char *word) {
    switch (word[0]) {
    case 0:
    case '\n':
    case '\r':
    case ' ':
    case '\t':
    case '#':
    case '.':
    case '/':
    case ';': return 1;
    default: return 0;
    }
}

// The file's contents as a stream, read once through the safe opening: a
// FIFO or device named ~/.morvelin is not a configuration file. Null when
// there is nothing to read.
static constexpr size_t kConfigMax = 1 << 20; // far beyond any real file
static FILE *OpenConfig() {
    long long size = 0;
    FILE *file = OpenRegularFile(config.inifilepath, &size);
    if (!file) return nullptr;
    static std::vector<char> contents;
    contents.assign(size_t(size < 0 ? 0 : (unsigned long long)size > kConfigMax ? kConfigMax : size), 0);
    contents.resize(contents.empty() ? 0 : fread(contents.data(), 1, contents.size(), file));
    fclose(file);
    if (contents.empty()) contents.push_back('\n'); // an empty file reads as an empty line
    return fmemopen(contents.data(), contents.size(), "r");
}

void ReadSettingsFromConfigurationFile() {
    FILE *f = OpenConfig();
    if (!f) return;
    for (;;) {
        int c;
        while ((c = getc(f)) != EOF && IsSpace(c)) {
        }
        if (c == EOF) break;
        ungetc(c, f);
        char word[kLineMax + 1];
        ReadWord(f, word, sizeof word);
        if (NeedIgnore(word))
            SkipRestOfLine(f);
        else
            ReadLine(word, f);
    }
    fclose(f);
}

int CheckIniFile() {
    FILE *f = OpenConfig();
    if (!f) return -1;
    char line[kLineMax + 1];
    size_t n = 0;
    int c;
    while (n < kLineMax && (c = getc(f)) != EOF && c != '\n')
        line[n++] = char(c);
    fclose(f);
    return n == sizeof kHeader - 1 && memcmp(line, kHeader, n) == 0 ? 0 : -1;
}

// ---- Writing -------------------------------------------------------------

static bool WriteSettings(FILE *f) {
    fprintf(f, "%s\n\n", kHeader);
    fprintf(f, "; Do not modify first and last strings !\n");
    fprintf(f,
            "; Parameters Disk1_FileName - Disk4_FileName, Tape_FileName, Quick_Snapshot_Name requires FULL "
            "path\n");
    fprintf(f, "; You can use word 'none' if no file needed\n\n\n");
    fprintf(f, "#Paths\n");
    fprintf(f, "Snapshots_path %s\n", config.start_directory);
    fprintf(f, "Tapes_path %s\n", config.tape_directory);
    fprintf(f, "Disks_path %s\n", config.disk_directory);
    fprintf(f, "POKEs_path %s\n\n", config.pok_directory);
    fprintf(f, "#Files\n");
    fprintf(f, "Quick_Snapshot_Name %s\n", config.quick_snapshot_name);
    for (int i = 0; i < 4; i++)
        fprintf(f, "Disk%d_FileName %s\n", i + 1, config.disk_names[i]);
    fprintf(f, "\n#Hardware\n");
    fprintf(f, "Mode %s //48, 128, Pentagon, Scorpion \n", ModelName());
    fprintf(f, "Joystick_Type %s // sinclair, kempston, cursor \n", config.joystick_type);
    fprintf(f, "Kempston_Mouse %d // 1=on, 0=off \n\n", KempstonMouse());
    fprintf(f, "#Screen\n");
    fprintf(f, "Screen_Refresh_Rate %d // 50,25,16,8,0-XLib \n", config.refresh_fr);
    fprintf(f, "Screen_Size %d // 1,2  \n", ScreenSize());
    fprintf(f, "Filtering %d // 1=on, 0=off \n", Smoothing());
    fprintf(f, "Scan %d // 1=on, 0=off \n\n", ScanLines());
    fprintf(f, "#Sound\n");
    fprintf(f, "Sound %d // 1=on, 0=off \n", config.ay_sound);
    fprintf(f, "Stereo_Mode %s // ACB, ABC, MONO \n", config.stereo_mode_string);
    fprintf(f, "Sound_Freq  %d // 11025, 22050, 44100\n", SoundFrequency());
    fprintf(f, "Beeper_Volume %d // 0-15 \n", BeeperVolume());
    fprintf(f, "Sound_Device %s\n", SoundDevice());
    fprintf(f, "Sound_Device_RealTape_Rec %s\n\n", RecordingDevice());
    fprintf(f, "#Emulation\n");
    fprintf(f, "Emulator_Speed %d // Emulator Speed in persents \n", EmulatorSpeedPercent());
    fprintf(f, "Tape_traps %d // 1=on, 0=off \n", TapeTraps());
    fprintf(f, "TapeLoadingMethod %d \n", TapeLoadingMethod());
    fprintf(f, " ; 0 - Slow loading\n");
    fprintf(f, " ; 1 - Fast loading\n");
    fprintf(f, "Z80_Max_Spd %d // Z80 Speed*10 for Fast loading, 0-audetect\n\n", FastLoadingMaxClock());
    fprintf(f, "#Interface\n");
    fprintf(f, "Leds %d // 1=on, 0=off \n", config.leds_global);
    fprintf(f, "Predefined_Z80_Speeds %s\n\n\n", config.predefined_freqs);
    fprintf(f, "End of .morvelin file\n");
    return !ferror(f) && fflush(f) == 0;
}

int SaveIniFile() {
    struct stat st;
    const bool existed = config.inifilepath[0] && stat(config.inifilepath, &st) == 0;
    SafeFile file;
    if (!config.inifilepath[0] || SafeFileCreate(file, config.inifilepath) != 0) {
        printf("Error creating configuration file\n");
        return -1;
    }
    if (!existed) {
        // A new configuration is private, as when it was created with 0600.
        mode_t mask = umask(0);
        umask(mask);
        file.mode = 0600 & ~mask;
    }
    if (!WriteSettings(file.stream)) {
        SafeFileAbort(file);
        printf("Error creating configuration file\n");
        return -1;
    }
    if (SafeFileCommit(file) != 0) {
        printf("Error creating configuration file\n");
        return -1;
    }
    return 0;
}

void LoadIniFile() {
    FILE *f = OpenConfig();
    if (!f) {
        printf("No configuration file. So creating it.\n");
        SaveIniFile();
        return;
    }
    fclose(f);
    if (CheckIniFile() == -1) {
        printf("Emulator's configuration file is old or invalid. Emulator will now try to convert it.\n"
               "If this fails, delete emulator's configuration file and restart the emulator.\n");
        ReadSettingsFromConfigurationFile();
        SaveIniFile();
    } else {
        ReadSettingsFromConfigurationFile();
    }
}

int LookForIniFileEx() {
    BuildIniFilePath();
    LoadIniFile();
    return ApplyParameters();
}

// ---- Applying ------------------------------------------------------------

// Index of word in names without regard to case, or -1.
static int WordIndex(const char *word, std::initializer_list<const char *> names) {
    int i = 0;
    for (const char *name : names) {
        if (strcasecmp(word, name) == 0) return i;
        i++;
    }
    return -1;
}

int ApplyParameters() {
    Set_z80times_per_line(35);

    switch (config.refresh_fr) {
    case 50:
    case 25:
    case 16:
    case 8:
        SetXlibDrawing(0);
        SetDrawEvery(50 / config.refresh_fr);
        break;
    case 0: SetXlibDrawing(1); break;
    default:
        printf("Invalid value of parameter ScreenRefreshRate=%d. Setting it to 50.\n", config.refresh_fr);
        config.refresh_fr = 50;
        SetXlibDrawing(0);
        SetDrawEvery(1);
        break;
    }

    SetJoystickType(WordIndex(config.joystick_type, {"kempston", "sinclair", "cursor"}));
    if (JoystickType() < 0) {
        printf("Unknown joystick type %s ! Setting joystick type to kempston.\n", config.joystick_type);
        CopyCut(config.joystick_type, sizeof config.joystick_type, "kempston");
        SetJoystickType(0);
    }
    if (ScreenSize() != 1 && ScreenSize() != 2) {
        printf("Invalid parameter Screen_Size %d ! Setting it to 1.\n", ScreenSize());
        SetScreenSize(1);
    }

    if (config.ay_sound == 1) {
        if (SoundcardInit(DirectTapeOn()) != 0) {
            printf("Sound initialization failed. If you wannt see this message, set 'Sound 0' in configuration file.\n");
            SetSoundOn(false);
        } else {
            SetSoundOn(true);
        }
    } else {
        SetSoundOn(false);
    }

    SetStereoMode(WordIndex(config.stereo_mode_string, {"ACB", "ABC", "MONO"}));
    if (StereoMode() < 0) {
        printf("Invalid value of parameter Stereo_Mode = %s. Setting it to ACB.\n", config.stereo_mode_string);
        CopyCut(config.stereo_mode_string, sizeof config.stereo_mode_string, "ACB");
        SetStereoMode(0);
    }

    if (EmulatorSpeedPercent() < 1 || EmulatorSpeedPercent() > 200) {
        printf("Wrong value = %d of parameter Emulator_Speed. Setting it to 100.\n", EmulatorSpeedPercent());
        SetEmulatorSpeedPercent(100);
    }
    SetEmulatorSpeed(EmulatorSpeedPercent());

    if (BeeperVolume() < 0 || BeeperVolume() > 15) {
        printf("Invalid value of Beeper_Volume=%d. Setting it to 12.\n", BeeperVolume());
        SetBeeperVolume(12);
    }

    // Drive 0 first; an SCL named here is converted as the dialog does.
    for (int drive = 0; drive < kDriveCount; drive++)
        AttachDiskFile(drive, config.disk_names[drive], 0);

    if (WordIndex(ModelName(), {"48", "128", "Pentagon", "Scorpion"}) < 0) {
        printf("Invalid value of Mode=%s. Setting it to '128'.\n", ModelName());
        SetModelName("128");
    }
    if (SoundFrequency() != 11025 && SoundFrequency() != 22050 && SoundFrequency() != 44100) {
        printf("Invalid value of Sound_Freq=%d. Setting it to 44100. Valid values are : 11025,22050,44100.\n",
               SoundFrequency());
        SetSoundFrequency(44100);
    }
    if (TapeLoadingMethod() != 0 && TapeLoadingMethod() != 1) {
        printf("Invalid value of TapeLoadingMethod=%d. Setting it to 0. Valid values are : 0,1.\n",
               TapeLoadingMethod());
        SetTapeLoadingMethod(0);
    }

    if (FastLoadingMaxClock() != 0)
        SetMeasuredClock(0);
    else
        CalculateMaxZ80Spd("/proc/cpuinfo");
    SetSavedClock(ProcessorClock());

    return MachineSetUp(ModelName()) != 0 ? -1 : 0;
}

int FileExists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

void LookForCommandLineParameters() {}

// The settings as at start-up, before any file is read (tests).
void ConfigReset() {
    config = ConfigValues{};
    SetSoundDevice("");
    SetRecordingDevice("");
    SetStereoMode(0);
    SetSoundFrequency(44100);
    SetBeeperVolume(12);
    ResetSoundTicksPerFrame();
}

const ConfigValues &CurrentConfig() { return config; }

void SetConfig(const ConfigValues &values) { config = values; }

void SetDialogDirectory(FileDialogKind kind, const char *directory) {
    char *to = kind == FileDialogKind::Snapshots ? config.start_directory
               : kind == FileDialogKind::Tapes   ? config.tape_directory
               : kind == FileDialogKind::Disks   ? config.disk_directory
                                                 : config.pok_directory;
    CopyCut(to, CONFIG_PATH_SIZE, directory ? directory : "");
}

void SetRefreshRate(int frames_per_second) { config.refresh_fr = frames_per_second; }

void SetLedsShown(int on) { config.leds_global = on; }
