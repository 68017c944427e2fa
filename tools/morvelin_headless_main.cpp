// The machine without a window: boots a model from resources/ in the working
// directory, loads a snapshot, runs frames flat out or at 50 a second, types
// text on the emulated keyboard on a schedule, draws the frames with the
// renderer into plain memory and writes the last one as PNG or PPM, saves a
// snapshot, and reports on the result.
#include <png.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/autotype.h"
#include "core/frame.h"
#include "core/keyboard.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "disk/drives.h"
#include "display/palette.h"
#include "display/render.h"
#include "core/msgbox.h"
#include "snapshot/snapshot.h"
#include "core/speed.h"
#include "core/speed_calc.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/dump.h"
#include "sound/sound.h"
#include "tape/capture.h"
#include "tape/realtape.h"
#include "tape/tape.h"
#include "tape/writers.h"
#include "tools/ui_headless.h"
#include "tools/ui_headless_msgbox.h"
#include "tools/ui_headless_tape.h"
#include "poke/poke_editor.h"
#include "poke/poke_ui.h"
#include "tools/ui_headless_poke.h"

// Turns the command line into option records and a run of emulated frames. main parses every
// option first, then sets up the machine and applies the records in a fixed order, because
// snapshot, sound, tape, clock and disks all need a machine that is up. The frame loop fires the
// events due before a frame, sets the keys, paces if asked and calls timerfunc. Results are
// written after the loop, from the renderer's memory and the machine's state. Bad usage exits with
// 2, a failed load, device or write with 1.
static bool ParseNumber(const std::string &s, long &out);

static void Usage() {
    fprintf(stderr,
            "usage: morvelin-headless [--model 48|128|pentagon|scorpion] [--frames N] [--dump]\n"
            "                         [--peek ADDR[:LEN]]... [--type-at FRAME:TEXT]...\n"
            "                         [--screenshot FILE.png|FILE.ppm] [--depth 8|16|32] [--size 1|2]\n"
            "                         [--realtime] [--snapshot FILE] [--save-snapshot FILE]\n"
            "                         [--sound-dump FILE.wav] [--sound-device PATH]\n"
            "                         [--tape FILE] [--traps on|off] [--play-at FRAME] [--tape-list]\n"
            "                         [--clock N] [--speed PERCENT] [--tape-loading fast|slow]\n"
            "                         [--fast-clock N] [--print-clock]\n"
            "                         [--save-tape FILE.tzx|.tap|.wav] [--direct-mic-at FRAME:FRAME]\n"
            "                         [--pok FILE] [--apply-trainer N] [--apply-at FRAME] [--poke-value V]\n"
            "                         [--disk A:FILE]... [--disk-ro A]...\n"
            "                         [--recovery-from FILE] [--direct-tape FILE]\n"
            "  Runs the emulated machine without a window, ROM images from ./resources.\n"
            "  --dump        print the register dump line after the run\n"
            "  --peek A[:L]  after the run print L bytes (default 1) read at A (hex with 0x, or decimal)\n"
            "  --type-at F:T from frame F on, type T: each character held 3 frames, then 6 released;\n"
            "                \\n or a newline is ENTER, capitals use CAPS SHIFT, symbols SYMBOL SHIFT;\n"
            "                {UP} {DOWN} {LEFT} {RIGHT} {BREAK} {DELETE} {EDIT} {SPACE} {ENTER} name keys\n"
            "  --screenshot  write the last frame, as PNG or binary PPM by the file's extension\n"
            "  --depth       pixel size the renderer draws (default 32); --size 2 draws 640x480\n"
            "  --realtime    run 50 frames a second instead of as fast as possible\n"
            "  --snapshot    before the run, load a .sna or .z80 as the open dialog does\n"
            "  --save-snapshot  after the run, save the machine as a version 3 .z80 to FILE\n"
            "  --sound-dump  record the whole run's sound as a 44100 Hz 16-bit stereo WAV file\n"
            "  --sound-device  play through PATH (an OSS device, a FIFO or file for raw PCM, or\n"
            "                alsa:NAME); its blocking writes pace the run at 50 frames a second\n"
            "  --tape        read a TAP, TZX or WAV image onto the tape before the run\n"
            "  --traps       the ROM load and save traps on (default) or off\n"
            "  --play-at F   press Play before frame F\n"
            "  --tape-list   print the tape's list lines after the run\n"
            "  --clock N     processor clock in 0.1 MHz (35 = 3.5 MHz, the default; 3 to 700)\n"
            "  --speed P     emulator speed in percent (10 to 200, default 100): the pace of\n"
            "                --realtime (50 frames a second at 100) and the sound per frame\n"
            "  --tape-loading  fast: the clock goes to the fast-loading clock while the tape\n"
            "                plays through the signal, and back to 3.5 MHz; slow (default): unchanged\n"
            "  --fast-clock N  the fast-loading clock in 0.1 MHz (default: from /proc/cpuinfo)\n"
            "  --print-clock print \"clock N\" (0.1 MHz) after the run\n"
            "  --save-tape   after the run, write the tape as \" Save as \" does in the format of the\n"
            "                file's extension (an existing file is replaced)\n"
            "  --direct-mic-at F:G  switch Direct MIC on before frame F and off before frame G\n"
            "  --pok         read a POK trainer file into the trainer store before the run\n"
            "  --apply-trainer N  apply trainer N (1 = the top line of the trainer list) as\n"
            "                \"Apply trainer\" does, before frame --apply-at (default 0)\n"
            "  --poke-value V  the answer to the question for a poke of value 256 (default Cancel)\n"
            "  --disk D:FILE put a TRD image (or an SCL, converted) into drive D (A-D)\n"
            "  --disk-ro D   write-protect drive D\n"
            "  --recovery-from FILE  before the run, record FILE (raw 16-bit unsigned stereo at\n"
            "                22,050 Hz, a FIFO, a device or alsa:NAME) with the Tape Recovery Tool until\n"
            "                it ends, switch the tool off, and list the tape\n"
            "  --direct-tape FILE  Direct Tape from FILE (raw 8-bit unsigned mono at 44,100 Hz, a\n"
            "                FIFO, a device or alsa:NAME): the reads pace the run, which ends after\n"
            "                --frames or when the input ends; prints the frames and seconds run\n");
}

