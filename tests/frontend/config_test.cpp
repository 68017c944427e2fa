// The configuration file: the 53 lines it is written as, reading each kind
// of value back, the header check and conversion, the checks and fallbacks
// of applying it, the emulator speed arithmetic and the BogoMIPS probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/speed.h"
#include "core/speed_calc.h"
#include "core/z80.h"
#include "display/render.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/sound.h"
#include "tape/tape.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

// The file as written with the built-in defaults, one entry a line.
const char *const kDefaultFile[53] = {
    "morvelin configuration file v1.24",
    "",
    "; Do not modify first and last strings !",
    "; Parameters Disk1_FileName - Disk4_FileName, Tape_FileName, Quick_Snapshot_Name requires FULL path",
    "; You can use word 'none' if no file needed",
    "",
    "",
    "#Paths",
    "Snapshots_path .",
    "Tapes_path .",
    "Disks_path .",
    "POKEs_path .",
    "",
    "#Files",
    "Quick_Snapshot_Name snap.z80",
    "Disk1_FileName none",
    "Disk2_FileName none",
    "Disk3_FileName none",
    "Disk4_FileName none",
    "",
    "#Hardware",
    "Mode 128 //48, 128, Pentagon, Scorpion ",
    "Joystick_Type kempston // sinclair, kempston, cursor ",
    "Kempston_Mouse 1 // 1=on, 0=off ",
    "",
    "#Screen",
    "Screen_Refresh_Rate 50 // 50,25,16,8,0-XLib ",
    "Screen_Size 1 // 1,2  ",
    "Filtering 0 // 1=on, 0=off ",
    "Scan 0 // 1=on, 0=off ",
    "",
    "#Sound",
    "Sound 1 // 1=on, 0=off ",
    "Stereo_Mode ACB // ACB, ABC, MONO ",
    "Sound_Freq  44100 // 11025, 22050, 44100",
    "Beeper_Volume 12 // 0-15 ",
    "Sound_Device /dev/dsp",
    "Sound_Device_RealTape_Rec /dev/dsp",
    "",
    "#Emulation",
    "Emulator_Speed 100 // Emulator Speed in persents ",
    "Tape_traps 1 // 1=on, 0=off ",
    "TapeLoadingMethod 0 ",
    " ; 0 - Slow loading",
    " ; 1 - Fast loading",
    "Z80_Max_Spd 0 // Z80 Speed*10 for Fast loading, 0-audetect",
    "",
    "#Interface",
    "Leds 1 // 1=on, 0=off ",
    "Predefined_Z80_Speeds 35 37 40 70",
    "",
    "",
    "End of .morvelin file",
};

