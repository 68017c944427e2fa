// The configuration file ~/.morvelin: built-in defaults, reading the file
// into the settings, writing it back, and checking and applying every
// setting at start-up. No widgets: the window changes its values through the
// setters below and nothing writes the file after start-up.
// Ways in: LoadDefaults (before the toolkit starts), LookForIniFileEx (after
// the main window exists), FileExists (the disk code).
//
// Settings that live elsewhere, read into and applied from here through
// their owners' functions: the model and Xlib drawing (core/memory.h), the
// joystick and the mouse (core/ports.h), the speed, the tape loading method
// and the fast-loading clock (core/speed.h), the tape traps (tape/tape.h),
// the size, smoothing and scan lines (display/render.h), the stereo mode and
// beeper volume (sound/sound.h), the sound frequency, devices and samples a
// frame (sound/audio_device.h).
#pragma once
#include <cstdio>

#include "sound/audio_device.h"
#include "sound/sound.h"

constexpr int CONFIG_PATH_SIZE = 255; // paths, file names, devices: 254 characters
constexpr int CONFIG_WORD_SIZE = 32;  // Mode, joystick_type, stereo_mode_string: 31

// The configuration's own values, as read from and written to the file.
// The other keys set the subsystems they belong to (see above). One
// instance, owned by config.cpp: read it through CurrentConfig(), change it
// through the setters below.
struct ConfigValues {
    char inifilepath[CONFIG_PATH_SIZE] = "";         // the file itself: the real user's home + "/.morvelin"
    char start_directory[CONFIG_PATH_SIZE] = "";     // where the snapshot file dialogs start
    char tape_directory[CONFIG_PATH_SIZE] = "";      // where the tape file dialogs start
    char disk_directory[CONFIG_PATH_SIZE] = "";      // where the disk file dialogs start
    char pok_directory[CONFIG_PATH_SIZE] = "";       // where the POK file dialogs start
    char quick_snapshot_name[CONFIG_PATH_SIZE] = ""; // file of the quick save and load keys
    char disk_names[4][CONFIG_PATH_SIZE] = {};       // images of drives 0-3 at start-up, "none" for none
    char joystick_type[CONFIG_WORD_SIZE] = "";       // "kempston", "sinclair" or "cursor"; gives joy_type
    int refresh_fr = 50;                             // frames drawn a second: 50, 25, 16, 8; 0 = Xlib mode
    int ay_sound = 1;                                // 1 = open the sound device at start-up
    char stereo_mode_string[CONFIG_WORD_SIZE] = "";  // "ACB", "ABC" or "MONO"; gives stereo_mode
    int leds_global = 1;                             // 1 shows the indicator lamps
    char predefined_freqs[CONFIG_PATH_SIZE] = "";    // up to nine clocks in 100 kHz for the speed buttons
};

// The values as they stand (the dialogs, the window, tools, tests).
const ConfigValues &CurrentConfig();
// All of them at once (tests).
void SetConfig(const ConfigValues &values);
// The file read and written; 0, or -1 (and no file) when path does not fit.
int SetConfigFilePath(const char *path);
// The directory a kind of file dialog opens in, kept for its next opening.
enum class FileDialogKind { Snapshots, Tapes, Disks, Pokes };
void SetDialogDirectory(FileDialogKind kind, const char *directory);
// The frames drawn a second the window's menu chose (50, 25, 16 or 8).
void SetRefreshRate(int frames_per_second);
// Whether the indicator lamps show (the lamps' toggle).
void SetLedsShown(int on);

// Every setting to its built-in default.
void LoadDefaults();
// Every setting as at start-up, before any file is read (tests).
void ConfigReset();
// inifilepath = the home directory of the real user + "/.morvelin"; 0, or
// -1 (inifilepath empty) when there is no password entry or it is too long.
int BuildIniFilePath();
// 0 when the first line of inifilepath is exactly the current header.
int CheckIniFile();
// Reads inifilepath into the settings; a missing file changes nothing.
void ReadSettingsFromConfigurationFile();
// Reads the value of one key whose word has just been read from file.
void ReadLine(const char *key, FILE *file);
// 1 when a word starts a line that is skipped (comment, blank, empty).
int NeedIgnore(const char *word);
// Writes the settings as they stand to inifilepath, mode 0600. The old file
// is replaced only once the new one is completely written. 0, or -1 with
// "Error creating configuration file".
int SaveIniFile();
// Steps 2-4 of the load sequence on inifilepath as it stands: create a
// missing file, convert an old one, or read a current one.
void LoadIniFile();
// The whole load sequence: BuildIniFilePath, LoadIniFile, ApplyParameters.
int LookForIniFileEx();
// Checks every setting (message and fallback for an invalid one), applies it
// and resets the machine: 0, or -1 when the reset fails (missing ROM).
int ApplyParameters();
// 1 when stat succeeds on path.
int FileExists(const char *path);
// The program has no options of its own; the toolkit takes its standard ones.
void LookForCommandLineParameters();