// Text typed from a frame on, a chord every kHoldFrames + kReleaseFrames frames.
struct Typing {
    // An absolute frame number of the run; KeysForFrame subtracts it, so the chords themselves are
    // counted from zero.
    long frame;
    std::vector<KeyChord> chords;
};

// Sets the keyboard for frame f from every typing schedule.
static void KeysForFrame(const std::vector<Typing> &typing, long f) {
    // The whole keyboard is released and rebuilt for each frame, so a key goes up simply because
    // no schedule holds it any more. With the 3 and 6 frames of the usage text, a schedule at
    // frame 100 holds its first character in frames 100 to 102, nothing in 103 to 108, and the
    // second character from 109.
    ClearKeyboard();
    for (const Typing &t : typing) {
        // Schedules that overlap add up: the keys of each are pressed on top of the others. One
        // that has not started yet, or has no chord down at this point, is skipped.
        KeyChord held;
        if (f < t.frame || !KeyChordAt(t.chords, f - t.frame, held)) continue;
        // A zero entry is an unused place in the chord, not a key.
        for (char k : held.keys)
            if (k) SpectrumKey(k, true);
    }
}

// FRAME:TEXT, with \n for ENTER and key names in braces.
static bool ParseTyping(const std::string &v, Typing &out) {
    // The first colon ends the frame number; later ones belong to the text, so "50:a:b" types a,
    // colon, b from frame 50.
    size_t colon = v.find(':');
    long frame = 0;
    if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), frame) || frame < 0) return false;
    out.frame = frame;
    std::string text;
    for (size_t i = colon + 1; i < v.size(); i++) {
        // Only the two characters \n are translated here, into a real newline, which ParseKeyText
        // then sees just like a newline typed in the shell's argument. Any other backslash, or one
        // at the very end, is refused. Names in braces pass through untouched for ParseKeyText to
        // resolve.
        if (v[i] == '\\') {
            if (i + 1 >= v.size() || v[i + 1] != 'n') {
                fprintf(stderr, "morvelin-headless: only \\n may follow a backslash in --type-at\n");
                return false;
            }
            text += '\n';
            i++;
        } else {
            text += v[i];
        }
    }
    std::string error;
    // The specific complaint is printed here; main then adds the general form of the option and
    // exits with 2.
    if (!ParseKeyText(text, out.chords, &error)) {
        fprintf(stderr, "morvelin-headless: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The image the renderer draws into: big enough for 640x480 at 32 bits.
static uint32_t image[640 * 480];

// The pixel at (x, y) of the image as 8-bit red, green, blue.
static void PixelRgb(int width, int x, int y, uint8_t rgb[3]) {
    // Rows are taken to follow each other without padding, so width has to be the width the
    // renderer drew with, 320 or 640.
    size_t k = size_t(y) * size_t(width) + size_t(x);
    uint32_t v;
    switch (CurrentImage().depth) {
    case 8: v = XColors32[CurrentImage().vs8[k] & 15]; break; // the cells are the colour indexes
    case 16: {
        // The 5-6-5 fields are widened by repeating their top bits in the low ones, so full scale
        // stays full scale: red 31 gives 248 | 7 = 255 and green 63 gives 252 | 3 = 255. A plain
        // shift would leave white at 248, 252, 248.
        uint32_t p = CurrentImage().vs16[k], r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        v = (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        break;
    }
    // The remaining depth is 24, whose pixels fill 32 bits with red in bits 16 to 23, green in 8
    // to 15 and blue in 0 to 7.
    default: v = CurrentImage().vs32[k]; break;
    }
    rgb[0] = uint8_t(v >> 16);
    rgb[1] = uint8_t(v >> 8);
    rgb[2] = uint8_t(v);
}

static bool EndsWith(const std::string &s, const char *tail) {
    // Only s is lowered for the comparison, so tail must be given in lower case: "A.PNG" matches
    // ".png", but a tail of ".PNG" could match nothing. The length test comes first because
    // s.size() - n is unsigned and would wrap for a short name.
    size_t n = strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[s.size() - n + i]) != tail[i]) return false;
    return true;
}

// Writes a text header and then three bytes per pixel, top row first; a 320 by 240 picture has
// 230,400 bytes after its header. The first short write ends the loop. A failed file is reported
// but left in place.
static bool WritePpm(const char *path, int width, int height) {
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return false;
    }
    bool ok = fprintf(f, "P6\n%d %d\n255\n", width, height) > 0;
    std::vector<uint8_t> line(size_t(width) * 3);
    for (int y = 0; ok && y < height; y++) {
        for (int x = 0; x < width; x++)
            PixelRgb(width, x, y, &line[size_t(x) * 3]);
        ok = fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    // Buffered bytes may reach the disk only at the close, so a full disk can first show up here.
    // The file is closed even after an earlier failure.
    if (fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "morvelin-headless: cannot write %s\n", path);
    return ok;
}

static bool WritePng(const char *path, int width, int height) {
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return false;
    }
    // With no error handlers given, libpng prints its own message and jumps back to the setjmp
    // below. If either structure cannot be made, info stays null and the writing is skipped.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Both vectors are built before the setjmp, so a jump back from libpng does not pass over
    // their construction and they are still destroyed normally. At 640 by 480 the pixels take
    // 921,600 bytes.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)))
        ok = false;
    else if (ok) {
        for (int y = 0; y < height; y++) {
            // libpng wants a table of row pointers. They point into rgb, which therefore must not
            // be resized once the table is filled.
            rows[size_t(y)] = &rgb[size_t(y) * size_t(width) * 3];
            for (int x = 0; x < width; x++)
                PixelRgb(width, x, y, rows[size_t(y)] + x * 3);
        }
        // libpng writes through f but does not take it over; closing it stays with this function.
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    }
    // Reached on success and on failure alike, so the structures are freed in both cases.
    png_destroy_write_struct(&png, &info);
    if (fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "morvelin-headless: cannot write %s\n", path);
    return ok;
}