std::string DefaultFileText() {
    std::string s;
    for (const char *line : kDefaultFile)
        s += std::string(line) + "\n";
    return s;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<std::string> DirEntries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

std::string Stdout(void (*f)()) {
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Changes the configuration's own values through a copy.
template <typename F> void EditConfig(F change) {
    ConfigValues v = CurrentConfig();
    change(v);
    SetConfig(v);
}

// Every string setting with its buffer size.
struct StringSetting {
    const char *name;
    const char *text;
    size_t size;
};
std::vector<StringSetting> StringSettings() {
    std::vector<StringSetting> s = {
        {"start_directory", CurrentConfig().start_directory, sizeof CurrentConfig().start_directory},
        {"tape_directory", CurrentConfig().tape_directory, sizeof CurrentConfig().tape_directory},
        {"disk_directory", CurrentConfig().disk_directory, sizeof CurrentConfig().disk_directory},
        {"pok_directory", CurrentConfig().pok_directory, sizeof CurrentConfig().pok_directory},
        {"quick_snapshot_name", CurrentConfig().quick_snapshot_name,
         sizeof CurrentConfig().quick_snapshot_name},
        {"Mode", ModelNameStorage(), kModelNameSize},
        {"joystick_type", CurrentConfig().joystick_type, sizeof CurrentConfig().joystick_type},
        {"stereo_mode_string", CurrentConfig().stereo_mode_string, sizeof CurrentConfig().stereo_mode_string},
        {"audio_name", SoundDevice(), SOUND_DEVICE_NAME_SIZE},
        {"sound_device_nameR", RecordingDevice(), SOUND_DEVICE_NAME_SIZE},
        {"predefined_freqs", CurrentConfig().predefined_freqs, sizeof CurrentConfig().predefined_freqs},
    };
    for (const char *d : CurrentConfig().disk_names)
        s.push_back({"disk_names", d, CONFIG_PATH_SIZE});
    return s;
}

// Each test gets its own directory for the configuration file and stray files.
class Config : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/morvelin-config-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/.morvelin";
        ASSERT_EQ(SetConfigFilePath(path.c_str()), 0);
        saved_xlib = XlibDrawing();
        snprintf(saved_mode, sizeof saved_mode, "%s", ModelName());
        LoadDefaults();
    }
    void TearDown() override {
        if (!root.empty()) {
            EXPECT_EQ(chdir(MORVELIN_TESTROOT), 0);
            std::filesystem::remove_all(root);
        }
        std::filesystem::remove_all(dir);
        LoadDefaults();
        SetEmulatorSpeed(100);
        SetXlibDrawing(saved_xlib);
        SetModelName(saved_mode);
        setZ80spd_100(nullptr, 35, nullptr);
    }
    // Defaults, then the given lines as the whole file.
    void Read(const std::string &text) {
        LoadDefaults();
        SetFastLoadingMaxClock(140); // keeps the host's /proc/cpuinfo out of the results
        EditConfig([](ConfigValues &v) { v.ay_sound = 0; }); // and the host's sound devices
        WriteAll(path, text);
        ReadSettingsFromConfigurationFile();
    }
    // A working directory whose resources/ holds the named ROM images.
    void EnterRoot(const std::vector<std::pair<std::string, std::string>> &roms) {
        char tmpl[] = "/tmp/morvelin-root-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_EQ(mkdir((root + "/resources").c_str(), 0700), 0);
        for (const auto &r : roms)
            WriteAll(root + "/resources/" + r.first,
                     ReadAll(std::string(MORVELIN_TESTROOT) + "/resources/" + r.second));
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    std::string dir, path, root;
    int saved_xlib;
    char saved_mode[kModelNameSize];
};

TEST_F(Config, DefaultsAreWrittenAsTheFiftyThreeLinesPrivately) {
    ASSERT_EQ(SaveIniFile(), 0);
    EXPECT_EQ(ReadAll(path), DefaultFileText());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{".morvelin"}); // no temporary file left
}

TEST_F(Config, MissingFileIsCreatedWithTheDefaults) {
    EXPECT_EQ(Stdout(LoadIniFile), "No configuration file. So creating it.\n");
    EXPECT_EQ(ReadAll(path), DefaultFileText());
}

TEST_F(Config, EverySettingSurvivesWritingAndReading) {
    // Values as they stand are written, unchecked ones included.
    EditConfig([](ConfigValues &v) {
        snprintf(v.start_directory, sizeof v.start_directory, "/home/u/my snaps");
        snprintf(v.tape_directory, sizeof v.tape_directory, "/t // not a comment  ");
        snprintf(v.disk_directory, sizeof v.disk_directory, "disks");
        snprintf(v.pok_directory, sizeof v.pok_directory, "/p");
        snprintf(v.quick_snapshot_name, sizeof v.quick_snapshot_name, "/q/quick.z80");
        for (int i = 0; i < 4; i++)
            snprintf(v.disk_names[i], CONFIG_PATH_SIZE, "/d/disk %d.trd", i);
        snprintf(v.joystick_type, sizeof v.joystick_type, "cursor");
        v.refresh_fr = 33;
        v.ay_sound = 7;
        snprintf(v.stereo_mode_string, sizeof v.stereo_mode_string, "MONO");
        v.leds_global = 0;
        snprintf(v.predefined_freqs, sizeof v.predefined_freqs, "35 70 140 280 350 700 7 14 28");
    });
    SetModelName("Spectrum");
    SetKempstonMouse(0);
    SetScreenSize(2);
    SetSmoothing(1);
    SetScanLines(1);
    SetSoundFrequency(22050);
    SetBeeperVolume(-3);
    SetSoundDevice("alsa:default");
    SetRecordingDevice("/tmp/in.raw");
    SetEmulatorSpeedPercent(250);
    SetTapeTraps(0);
    SetTapeLoadingMethod(1);
    SetFastLoadingMaxClock(700);
    ASSERT_EQ(SaveIniFile(), 0);
    const std::string first = ReadAll(path);

    LoadDefaults();
    EXPECT_EQ(Stdout(ReadSettingsFromConfigurationFile), "");
    EXPECT_STREQ(CurrentConfig().start_directory, "/home/u/my snaps");
    EXPECT_STREQ(CurrentConfig().tape_directory, "/t // not a comment  ");
    EXPECT_STREQ(CurrentConfig().disk_directory, "disks");
    EXPECT_STREQ(CurrentConfig().pok_directory, "/p");
    EXPECT_STREQ(CurrentConfig().quick_snapshot_name, "/q/quick.z80");
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(CurrentConfig().disk_names[i], "/d/disk " + std::to_string(i) + ".trd");
    EXPECT_STREQ(ModelName(), "Spectrum");
    EXPECT_STREQ(CurrentConfig().joystick_type, "cursor");
    EXPECT_EQ(KempstonMouse(), 0);
    EXPECT_EQ(CurrentConfig().refresh_fr, 33);
    EXPECT_EQ(ScreenSize(), 2);
    EXPECT_EQ(Smoothing(), 1);
    EXPECT_EQ(ScanLines(), 1);
    EXPECT_EQ(CurrentConfig().ay_sound, 7);
    EXPECT_STREQ(CurrentConfig().stereo_mode_string, "MONO");
    EXPECT_EQ(SoundFrequency(), 22050);
    EXPECT_EQ(BeeperVolume(), -3);
    EXPECT_STREQ(SoundDevice(), "alsa:default");
    EXPECT_STREQ(RecordingDevice(), "/tmp/in.raw");
    EXPECT_EQ(EmulatorSpeedPercent(), 250);
    EXPECT_EQ(TapeTraps(), 0);
    EXPECT_EQ(TapeLoadingMethod(), 1);
    EXPECT_EQ(FastLoadingMaxClock(), 700);
    EXPECT_EQ(CurrentConfig().leds_global, 0);
    EXPECT_STREQ(CurrentConfig().predefined_freqs, "35 70 140 280 350 700 7 14 28");

    ASSERT_EQ(SaveIniFile(), 0);
    EXPECT_EQ(ReadAll(path), first);
}