// Waits for the next tick of the monotonic clock, a period of the given
// nanoseconds (below a second) counted from the first call.
static void PaceFrame(long period_ns) {
    // The due time is kept between calls and is absolute. Time spent on emulating a frame is thus
    // taken out of the wait, and a frame that runs late is followed by shorter waits or none until
    // the schedule is met again.
    static timespec due{};
    if (due.tv_sec == 0 && due.tv_nsec == 0) clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_nsec += period_ns;
    // One carry is enough because the period is below a second. For example, 990,000,000 ns plus a
    // 20 ms period becomes the next second and 10,000,000 ns.
    if (due.tv_nsec >= 1000 * 1000 * 1000) {
        due.tv_nsec -= 1000 * 1000 * 1000;
        due.tv_sec++;
    }
    // clock_nanosleep returns the error instead of setting errno. After a signal it is called
    // again with the same absolute time, so interruptions do not lengthen the frame.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

// Parses a whole number in decimal or with a 0x prefix; false if it is not one.
static bool ParseNumber(const std::string &s, long &out) {
    // Digits must make up the whole string: "12x", a lone "0x" and values too big for a long are
    // refused. Callers must not use out after a false return, since it may have been written
    // already.
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // The base is given explicitly, so a leading zero does not mean octal: "010" is ten, and
    // "0x10" is sixteen.
    out = strtol(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // strtol would accept leading blanks and signs, so a decimal has to start with a digit; that
    // also turns away "-5".
    return errno == 0 && *end == 0 && (hex ? s.size() > 2 : isdigit((unsigned char)s[0]));
}

struct Peek {
    // The address is at most 0xFFFF and the length at most 0x10000; a length of 0 prints nothing.
    long address, length;
};

// A refused path is a warning of the open dialog, not a box of the loader.
static int OpenSnapshot(const char *path) {
    const char *warning = nullptr;
    int result = OpenSnapshotFile(path, &warning);
    // A warning counts as a failure whatever the result says, because main looks only at the
    // returned number. The box ends up on stderr through the flag main sets before anything is
    // loaded.
    if (warning) {
        MessageBoxEx(warning);
        return -1;
    }
    return result;
}

// The speed options: parsed into one record, applied once the machine is up.
struct SpeedOptions {
    long clock = 0;        // 0 = leave at 35
    long speed = 100;      // percent
    int tape_loading = -1; // -1 = default (slow), 0 slow, 1 fast
    long fast_clock = -1;  // -1 = measure from /proc/cpuinfo
    bool print_clock = false;
};

// Takes argv[i] (and its value) if it is a speed option; exits on a bad value.
static bool ParseSpeedOption(int argc, char **argv, int &i, SpeedOptions &o) {
    // The name is copied before the value is fetched, since i then moves on and the messages still
    // need the option's name.
    const std::string a = argv[i];
    // Fetches the next argument and moves main's own index past it, so the loop there does not
    // take the value for an option. The tests run left to right: argv is not read beyond its end,
    // and a missing value gives the same message as a bad one.
    auto number = [&](long lo, long hi, const char *what) {
        long v = 0;
        if (i + 1 >= argc || !ParseNumber(argv[++i], v) || v < lo || v > hi) {
            fprintf(stderr, "morvelin-headless: %s takes %s from %ld to %ld\n", a.c_str(), what, lo, hi);
            exit(2);
        }
        return v;
    };
    if (a == "--clock") o.clock = number(kClockControlMin, kClockControlMax, "a clock in 0.1 MHz");
    else if (a == "--speed") o.speed = number(kEmulatorSpeedMin, kEmulatorSpeedMax, "a percentage");
    else if (a == "--fast-clock") o.fast_clock = number(1, kClockMax, "a clock in 0.1 MHz");
    else if (a == "--print-clock") o.print_clock = true;
    else if (a == "--tape-loading") {
        // A missing value becomes an empty string, which fails the test below like any wrong word.
        std::string v = i + 1 < argc ? argv[++i] : "";
        if (v != "fast" && v != "slow") {
            fprintf(stderr, "morvelin-headless: --tape-loading takes fast or slow\n");
            exit(2);
        }
        o.tape_loading = v == "fast";
    } else
        return false;
    return true;
}

// As the configuration applies them: speed, fast-loading clock, the clock
// to return to (3.5 MHz); then the clock asked for.
static void ApplySpeedOptions(const SpeedOptions &o) {
    // The loading method is set before it is asked for below. Values not given do no harm: the
    // speed defaults to 100, and a method of -1 is not passed on.
    EmulatorSpeedFromControl(int(o.speed));
    if (o.tape_loading != -1) SetTapeLoadingMethod(o.tape_loading);
    // An option not given (-1) is passed as 0, the value that the next line takes as the cue for
    // measuring. The measurement is made only when fast loading is on, so "--tape-loading fast
    // --fast-clock 100" does without /proc/cpuinfo.
    SetFastLoadingMaxClock(o.fast_clock > 0 ? int(o.fast_clock) : 0);
    if (TapeLoadingMethod() == 1 && FastLoadingMaxClock() == 0) CalculateMaxZ80Spd("/proc/cpuinfo");
    SetSavedClock(35);
    if (o.clock) setZ80spd_100(nullptr, int(o.clock), nullptr);
}

// --recovery-from and --direct-tape: the real-tape input from a recording.
struct RealTapeOptions {
    std::string recovery_from, direct_tape;
};

// main passes only these two option names, so anything other than --recovery-from means
// --direct-tape. An empty value is refused because main reads an empty string as "option not
// given".
static bool ParseRealTapeOption(const std::string &option, const std::string &v, RealTapeOptions &o) {
    (option == "--recovery-from" ? o.recovery_from : o.direct_tape) = v;
    return !v.empty();
}

// The Tape Recovery Tool on until its input ends, then off: 0, or 1 when the device failed.
static int RecoverFrom(const RealTapeOptions &o) {
    SetRecordingDevice(o.recovery_from.c_str());
    tape_sc_ROM_begin(1);
    // Switching the tool on returns nothing that is checked here; whether it is really on tells
    // whether the device could be used.
    if (!RecoveryOn()) return 1;
    // Polls every 10 ms (10,000 microseconds) and hands over what has come in. No frames run
    // meanwhile, and the length of the recording alone decides when this ends.
    while (!RealTapeInputEnded()) {
        RealTapeDeliver();
        usleep(10000);
    }
    tape_sc_ROM_begin(0);
    // The input can end during the sleep, and the loop then leaves without another delivery; this
    // call picks up what that last interval brought.
    RealTapeDeliver();
    return 0;
}

// The monotonic clock has no fixed starting point, so only the difference of two calls means
// anything, but setting the system time does not disturb it.
static double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// --save-tape and --direct-mic-at: the tape's writers and Direct MIC.
struct TapeSaveOptions {
    std::string path, format; // the file and the format its extension names
    // -1 stands for "not given" and can never equal a frame number, so the loop in main needs no
    // further test.
    long mic_on = -1, mic_off = -1;
};

static bool ParseTapeSaveOption(const std::string &option, const std::string &v, TapeSaveOptions &o) {
    if (option == "--save-tape") {
        // EndsWith ignores the case of the file name, so "GAME.TZX" counts as tzx.
        for (const char *format : {"tzx", "tap", "wav"})
            if (EndsWith(v, (std::string(".") + format).c_str())) o.format = format;
        o.path = v;
        if (o.format.empty()) fprintf(stderr, "morvelin-headless: --save-tape writes a .tzx, .tap or .wav file\n");
        return !o.format.empty();
    }
    const size_t colon = v.find(':');
    // The missing colon is tested first, because the substr calls depend on its position.
    // "100:200" switches on before frame 100 and off before frame 200, so frames 100 to 199 run
    // with Direct MIC on; equal numbers are refused.
    if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), o.mic_on) ||
        !ParseNumber(v.substr(colon + 1), o.mic_off) || o.mic_on < 0 || o.mic_off <= o.mic_on) {
        fprintf(stderr, "morvelin-headless: --direct-mic-at takes FRAME:FRAME, the second after the first\n");
        return false;
    }
    return true;
}