TEST_F(Config, ValuesOfEachKind) {
    struct Case {
        const char *file;
        std::string (*value)();
        const char *expected;
        const char *printed;
    } cases[] = {
        // Rest of line: blanks inside and trailing text are part of the value.
        {"Tapes_path /home/a b/tapes // not a comment  \n",
         [] { return std::string(CurrentConfig().tape_directory); }, "/home/a b/tapes // not a comment  ",
         ""},
        {"Snapshots_path \t \t/s\n", [] { return std::string(CurrentConfig().start_directory); }, "/s", ""},
        {"Quick_Snapshot_Name\nMode 48\n",
         [] { return std::string(CurrentConfig().quick_snapshot_name) + "|" + ModelName(); }, "|48", ""},
        {"Disk3_FileName /d/e.trd", [] { return std::string(CurrentConfig().disk_names[2]); }, "/d/e.trd",
         ""},
        {"Predefined_Z80_Speeds 35 70 140\n", [] { return std::string(CurrentConfig().predefined_freqs); },
         "35 70 140", ""},
        // Word: one word, the rest of the line skipped; kept as written.
        {"Mode pentagon // 48, 128\n", [] { return std::string(ModelName()); }, "pentagon", ""},
        {"Joystick_Type   Sinclair and more words\n",
         [] { return std::string(CurrentConfig().joystick_type); }, "Sinclair", ""},
        {"Stereo_Mode\nLeds 0\n",
         [] {
             return std::string(CurrentConfig().stereo_mode_string) + "|" +
                    std::to_string(CurrentConfig().leds_global);
         },
         "|0", ""},
        // Number: what follows is read as the next key.
        {"Beeper_Volume 7// no blank\n", [] { return std::to_string(BeeperVolume()); }, "7", ""},
        {"Kempston_Mouse 0 Mode 48\n", [] { return std::to_string(KempstonMouse()) + "|" + ModelName(); }, "0|48",
         ""},
        {"Emulator_Speed -5\n", [] { return std::to_string(EmulatorSpeedPercent()); }, "-5", ""},
        {"Z80_Max_Spd 99999999999\n", [] { return std::to_string(FastLoadingMaxClock()); }, "2147483647", ""},
        {"Scan on\n", [] { return std::to_string(ScanLines()); }, "0",
         "Unknown parameter on in configuration file. Ignoring it.\n"},
        {"Screen_Size 2x\n", [] { return std::to_string(ScreenSize()); }, "2",
         "Unknown parameter x in configuration file. Ignoring it.\n"},
        // Keys without regard to case; header words and comments skipped.
        {"sOUND_fREQ 22050\n", [] { return std::to_string(SoundFrequency()); }, "22050", ""},
        {"MORVELIN Mode 48\nend Mode 48\n", [] { return std::string(ModelName()); }, "128", ""},
        {"#Mode 48\n; Mode 48\n// Mode 48\n.Mode 48\n\n\t\n", [] { return std::string(ModelName()); }, "128", ""},
        {"Tape_Trap 0\nTape_traps 0\n", [] { return std::to_string(TapeTraps()); }, "0",
         "Unknown parameter Tape_Trap in configuration file. Ignoring it.\n"},
        // A key at the very end without a value is not looked at.
        {"Leds 0\nBogus", [] { return std::to_string(CurrentConfig().leds_global); }, "0", ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        Read(c.file);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.file;
        EXPECT_EQ(c.value(), c.expected) << c.file;
    }
}

TEST_F(Config, LongValuesAreCutAndTheNextLineStillRead) {
    Read("Disks_path " + std::string(400, 'a') + "\nMode 48\n");
    EXPECT_EQ(std::string(CurrentConfig().disk_directory), std::string(CONFIG_PATH_SIZE - 1, 'a'));
    EXPECT_STREQ(ModelName(), "48");

    Read("Mode " + std::string(100, 'x') + " tail\nLeds 0\n");
    EXPECT_EQ(std::string(ModelName()), std::string(CONFIG_WORD_SIZE - 1, 'x'));
    EXPECT_EQ(CurrentConfig().leds_global, 0);

    // A key longer than a word is reported by its first 299 characters.
    testing::internal::CaptureStdout();
    Read(std::string(100000, 'k') + " value\nLeds 0\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown parameter " + std::string(299, 'k') + " in configuration file. Ignoring it.\n");
    EXPECT_EQ(CurrentConfig().leds_global, 0);
}

TEST_F(Config, GarbageNeverLeavesAStringUnterminated) {
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::string keys[] = {"Mode ", "Snapshots_path ", "Stereo_Mode ", "Sound_Freq ", "Joystick_Type "};
    for (int round = 0; round < 40; round++) {
        std::string text;
        size_t size = 1 + next() % 3000;
        while (text.size() < size) {
            if (next() % 4 == 0) text += keys[next() % 5];
            text += char(next() & 0xFF);
        }
        testing::internal::CaptureStdout();
        Read(text);
        fflush(stdout);
        testing::internal::GetCapturedStdout();
        for (const StringSetting &s : StringSettings())
            EXPECT_NE(memchr(s.text, 0, s.size), nullptr) << s.name << " round " << round;
    }
}

TEST_F(Config, HeaderCheck) {
    struct Case {
        const char *file;
        int result;
    } cases[] = {
        {"morvelin configuration file v1.24\nMode 48\n", 0},
        {"morvelin configuration file v1.24", 0}, // no line end: the whole file is the line
        {"morvelin configuration file v1.23\n", -1},
        {"Morvelin configuration file v1.24\n", -1},
        {"morvelin configuration file v1.24 \n", -1},
        {"morvelin configuration file v1.24\r\n", -1},
        {"morvelin configuration file v1.2\n", -1},
        {"\nmorvelin configuration file v1.24\n", -1},
        {"", -1},
    };
    for (const Case &c : cases) {
        WriteAll(path, c.file);
        EXPECT_EQ(CheckIniFile(), c.result) << c.file;
    }
    unlink(path.c_str());
    EXPECT_EQ(CheckIniFile(), -1);
}

TEST_F(Config, OldFileIsReadAndRewrittenWithTheHeader) {
    WriteAll(path, "Mode Scorpion\nTapes_path /my tapes\nTape_FileName /old.tap\nLeds 0\n");
    EXPECT_EQ(Stdout(LoadIniFile),
              "Emulator's configuration file is old or invalid. Emulator will now try to convert it.\n"
              "If this fails, delete emulator's configuration file and restart the emulator.\n"
              "Unknown parameter Tape_FileName in configuration file. Ignoring it.\n");
    EXPECT_STREQ(ModelName(), "Scorpion");
    EXPECT_EQ(CheckIniFile(), 0);
    // The rewrite is the current format with the values read; the unknown key is gone.
    std::vector<std::string> expected(std::begin(kDefaultFile), std::end(kDefaultFile));
    expected[9] = "Tapes_path /my tapes";
    expected[21] = "Mode Scorpion //48, 128, Pentagon, Scorpion ";
    expected[48] = "Leds 0 // 1=on, 0=off ";
    std::string text;
    for (const std::string &line : expected)
        text += line + "\n";
    EXPECT_EQ(ReadAll(path), text);
}

TEST_F(Config, CurrentFileIsReadAndLeftAsItIs) {
    const std::string text = "morvelin configuration file v1.24\nMode 48\nLeds 0\n";
    WriteAll(path, text);
    EXPECT_EQ(Stdout(LoadIniFile), "");
    EXPECT_STREQ(ModelName(), "48");
    EXPECT_EQ(CurrentConfig().leds_global, 0);
    EXPECT_EQ(ReadAll(path), text);
}

TEST_F(Config, FailedSaveKeepsTheOldFile) {
    const std::string old = "morvelin configuration file v1.24\nMode 48\n";
    WriteAll(path, old);
    // The write itself fails: the file size limit stops it after 100 bytes.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    int result = SaveIniFile();
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "Error creating configuration file\n");
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(DirEntries(dir), std::vector<std::string>{".morvelin"});

    // The file cannot be created at all.
    ASSERT_EQ(SetConfigFilePath((dir + "/no/such/dir/.morvelin").c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(SaveIniFile(), -1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error creating configuration file\n");
}

// An old configuration kept as a link (dotfiles in a repository) is
// converted where the link points and stays a link; one the user made
// read-only is left as it is, with the creation message, and its values are
// still used (checked as an ordinary user: root writes through modes). A
// FIFO in its place is neither waited on nor replaced.
TEST_F(Config, ConversionWritesThroughALinkAndLeavesAReadOnlyOrSpecialFileAlone) {
    const std::string old = "Mode 48\nLeds 0\n";
    ASSERT_EQ(mkdir((dir + "/dotfiles").c_str(), 0700), 0);
    WriteAll(dir + "/dotfiles/morvelin.conf", old);
    ASSERT_EQ(symlink("dotfiles/morvelin.conf", path.c_str()), 0);
    Stdout(LoadIniFile);
    EXPECT_STREQ(ModelName(), "48");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(CheckIniFile(), 0) << "its target is converted";
    EXPECT_EQ(DirEntries(dir + "/dotfiles"), std::vector<std::string>{"morvelin.conf"});
    EXPECT_EQ(Sorted(DirEntries(dir)), (std::vector<std::string>{".morvelin", "dotfiles"}));

    unlink(path.c_str());
    WriteAll(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    LoadDefaults();
    std::vector<std::string> log;
    ASSERT_TRUE(AsUnprivilegedUser(
        [] {
            std::string out = Stdout(LoadIniFile);
            size_t last = out.rfind('\n', out.size() - 2) + 1;
            UiLog().push_back(out.substr(last, out.size() - last - 1)); // the last line printed
            UiLog().push_back(std::string("Mode ") + ModelName());
        },
        log));
    EXPECT_EQ(log, (std::vector<std::string>{"Error creating configuration file", "Mode 48"}));
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(Sorted(DirEntries(dir)), (std::vector<std::string>{".morvelin", "dotfiles"}));

    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    alarm(10); // a blocked open ends the test
    EXPECT_EQ(Stdout(LoadIniFile),
              "No configuration file. So creating it.\nError creating configuration file\n");
    alarm(0);
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// What the window changes goes to its own key: each file dialog's directory,
// the refresh rate of the menu and the lamps' toggle. A directory longer
// than its key's buffer is cut, as the reader cuts one.
TEST_F(Config, TheWindowsChangesAreWrittenToTheirKeys) {
    struct Case {
        FileDialogKind kind;
        int line; // in the default file
        const char *key;
    } cases[] = {
        {FileDialogKind::Snapshots, 8, "Snapshots_path"},
        {FileDialogKind::Tapes, 9, "Tapes_path"},
        {FileDialogKind::Disks, 10, "Disks_path"},
        {FileDialogKind::Pokes, 11, "POKEs_path"},
    };
    for (const Case &c : cases) {
        LoadDefaults();
        SetDialogDirectory(c.kind, "/home/u/some dir");
        ASSERT_EQ(SaveIniFile(), 0);
        std::vector<std::string> expected(std::begin(kDefaultFile), std::end(kDefaultFile));
        expected[size_t(c.line)] = std::string(c.key) + " /home/u/some dir";
        std::string text;
        for (const std::string &line : expected)
            text += line + "\n";
        EXPECT_EQ(ReadAll(path), text) << c.key;
    }
    LoadDefaults();
    SetDialogDirectory(FileDialogKind::Disks, std::string(400, 'd').c_str());
    EXPECT_EQ(std::string(CurrentConfig().disk_directory), std::string(CONFIG_PATH_SIZE - 1, 'd'));

    LoadDefaults();
    SetRefreshRate(16);
    SetLedsShown(0);
    ASSERT_EQ(SaveIniFile(), 0);
    const std::string written = ReadAll(path);
    EXPECT_NE(written.find("\nScreen_Refresh_Rate 16 // 50,25,16,8,0-XLib \n"), std::string::npos);
    EXPECT_NE(written.find("\nLeds 0 // 1=on, 0=off \n"), std::string::npos);
}

// A path that does not fit is refused whole: a cut one would name another file.
TEST_F(Config, AConfigurationPathTooLongIsRefused) {
    const std::string long_path = dir + "/" + std::string(CONFIG_PATH_SIZE, 'p');
    EXPECT_EQ(SetConfigFilePath(long_path.c_str()), -1);
    EXPECT_STREQ(CurrentConfig().inifilepath, "");
    EXPECT_EQ(Stdout([] { SaveIniFile(); }), "Error creating configuration file\n");
    EXPECT_TRUE(DirEntries(dir).empty());
    const std::string fits = dir + "/" + std::string(CONFIG_PATH_SIZE - 2 - dir.size(), 'p');
    EXPECT_EQ(SetConfigFilePath(fits.c_str()), 0);
    EXPECT_EQ(CurrentConfig().inifilepath, fits);
}

TEST_F(Config, PathComesFromThePasswordEntryNotHome) {
    const char *home = getenv("HOME");
    std::string saved = home ? home : "";
    setenv("HOME", "/nonexistent-home", 1);
    ASSERT_EQ(BuildIniFilePath(), 0);
    if (home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(std::string(CurrentConfig().inifilepath),
              std::string(getpwuid(getuid())->pw_dir) + "/.morvelin");
}

TEST(ConfigWords, NeedIgnore) {
    struct Case {
        const char *word;
        int ignore;
    } cases[] = {
        {"", 1},   {"\n", 1}, {" x", 1},   {"#Paths", 1}, {".morvelin", 1},
        {"//", 1}, {";", 1},  {"Mode", 0}, {"End", 0},    {"morvelin", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NeedIgnore(c.word), c.ignore) << c.word;
}

TEST(ConfigWords, FileExists) {
    EXPECT_EQ(FileExists(MORVELIN_TESTROOT "/resources/48.rom"), 1);
    EXPECT_EQ(FileExists(MORVELIN_TESTROOT "/resources"), 1);
    EXPECT_EQ(FileExists(MORVELIN_TESTROOT "/resources/none.rom"), 0);
}

// ---- Applying ------------------------------------------------------------

TEST_F(Config, InvalidValuesPrintTheirMessageAndFallBack) {
    struct Case {
        const char *line;
        std::string (*value)();
        const char *expected;
        std::string printed;
    } cases[] = {
        {"Mode Spectrum", [] { return std::string(ModelName()); }, "128",
         "Invalid value of Mode=Spectrum. Setting it to '128'.\n"},
        {"Mode SCORPION", [] { return std::string(ModelName()); }, "SCORPION",
         SearchedLine("resources/scorpion.rom") + "Can't load ROM Image.\n"},
        {"Joystick_Type fuller", [] { return std::to_string(JoystickType()); }, "0",
         "Unknown joystick type fuller ! Setting joystick type to kempston.\n"},
        {"Joystick_Type Sinclair", [] { return std::to_string(JoystickType()); }, "1", ""},
        {"Joystick_Type CURSOR", [] { return std::to_string(JoystickType()); }, "2", ""},
        {"Screen_Refresh_Rate 33",
         [] {
             return std::to_string(CurrentConfig().refresh_fr) + " XLib " + std::to_string(XlibDrawing()) + " every " +
                    std::to_string(DrawEvery());
         },
         "50 XLib 0 every 1", "Invalid value of parameter ScreenRefreshRate=33. Setting it to 50.\n"},
        {"Screen_Refresh_Rate 16",
         [] {
             return std::to_string(CurrentConfig().refresh_fr) + " XLib " + std::to_string(XlibDrawing()) + " every " +
                    std::to_string(DrawEvery()) + " left " + std::to_string(FramesUntilDrawn());
         },
         "16 XLib 0 every 3 left 3", ""},
        {"Screen_Refresh_Rate 8", [] { return std::to_string(DrawEvery()); }, "6", ""},
        {"Screen_Refresh_Rate 0", [] { return std::to_string(XlibDrawing()); }, "1", ""},
        {"Screen_Size 3", [] { return std::to_string(ScreenSize()); }, "1",
         "Invalid parameter Screen_Size 3 ! Setting it to 1.\n"},
        {"Screen_Size 2", [] { return std::to_string(ScreenSize()); }, "2", ""},
        {"Stereo_Mode mono", [] { return std::to_string(StereoMode()); }, "2", ""},
        {"Stereo_Mode ABC", [] { return std::to_string(StereoMode()); }, "1", ""},
        {"Stereo_Mode BCA", [] { return std::to_string(StereoMode()) + " " + CurrentConfig().stereo_mode_string; }, "0 ACB",
         "Invalid value of parameter Stereo_Mode = BCA. Setting it to ACB.\n"},
        {"Sound_Freq 48000", [] { return std::to_string(SoundFrequency()); }, "44100",
         "Invalid value of Sound_Freq=48000. Setting it to 44100. Valid values are : 11025,22050,44100.\n"},
        {"SOUND_FREQ 22050", [] { return std::to_string(SoundFrequency()); }, "22050", ""},
        {"Sound_Freq 11025", [] { return std::to_string(SoundFrequency()); }, "11025", ""},
        {"Beeper_Volume 16", [] { return std::to_string(BeeperVolume()); }, "12",
         "Invalid value of Beeper_Volume=16. Setting it to 12.\n"},
        {"Beeper_Volume -1", [] { return std::to_string(BeeperVolume()); }, "12",
         "Invalid value of Beeper_Volume=-1. Setting it to 12.\n"},
        {"Beeper_Volume 0", [] { return std::to_string(BeeperVolume()); }, "0", ""},
        {"TapeLoadingMethod 2", [] { return std::to_string(TapeLoadingMethod()); }, "0",
         "Invalid value of TapeLoadingMethod=2. Setting it to 0. Valid values are : 0,1.\n"},
        {"TapeLoadingMethod 1", [] { return std::to_string(TapeLoadingMethod()); }, "1", ""},
        // A device that cannot be opened leaves the sound off.
        {"Sound 1\nSound_Device /nonexistent/dsp", [] { return std::to_string(int(SoundOn())); }, "0",
         "Unable open /nonexistent/dsp for writing. SoundcardInit failed.\n"
         "Set Sound_Device in ~/.morvelin to alsa:default, alsa:NAME, an OSS device or a FIFO.\n"
         "Sound initialization failed. If you wannt see this message, set 'Sound 0' in configuration "
         "file.\n"},
        // Checked in the order they are applied.
        {"Mode 16K\nTapeLoadingMethod 5\nScreen_Size 0\nScreen_Refresh_Rate 1\n",
         [] { return std::string(ModelName()) + " " + std::to_string(TapeLoadingMethod()); }, "128 0",
         "Invalid value of parameter ScreenRefreshRate=1. Setting it to 50.\n"
         "Invalid parameter Screen_Size 0 ! Setting it to 1.\n"
         "Invalid value of Mode=16K. Setting it to '128'.\n"
         "Invalid value of TapeLoadingMethod=5. Setting it to 0. Valid values are : 0,1.\n"},
    };
    for (const Case &c : cases) {
        Read(std::string(c.line) + "\n");
        SetSoundOn(true);
        testing::internal::CaptureStdout();
        ApplyParameters();
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.line;
        EXPECT_EQ(c.value(), c.expected) << c.line;
    }
}

TEST_F(Config, EmulatorSpeedSetsThePeriodAndTheSamplesPerFrame) {
    struct Case {
        int speed;
        int applied, timeout, ticks, ticks2, ticks4;
        const char *printed;
    } cases[] = {
        {100, 100, 19, 882, 441, 220, ""},
        {0, 100, 19, 882, 441, 220, "Wrong value = 0 of parameter Emulator_Speed. Setting it to 100.\n"},
        {201, 100, 19, 882, 441, 220, "Wrong value = 201 of parameter Emulator_Speed. Setting it to 100.\n"},
        {200, 200, 9, 417, 208, 104, ""},  // 9/19 of a frame, truncated
        {150, 150, 12, 557, 278, 138, ""}, // 12/19 x 882 = 557.05
        {10, 10, 190, 8820, 4410, 2200, ""},
        {5, 5, 380, 10000, 8820, 4400, ""}, // 17640 is limited
        {1, 1, 1900, 10000, 10000, 10000, ""},
    };
    for (const Case &c : cases) {
        Read("Emulator_Speed " + std::to_string(c.speed) + "\n");
        testing::internal::CaptureStdout();
        EXPECT_EQ(ApplyParameters(), 0);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.speed;
        EXPECT_EQ(EmulatorSpeedPercent(), c.applied) << c.speed;
        EXPECT_EQ(FramePeriodMs(), c.timeout) << c.speed;
        EXPECT_EQ(SoundTicksPerFrame(44100), c.ticks) << c.speed;
        EXPECT_EQ(SoundTicksPerFrame(22050), c.ticks2) << c.speed;
        EXPECT_EQ(SoundTicksPerFrame(11025), c.ticks4) << c.speed;
    }
}

TEST_F(Config, ApplyingResetsTheMachine) {
    Read("Mode 48\n");
    pz80.PC = 0x1234;
    SetKempston(0x1F);
    *KeyRow(0) = 0x00;
    memory_map.screen48 = RamBank(7);
    SetSavedClock(0);
    EXPECT_EQ(ApplyParameters(), 0);
    EXPECT_EQ(pz80.PC, 0);
    EXPECT_EQ(Kempston(), 0);
    EXPECT_EQ(*KeyRow(0), 0xFF);
    EXPECT_EQ(memory_map.screen48, memory_map.ram_4000_bfff + 0x4000);
    EXPECT_EQ(frame_clock.t_frame, 69888);
    EXPECT_EQ(SavedClock(), 35);
    EXPECT_EQ(MeasuredClock(), 0); // Z80_Max_Spd is set: no measuring
    const std::string rom = ReadAll("resources/48.rom");
    ASSERT_EQ(rom.size(), 16384u);
    EXPECT_EQ(memcmp(RomBank(kRom0), rom.data(), 16384), 0);
}

TEST_F(Config, SoundGoesToTheConfiguredDevice) {
    const std::string raw = dir + "/sound.raw";
    WriteAll(raw, "");
    Read("Sound 1\nSound_Device " + raw + "\n");
    EXPECT_EQ(Stdout([] { EXPECT_EQ(ApplyParameters(), 0); }), "");
    EXPECT_TRUE(SoundOn());
    SoundcardClose();
    SetSoundOn(false);
}

TEST_F(Config, PentagonInLowerCaseIsKeptAndRuns) {
    EnterRoot({{"128p.rom", "128p.rom"}, {"trdos.rom", "48.rom"}});
    Read("Mode pentagon\n");
    EXPECT_EQ(Stdout([] { EXPECT_EQ(ApplyParameters(), 0); }), "");
    EXPECT_STREQ(ModelName(), "pentagon");
    EXPECT_EQ(frame_clock.t_frame, 71680);
}

TEST_F(Config, MissingRomFailsTheApplying) {
    EnterRoot({});
    Read("Mode 128\n");
    pz80.PC = 0x1234;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ApplyParameters(), -1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), SearchedLine("resources/128.rom") + "Can't load ROM Image.\n");
    EXPECT_EQ(pz80.PC, 0x1234);
}

// ---- The fast-loading clock from cpuinfo ---------------------------------

TEST_F(Config, BogoMipsGiveTheFastLoadingClock) {
    struct Case {
        const char *cpuinfo;
        int clock;
        const char *printed;
    } cases[] = {
        {"processor\t: 0\ncpu MHz\t\t: 3000.000\nBogoMIPS\t: 1591.29\n", 397, ""},
        {"bogomips : 1591.29\n", 397, ""},
        {"BOGOMIPS:1591.29", 397, ""},
        {"bogoMips\t: 4000.00\nbogomips\t: 8000.00\n", 1000, ""}, // the first one counts
        {"bogomips\t:    6383.99 and more text after the number\n", 1595, ""},
        {"bogomip : 1591.29\n", 0, "CalculateMaxZ80Spd : 'bogomips' is not found.\n"},
        {"", 0, "CalculateMaxZ80Spd : 'bogomips' is not found.\n"},
        {"bogomips 1591.29\n", 0, "CalculateMaxZ80Spd : ':' is not found.\n"},
        {"bogomips : none\n", 0, ""},
        {"bogomips : 1e300\n", 0, ""}, // not a clock
    };
    const std::string file = dir + "/cpuinfo";
    for (const Case &c : cases) {
        WriteAll(file, c.cpuinfo);
        SetMeasuredClock(12345);
        testing::internal::CaptureStdout();
        CalculateMaxZ80Spd(file.c_str());
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.cpuinfo;
        EXPECT_EQ(MeasuredClock(), c.clock) << c.cpuinfo;
    }
    SetMeasuredClock(12345);
    const std::string missing = dir + "/no-cpuinfo";
    testing::internal::CaptureStdout();
    CalculateMaxZ80Spd(missing.c_str());
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CalculateMaxZ80Spd : cant't open " + missing + " for reading.\n");
    EXPECT_EQ(MeasuredClock(), 0);
}

} // namespace