// As " Save as " with the format: refused when the format dialog would not
// offer it.
static int SaveTape(const char *path) {
    // Static, so the pointer handed to TapeSaveAs stays valid after this function returns.
    static std::string format;
    format = path;
    // Relies on ParseTapeSaveOption having accepted the path: all three extensions have three
    // letters and a dot before them, so the path has at least four characters and the subtraction
    // cannot wrap. "GAME.TZX" gives "TZX", lowered below to "tzx".
    format = format.substr(format.size() - 3);
    for (char &c : format)
        c = char(tolower((unsigned char)c));
    // Two separate questions: whether the tape may be saved at all, and then whether this format
    // can hold it. Any nonzero result makes main exit with 1.
    if (!TapeSaveAsAllowed()) return -1;
    if (!TapeSaveFormatAllowed(format.c_str())) {
        fprintf(stderr, "morvelin-headless: this tape cannot be saved as %s\n", format.c_str());
        return -1;
    }
    return TapeSaveAs(path, format.c_str());
}

static int SaveTapeAfterRun(const TapeSaveOptions &o) {
    if (o.mic_on >= 0 && DirectMicOn()) tape_DirectMIC(0); // a recording still on ends with the run
    return SaveTape(o.path.c_str());
}

// The trainer store as the editor's " Load " leaves it.
static int LoadTrainers(const char *path) { return LoadPokReplacing(path); }

// "Apply trainer" with line N of the trainer list selected; -1 when the
// editor refused (its message is shown).
static long selected_trainer_line = 0;
// Goes through the same steps as a user of the editor: pick the line, let the editor react to the
// new selection, then apply.
static int ApplyTrainerAt(const char *) {
    HeadlessListSelect(TrainerListWidget(), int(selected_trainer_line));
    TrainerSelectionChanged();
    // Refusal is recognised by the count of error boxes. The count is taken right before applying,
    // so boxes from earlier steps do not matter: 2 before and 2 after is success, 3 after is a
    // refusal and ends the run.
    long boxes = headless_error_boxes;
    ApplySelectedTrainer();
    return headless_error_boxes == boxes ? 0 : -1;
}

int main(int argc, char **argv) {
    const char *model = "128";
    // Zero runs no frames at all, so options such as --peek show the machine as it was set up.
    // With --direct-tape zero is turned into -1, meaning "until the input ends".
    long frames = 0;
    bool dump = false;
    std::vector<Peek> peeks;
    std::vector<Typing> typing;
    std::string screenshot;
    // Zero means "not given" for both. Giving either one switches the renderer on, even without
    // --screenshot.
    long pixel_bits = 0, size = 0;
    bool realtime = false;
    std::string snapshot, save_snapshot, sound_dump, sound_device, tape_file;
    // -1 leaves the traps as the defaults set them.
    int traps = -1;
    long play_at = -1;
    bool tape_list = false;
    SpeedOptions speed;
    TapeSaveOptions tape_save;
    std::string pok_file, poke_value;
    long apply_trainer = 0, apply_at = 0;
    struct DiskChoice {
        int drive;
        std::string file; // empty: write-protect the drive
    };
    std::vector<DiskChoice> disks;
    RealTapeOptions real_tape;
    long frames_run_direct = 0;
    // Looks at the first character only, in either case: "b" and "B:x.trd" both give 1, anything
    // outside A to D gives -1. Callers check the rest of the value themselves.
    auto drive_letter = [](const std::string &v) {
        return v.size() >= 1 && toupper((unsigned char)v[0]) >= 'A' && toupper((unsigned char)v[0]) <= 'D'
                   ? toupper((unsigned char)v[0]) - 'A'
                   : -1;
    };
    for (int i = 1; i < argc; i++) {
        // Speed options are tried first; when this returns false, i has not moved and the chain
        // below sees the same argument.
        if (ParseSpeedOption(argc, argv, i, speed)) continue;
        std::string a = argv[i];
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "morvelin-headless: %s needs a value\n", name);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--model") {
            // The name is accepted in any case, then replaced by a literal in the spelling handed
            // to MachineSetUp, so model never points into this short-lived string.
            std::string m = value("--model");
            for (char &c : m)
                c = char(tolower((unsigned char)c));
            if (m == "48")
                model = "48";
            else if (m == "128")
                model = "128";
            else if (m == "pentagon")
                model = "Pentagon";
            else if (m == "scorpion")
                model = "Scorpion";
            else {
                fprintf(stderr, "morvelin-headless: unknown model %s\n", m.c_str());
                return 2;
            }
        } else if (a == "--frames") {
            if (!ParseNumber(value("--frames"), frames) || frames < 0) {
                fprintf(stderr, "morvelin-headless: --frames takes a whole number\n");
                return 2;
            }
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--peek") {
            std::string v = value("--peek");
            size_t colon = v.find(':');
            // One byte is the default when no length follows. "0x4000:32" gives address 16384 and
            // length 32; without a colon, substr takes the whole value as the address.
            Peek p{0, 1};
            if (!ParseNumber(v.substr(0, colon), p.address) || p.address > 0xFFFF ||
                (colon != std::string::npos &&
                 (!ParseNumber(v.substr(colon + 1), p.length) || p.length < 0 || p.length > 0x10000))) {
                fprintf(stderr, "morvelin-headless: --peek takes ADDR[:LEN] with ADDR below 0x10000\n");
                return 2;
            }
            peeks.push_back(p);
        } else if (a == "--type-at") {
            Typing t;
            if (!ParseTyping(value("--type-at"), t)) {
                fprintf(stderr, "morvelin-headless: --type-at takes FRAME:TEXT\n");
                return 2;
            }
            typing.push_back(t);
        } else if (a == "--screenshot") {
            screenshot = value("--screenshot");
            if (!EndsWith(screenshot, ".png") && !EndsWith(screenshot, ".ppm")) {
                fprintf(stderr, "morvelin-headless: --screenshot writes a .png or a .ppm file\n");
                return 2;
            }
        } else if (a == "--depth") {
            if (!ParseNumber(value("--depth"), pixel_bits) ||
                (pixel_bits != 8 && pixel_bits != 16 && pixel_bits != 32)) {
                fprintf(stderr, "morvelin-headless: --depth takes 8, 16 or 32\n");
                return 2;
            }
        } else if (a == "--size") {
            if (!ParseNumber(value("--size"), size) || (size != 1 && size != 2)) {
                fprintf(stderr, "morvelin-headless: --size takes 1 or 2\n");
                return 2;
            }
        } else if (a == "--realtime") {
            realtime = true;
        } else if (a == "--snapshot") {
            snapshot = value("--snapshot");
        } else if (a == "--save-snapshot") {
            save_snapshot = value("--save-snapshot");
        } else if (a == "--sound-dump") {
            sound_dump = value("--sound-dump");
        } else if (a == "--sound-device") {
            sound_device = value("--sound-device");
        } else if (a == "--tape") {
            tape_file = value("--tape");
        } else if (a == "--traps") {
            std::string v = value("--traps");
            if (v != "on" && v != "off") {
                fprintf(stderr, "morvelin-headless: --traps takes on or off\n");
                return 2;
            }
            traps = v == "on";
        } else if (a == "--play-at") {
            if (!ParseNumber(value("--play-at"), play_at) || play_at < 0) {
                fprintf(stderr, "morvelin-headless: --play-at takes a frame number\n");
                return 2;
            }
        } else if (a == "--tape-list") {
            tape_list = true;
        } else if (a == "--save-tape" || a == "--direct-mic-at") {
            if (!ParseTapeSaveOption(a, value(a.c_str()), tape_save)) return 2;
        } else if (a == "--pok") {
            pok_file = value("--pok");
        } else if (a == "--apply-trainer") {
            // Lines count from 1, which leaves 0 free to mean that no trainer was asked for.
            if (!ParseNumber(value("--apply-trainer"), apply_trainer) || apply_trainer < 1) {
                fprintf(stderr, "morvelin-headless: --apply-trainer takes a trainer's line, from 1\n");
                return 2;
            }
        } else if (a == "--apply-at") {
            if (!ParseNumber(value("--apply-at"), apply_at) || apply_at < 0) {
                fprintf(stderr, "morvelin-headless: --apply-at takes a frame number\n");
                return 2;
            }
        } else if (a == "--poke-value") {
            poke_value = value("--poke-value");
        } else if (a == "--disk") {
            std::string v = value("--disk");
            int drive = drive_letter(v);
            // At least three characters are required so that the file name is never empty, since
            // an empty name in the list means write protection. "a:game.trd" becomes drive 0 with
            // file "game.trd".
            if (drive < 0 || v.size() < 3 || v[1] != ':') {
                fprintf(stderr, "morvelin-headless: --disk takes A:FILE (drives A-D)\n");
                return 2;
            }
            disks.push_back({drive, v.substr(2)});
        } else if (a == "--disk-ro") {
            std::string v = value("--disk-ro");
            int drive = drive_letter(v);
            if (drive < 0 || v.size() != 1) {
                fprintf(stderr, "morvelin-headless: --disk-ro takes a drive letter A-D\n");
                return 2;
            }
            disks.push_back({drive, ""});
        } else if (a == "--recovery-from" || a == "--direct-tape") {
            if (!ParseRealTapeOption(a, value(a.c_str()), real_tape)) return 2;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            fprintf(stderr, "morvelin-headless: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }

    headless_ui_record = false;
    // Set before the machine is built, so that boxes raised during setup are seen as well.
    headless_boxes_on_stderr = true; // what the window would show in a box
    // The defaults go in first, and the options are laid over them further down.
    LoadDefaults();
    SetXlibDrawing(0);
    if (MachineSetUp(model) != 0) return 1;

    if (!screenshot.empty() || pixel_bits != 0 || size != 0) {
        // Depth 24 is the X name of 32-bit pixels; at depth 8 the colormap
        // cells are the colour indexes themselves.
        SetImageDepth(pixel_bits == 8 ? 8 : pixel_bits == 16 ? 16 : 24);
        // Each colour index is mapped to itself, which is what lets PixelRgb look an 8-bit pixel
        // up directly in XColors32. The depth must already be set, as FillPalettes is given the
        // current one.
        uint8_t cells[16];
        for (int i = 0; i < 16; i++)
            cells[i] = uint8_t(i);
        FillPalettes(CurrentImage().depth, cells);
        SetScreenSize(size == 2 ? 2 : 1);
        AttachImage(image);
        SetDrawEvery(1);
        SetFrameDrawing(true);
    }
    if (!snapshot.empty() && OpenSnapshot(snapshot.c_str()) != 0) return 1;
    if (!sound_device.empty()) {
        SetSoundDevice(sound_device.c_str());
        if (SoundcardInit(0) != 0) return 1;
        SetSoundOn(true);
    }
    // The dump is started before the first frame so that the whole run is in it. Success is judged
    // by whether it is running, not by the results of the calls that start it.
    if (!sound_dump.empty()) {
        if (DumpAudioSelectedName(sound_dump.c_str()) == 1) DumpIt(nullptr);
        if (!DumpAudioRunning()) return 1;
    }
    if (traps != -1) SetTapeTraps(traps);
    if (!tape_file.empty()) {
        const char *warning = nullptr;
        // Any result but 0 ends the run; only a result of 1 that comes with a warning is printed
        // from here.
        int r = OpenTapeFile(tape_file.c_str(), &warning);
        if (r == 1 && warning) fprintf(stderr, "%s\n", warning);
        if (r != 0) return 1;
    }
    ApplySpeedOptions(speed);
    if (!pok_file.empty() && LoadTrainers(pok_file.c_str()) != 0) return 1;
    if (!poke_value.empty()) headless_poke_value_answer = poke_value.c_str();
    selected_trainer_line = apply_trainer;
    // With N frames the last one is N - 1, so a trainer due at N or later would silently never be
    // applied. This is tested before --direct-tape turns 0 frames into -1; a trainer combined with
    // Direct Tape therefore needs --frames as well.
    if (apply_trainer && frames <= apply_at) {
        fprintf(stderr, "morvelin-headless: --apply-at must be below --frames\n");
        return 2;
    }
    // Drives as the configuration attaches them; protection after all images.
    for (const DiskChoice &d : disks)
        if (!d.file.empty() && AttachDiskFile(d.drive, d.file.c_str(), 0) != 0) return 1;
    for (const DiskChoice &d : disks)
        if (d.file.empty()) SetWriteProtect(d.drive, 1);
    if (!real_tape.recovery_from.empty()) {
        if (RecoverFrom(real_tape) != 0) return 1;
        // The recovered blocks are the result of the recording, so the tape is listed even without
        // --tape-list.
        tape_list = true;
    }
    const bool direct_tape = !real_tape.direct_tape.empty();
    // Taken before the device is opened, so the time reported for Direct Tape includes the
    // opening.
    const double direct_start = Seconds();
    if (direct_tape) {
        SetRecordingDevice(real_tape.direct_tape.c_str());
        direct_tape_start(1);
        if (!DirectTapeOn()) return 1;
        if (frames == 0) frames = -1; // until the input ends
    }
    SetFramesRunning(1);
    // A count fixes the length of the run; a negative one goes on until the input ends.
    for (long f = 0; f < frames || (frames < 0 && !RealTapeInputEnded()); f++) {
        if (apply_trainer && f == apply_at && ApplyTrainerAt(nullptr) != 0) return 1;
        // Events happen before the frame of their number: with --play-at 10, frames 0 to 9 have
        // already run when Play is pressed.
        if (f == play_at) tape_playF();
        if (f == tape_save.mic_on) tape_DirectMIC(1);
        if (f == tape_save.mic_off) tape_DirectMIC(0);
        if (!typing.empty()) KeysForFrame(typing, f);
        // A device that failed mid-run was let go: the clock paces the rest.
        if ((realtime || (!sound_device.empty() && !SoundOn())) && !direct_tape) // the recorder paces Direct Tape
            PaceFrame(20 * 1000 * 1000 * 100 / speed.speed); // 20 ms at 100 %
        // Comes last in the loop, so the frame sees the trainer, tape and key changes made for it
        // above. When PaceFrame is used, its period is 20 ms scaled by the speed: 10 ms at 200
        // percent, 40 ms at 50.
        timerfunc();
        // Only an open-ended run has to be counted; otherwise the number of frames is known from
        // the option.
        if (direct_tape && frames < 0) frames_run_direct = f + 1;
    }
    if (direct_tape) {
        const long run = frames < 0 ? frames_run_direct : frames;
        // Printed on stderr, which keeps stdout for the results, and before the tool is stopped,
        // so stopping it is not in the time.
        fprintf(stderr, "direct tape: %ld frames in %.3f s\n", run, Seconds() - direct_start);
        direct_tape_start(0);
    }

    RemoveTemporaryImages();
    // Whenever a requested file was not read or written whole, the run
    // fails: a lost device or a dump cut short after the other results, a
    // failed save or screenshot at once (nothing is reported after it).
    int status = 0;
    // Has to be asked before SoundcardClose below, while the sound state still tells how the run
    // went.
    if (!sound_device.empty() && !SoundOn()) status = 1; // the device failed mid-run (printed then)
    if (!sound_dump.empty() && DumpAudioStop() != 0) status = 1;
    if (!sound_device.empty()) SoundcardClose();
    if (!save_snapshot.empty() && SaveZ80(save_snapshot.c_str()) != 0) return 1;

    if (!screenshot.empty()) {
        // The same dimensions the renderer drew with: 320 by 240 at size 1, 640 by 480 at size 2.
        // PixelRgb finds its rows by this width.
        int width = 320 * ScreenSize(), height = 240 * ScreenSize();
        bool ok = EndsWith(screenshot, ".png") ? WritePng(screenshot.c_str(), width, height)
                                               : WritePpm(screenshot.c_str(), width, height);
        if (!ok) return 1;
    }

    // This is the clock at the end of the run, which may differ from the one asked for if the tape
    // changed it on the way.
    if (speed.print_clock) printf("clock %d\n", ProcessorClock());
    if (!tape_save.path.empty() && SaveTapeAfterRun(tape_save) != 0) return 1;
    // Listed after the save, which may have ended a Direct MIC recording, so the list shows the
    // tape in its final state.
    if (tape_list)
        for (const std::string &line : HeadlessTapeList()) printf("%s\n", line.c_str());
    if (dump) PrintSpInfo();
    for (const Peek &p : peeks) {
        for (long n = 0; n < p.length; n++) {
            // The cast wraps the address, so two bytes from 0xFFFF are those at 0xFFFF and 0x0000.
            // A line holds 32 bytes, and the last one is ended too; with exactly 32 bytes both
            // conditions meet on one byte and still give a single line break.
            printf("%02x", ReadByte(uint16_t(p.address + n)));
            if (n % 32 == 31 || n == p.length - 1) printf("\n");
        }
    }
    return status;
}
