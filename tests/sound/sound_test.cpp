// The AY-3-8910 and beeper as heard: where logged writes land in the frame,
// what the mixer makes of constant channels, tone, noise and envelope
// periods, the beeper and the tape level; the sound device backends (their
// failure messages, raw samples into a file or FIFO, ALSA's null device);
// and the WAV sound dump with its header, name rule and failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/frame.h"
#include "core/ports.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/dump.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "support/unprivileged.h"
#include "tape/deck.h"
#include "tape/tape.h"

namespace {

constexpr int kFrameT = 69888;    // T-states of a 48K frame
constexpr uint8_t kAllOff = 0xFF; // register 7: every tone and noise off
// Integer division gives 10922, truncated like the VolTable[v] / 3 used for lower volumes, so
// levels can be compared exactly. Three sources at this level add up to 32766, which still fits a
// signed 16-bit sample.
constexpr int kLoud = 32767 / 3;  // a channel at volume 15, one of three on a side

// One stereo sample, widened to int so that it compares directly with the computed levels. The
// sample buffers hold left at even indices and right at odd ones.
struct Pair {
    int left, right;
};

// A file that is missing or cannot be opened comes back as an empty string, not as a failure, so
// callers check the size before they look at the bytes.
std::string ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Reads four bytes, lowest first, and needs at + 3 to lie inside the string. Each char goes
// through uint8_t because a signed char of 0x80 or more would spread its sign bit over the higher
// bytes. The bytes 20 62 05 00 give 0x56220, which is 352800.
uint32_t Le32(const std::string &s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Runs of equal values: (value, length).
std::vector<std::pair<int, int>> Runs(const std::vector<int> &v) {
    // For example 5, 5, 0 becomes (5, 2), (0, 1), and an empty input gives no runs. The first and
    // last run may be cut off by the ends of the recording, so tests of exact lengths leave them
    // out or know where the recording began.
    std::vector<std::pair<int, int>> runs;
    for (int x : v) {
        if (!runs.empty() && runs.back().first == x)
            runs.back().second++;
        else
            runs.push_back({x, 1});
    }
    return runs;
}

// Matches a part of a line, and sees whatever has been logged since the log was last cleared. A
// test that asks about a later step has to clear the log first.
bool Logged(const std::string &text) {
    for (const std::string &line : UiLog())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The chip, the clock tcounter, the tape deck and the device are global state shared by the tests,
// so SetUp puts them into a known condition. Tests then follow one pattern: Write places register
// writes at T-states of the current frame, and Frame mixes that frame and returns it.
class Sound : public ::testing::Test {
  protected:
    // A temporary directory made anew for each test; it holds the raw device file, FIFOs and
    // dumps, and goes away with everything in it.
    std::string dir;

    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/morvelin-sound-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // No tape is playing. With one running, port writes to the chip and the beeper would not
        // be logged and the tests would hear nothing.
        tape_deck.pos = tape_deck.len = 0;
        tape_deck.paused = 0;
        tape_deck.direct_tape = 0;
        // SetSOUND_TICKS_PER_FRAME derives the samples per frame from timeout, so the value has to
        // be set first. 19 is full speed and gives 882 samples at 44100 Hz.
        timeout = 19;
        SetSOUND_TICKS_PER_FRAME();
        SetSoundFrequency(44100);
        SetStereoMode(0);
        // The tests of the beeper and the tape expect VolTable[12] / 3 because of this setting.
        SetBeeperVolume(12);
        UseFile("device.raw");
        Quiet();
        // Cleared last, so that a test finds nothing in the log that the setup itself caused.
        UiLog().clear();
    }
    void TearDown() override {
        // A test may end with its dump still running. It is completed here, without touching the
        // widgets, before the directory it writes to is removed.
        DumpAudioAtExit();
        SoundcardClose();
        SetSoundOn(false);
        std::filesystem::remove_all(dir);
    }

    // Sound output into a fresh regular file of dir, as a user's raw device.
    void UseFile(const char *name) {
        SoundcardClose();
        std::string path = dir + "/" + name;
        // Creates the file or empties an old one, so the bytes found in it later are those written
        // since this call.
        std::ofstream(path).close();
        SetSoundDevice(path.c_str());
        // An ASSERT in a helper leaves the helper and not the test: after a failure here sound is
        // not switched on, but the test body still runs.
        ASSERT_EQ(SoundcardInit(0), 0);
        SetSoundOn(true);
    }
    void Write(int t, uint8_t reg, uint8_t value) {
        // The log takes the time of a write from tcounter, so the clock is set before the register
        // is written. It stays at t until the next Write or Frame.
        tcounter = t;
        AYWriteReg(reg, value);
    }
    // Every channel off, the beeper low, and one frame to apply it.
    void Quiet() {
        // Switching tone and noise off does not silence a channel: it then gives a constant level
        // at its volume. The three volumes therefore have to go to 0 as well.
        Write(0, 7, kAllOff);
        for (uint8_t r = 8; r <= 10; r++)
            Write(0, r, 0);
        PortFeOut(0);
        AYWriteRegNV(PSG_BEEPER, 0);
        // Applies the writes and empties the log, so what a test writes next starts a new frame
        // and is counted from 0.
        Frame();
    }
    // One frame of the machine: the frame's writes are heard in this call.
    std::vector<Pair> Frame() {
        // The frame is mixed up to tcounter, so the clock goes to the frame's end first.
        // UpdateSoundBuffer puts it back to 0 for the next frame.
        tcounter = kFrameT;
        UpdateSoundBuffer();
        std::vector<Pair> out;
        // The count is that of 44100 Hz whatever the device rate, while 22050 and 11025 Hz fill
        // fewer pairs. The returned samples are meaningful at 44100 Hz; tests at other rates read
        // the buffers themselves. The pairs are copied because the next frame reuses the buffer.
        for (int i = 0; i < SoundTicksPerFrame(44100); i++)
            out.push_back({SoundDeviceSamples()[2 * i], SoundDeviceSamples()[2 * i + 1]});
        return out;
    }
    // The frames are joined end to end, so a tone or envelope step that crosses a frame boundary
    // shows up as one unbroken run.
    std::vector<int> Left(int frames) {
        std::vector<int> v;
        for (int f = 0; f < frames; f++)
            for (const Pair &p : Frame())
                v.push_back(p.left);
        return v;
    }
    // Channel A's envelope level from the left side (ACB, B, C and beeper silent).
    std::vector<int> EnvelopeLevels(int frames) {
        std::vector<int> levels;
        for (int left : Left(frames)) {
            // The volume table is searched backwards, from sample to level. A sample that fits
            // none of the 16 levels stays -1, which no expected sequence contains.
            int level = -1;
            for (int v = 0; v < 16; v++)
                if (VolTable[v] / 3 == left) level = v;
            levels.push_back(level);
        }
        return levels;
    }
    // The directory is listed in no particular order, so a comparison with more than one name has
    // to sort the result first.
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename());
        return names;
    }
};

// A frame has 882 samples, numbered 0 to 881, and a write at T-state t is heard from sample 881 *
// t / 69888, truncated. Half way, 881 * 34944 / 69888 is 440.5 and gives 440; sample 881 is
// reached at t = 69888 and no earlier.
TEST_F(Sound, WritesLandOnTheSampleOfTheirTState) {
    struct Case {
        int tstate, sample;
        const char *why;
    } cases[] = {
        {0, 0, "the frame's first T-state: applied before sample 0"},
        {kFrameT, 881, "the frame's last T-state: the last sample"},
        {kFrameT - 1, 880, "881 x 69887 / 69888 truncates"},
        {kFrameT / 2, 440, "half way: 881 / 2 truncated"},
    };
    for (const Case &c : cases) {
        Quiet();
        // With tone and noise off channel A is constant, so the volume write shows as a single
        // step from 0 to kLoud at the sample under test.
        Write(c.tstate, 8, 15);
        std::vector<Pair> frame = Frame();
        for (int i = 0; i < int(frame.size()); i++)
            ASSERT_EQ(frame[size_t(i)].left, i < c.sample ? 0 : kLoud) << c.why << ", sample " << i;
    }
}

// In mode 0 each side adds up two channels and the beeper, so a source gets at most a third of the
// range. Mono puts the channels and the beeper on both sides, and the share falls to a quarter,
// 8191.
TEST_F(Sound, ChannelsWithToneAndNoiseOffAreConstantInEachStereoMode) {
    struct Case {
        int mode, channel, left, right;
        const char *why;
    } cases[] = {
        {0, 0, kLoud, 0, "ACB: A on the left"},
        {0, 1, 0, kLoud, "ACB: B on the right"},
        {0, 2, kLoud, kLoud, "ACB: C on both"},
        {1, 0, kLoud, 0, "ABC: A on the left"},
        {1, 1, kLoud, kLoud, "ABC: B on both"},
        {1, 2, 0, kLoud, "ABC: C on the right"},
        {2, 1, 32767 / 4, 32767 / 4, "mono: a quarter on both"},
    };
    for (const Case &c : cases) {
        SetStereoMode(c.mode);
        // The mode is set before this, and the frame played here also clears the channel that the
        // previous case left sounding.
        Quiet();
        Write(0, uint8_t(8 + c.channel), 15);
        for (const Pair &p : Frame()) {
            ASSERT_EQ(p.left, c.left) << c.why;
            ASSERT_EQ(p.right, c.right) << c.why;
        }
    }
}

// The period in samples is the 12-bit register pair * 318 / 800, truncated: 100 gives 39 and 4095
// gives 1627. The first half of a period is period / 2, so 39 splits into 19 and 20, and a period
// of 1 has a first half of 0 and is silent. A period of 0 is not a tone at all but a constant
// level.
TEST_F(Sound, TonePeriodsInSamples) {
    struct Case {
        uint8_t fine, coarse;
        int high, low; // samples on and off a period; low 0 = constant on, high 0 = silent
        const char *why;
    } cases[] = {
        {0, 0, 1, 0, "period 0: constant"},
        {1, 0, 1, 0, "1 x 318 / 800 = 0: constant"},
        {2, 0, 1, 0, "still period 0"},
        {3, 0, 0, 1, "period 1: the tone bit is never 1"},
        {5, 0, 0, 1, "still period 1"},
        {6, 0, 1, 1, "period 2: a 22050 Hz square wave"},
        {100, 0, 19, 20, "period 39, the first half shorter"},
        {0xFF, 0x0F, 813, 814, "the longest period, 1627 samples"},
        {0, 0x10, 1, 0, "the coarse register keeps only four bits"},
    };
    for (const Case &c : cases) {
        Quiet();
        Write(0, 7, 0xFE); // tone A on, no noise
        Write(0, 0, c.fine);
        Write(0, 1, c.coarse);
        Write(0, 8, 15);
        // Four frames are 3528 samples, enough for two whole periods of the longest tone, 2 x 1627
        // = 3254.
        std::vector<int> left = Left(4);
        auto runs = Runs(left);
        // A constant or silent channel must give one single run over the four frames; one stray
        // sample would split it.
        if (c.low == 0 || c.high == 0) {
            ASSERT_EQ(runs.size(), 1u) << c.why;
            EXPECT_EQ(runs[0].first, c.low == 0 ? kLoud : 0) << c.why;
            continue;
        }
        ASSERT_GE(runs.size(), 4u) << c.why;
        // The first and last runs are left out, since the recording may begin and end in the
        // middle of a half period.
        for (size_t k = 1; k + 1 < runs.size(); k++)
            EXPECT_EQ(runs[k].second, runs[k].first ? c.high : c.low) << c.why << ", run " << k;
    }
}

// The noise period is register 6, cut to five bits, * 318 / 800: 10 gives 3 and 31 gives 12. For
// register value 1 the result is 0, which the table holds as 1 because a new value each sample
// allows runs of any length.
TEST_F(Sound, NoiseHoldsEachValueForItsPeriodAndDiffersByChannel) {
    struct Case {
        uint8_t reg6;
        int period;
        const char *why;
    } cases[] = {
        {1, 1, "period 0: a new value every sample"},
        {10, 3, "10 x 318 / 800"},
        {31, 12, "the longest noise period"},
        {0x3F, 12, "register 6 keeps five bits"},
    };
    for (const Case &c : cases) {
        Quiet();
        Write(0, 7, 0xE7); // noise on A and B, no tone
        // A tone period of 0 holds the output on even with the tone off.
        Write(0, 0, 50);
        Write(0, 2, 50);
        Write(0, 6, c.reg6);
        Write(0, 8, 15);
        Write(0, 9, 15);
        std::vector<int> a, b;
        for (int f = 0; f < 4; f++)
            for (const Pair &p : Frame()) {
                a.push_back(p.left);
                b.push_back(p.right);
            }
        auto runs = Runs(a);
        // Without this a constant channel would pass, because the loop below would have no inner
        // runs to check. At period 12 the four frames hold 294 noise values.
        ASSERT_GT(runs.size(), 20u) << c.why;
        // A multiple, not the period itself: the generator may draw the same value twice running,
        // so at period 3 runs of 3, 6 or 9 samples are all right.
        for (size_t k = 1; k + 1 < runs.size(); k++)
            ASSERT_EQ(runs[k].second % c.period, 0) << c.why << ", run " << k;
        // A is heard on the left and B on the right, with the same volume and noise period, so the
        // two recordings can differ only in the numbers drawn.
        EXPECT_NE(a, b) << c.why << ": each channel draws its own numbers";
    }
}

// With bit 4 set the low four bits do not matter: 0x1F and 0x10 both follow the envelope and end
// at 0, although the low bits of 0x1F alone would mean full volume.
TEST_F(Sound, VolumeBit4SelectsTheEnvelope) {
    struct Case {
        uint8_t volume;
        int left;
        const char *why;
    } cases[] = {
        {0x1F, 0, "envelope, fallen to 0 and held"},
        {0x10, 0, "bit 4 alone: the envelope"},
        {0x0F, kLoud, "volume 15"},
        {0x07, VolTable[7] / 3, "volume 7"},
    };
    for (const Case &c : cases) {
        Quiet();
        Write(0, 11, 1);
        Write(0, 12, 0);
        Write(0, 13, 9); // fall once, stay at 0
        Write(0, 8, c.volume);
        // This frame holds the fall itself and is thrown away. At period 0 the 16 levels pass in
        // as many samples, so the next frame is at 0 throughout.
        Frame();
        for (const Pair &p : Frame())
            ASSERT_EQ(p.left, c.left) << c.why;
    }
}

// The sequence of levels each envelope shape passes through (a level that
// lasts two steps at a turn counts once); '.' marks a shape that then holds.
TEST_F(Sound, EnvelopeShapes) {
    // Triangles use kRise + 1 and kFall + 1, which skip the first character: the level at the turn
    // lasts two steps but forms one run. Shape 10 thus reads f to 0, then 1 to f, then e to 0.
    const char *const kRise = "0123456789abcdef", *const kFall = "fedcba9876543210";
    struct Case {
        int shape;
        std::string levels;
    } cases[] = {
        {0, std::string(kFall) + "."},
        {3, std::string(kFall) + "."},
        {4, std::string(kRise) + "0."},
        {7, std::string(kRise) + "0."},
        {8, std::string(kFall) + kFall},                      // falling saw
        {9, std::string(kFall) + "."},                        // fall, stay at 0
        {10, std::string(kFall) + (kRise + 1) + (kFall + 1)}, // triangle, down first
        {11, std::string(kFall) + "f."},                      // fall, stay at 15
        {12, std::string(kRise) + kRise},                     // rising saw
        {13, std::string(kRise) + "."},                       // rise, stay at 15
        {14, std::string(kRise) + (kFall + 1) + (kRise + 1)}, // triangle, up first
        {15, std::string(kRise) + "0."},                      // rise, stay at 0
    };
    for (const Case &c : cases) {
        Quiet();
        Write(0, 11, 1); // period 0: a level a sample
        Write(0, 12, 0);
        // This write starts the envelope from the first level of its shape. Registers 11 and 12
        // come before it, so the new period counts from the first step.
        Write(0, 13, uint8_t(c.shape));
        Write(0, 8, 0x10);
        std::string seen;
        for (auto &run : Runs(EnvelopeLevels(1)))
            seen += "0123456789abcdef"[run.first];
        std::string expected = c.levels;
        // The '.' is a mark for the comparison and not a level, so it is taken off before the
        // strings are compared.
        bool holds = expected.back() == '.';
        if (holds) expected.pop_back();
        // The write's own sample already takes the first step.
        expected.erase(0, 1);
        // A holding shape must match to the end of the frame, so any movement after the hold
        // fails. The others repeat through all 882 samples, and only their beginning is compared.
        if (holds)
            EXPECT_EQ(seen, expected) << "shape " << c.shape;
        else
            EXPECT_EQ(seen.substr(0, expected.size()), expected) << "shape " << c.shape;
    }
}

TEST_F(Sound, EnvelopeStepLengths) {
    Quiet();
    Write(0, 11, 100); // period 39 samples
    Write(0, 12, 0);
    Write(0, 13, 14);
    Write(0, 8, 0x10);
    auto runs = Runs(EnvelopeLevels(4));
    // More than 31 runs means that run 30, the last one checked, has ended inside the recording
    // and has its full length.
    ASSERT_GT(runs.size(), 31u);
    // Each level lasts the period plus one; the write's sample is the first
    // level's first step, and a triangle's turn holds its level two steps.
    EXPECT_EQ(runs[0], std::make_pair(0, 39));
    for (int k = 1; k <= 14; k++)
        EXPECT_EQ(runs[size_t(k)], std::make_pair(k, 40)) << "rising " << k;
    EXPECT_EQ(runs[15], std::make_pair(15, 80));
    // After the peak in run 15 the level is 30 - k: run 16 is at 14 and run 29 at 1.
    for (int k = 16; k <= 29; k++)
        EXPECT_EQ(runs[size_t(k)], std::make_pair(30 - k, 40)) << "falling " << k;
    EXPECT_EQ(runs[30], std::make_pair(0, 80));

    // Quiet leaves registers 11 and 12 alone, so the period of 39 samples is still in force. Twice
    // 39 plus one makes 79 samples a level, and 78 for the first, which lost one step to the
    // write's own sample.
    Quiet();
    Write(0, 13, 12); // without alternation the period counts twice
    Write(0, 8, 0x10);
    runs = Runs(EnvelopeLevels(4));
    ASSERT_GT(runs.size(), 17u);
    EXPECT_EQ(runs[0], std::make_pair(0, 78));
    for (int k = 1; k <= 15; k++)
        EXPECT_EQ(runs[size_t(k)], std::make_pair(k, 79)) << "rising " << k;
    // The saw jumps from 15 back to 0, so there is no turn and level 0 lasts no longer than the
    // others.
    EXPECT_EQ(runs[16], std::make_pair(0, 79));
}

TEST_F(Sound, TheBeepersLastChangeDecides) {
    const int level = VolTable[12] / 3;
    tcounter = 0;
    PortFeOut(0x08); // MIC up: heard
    tcounter = 20000;
    PortFeOut(0x18); // EAR up as well
    tcounter = 40000;
    PortFeOut(0x10); // MIC down: silent, though EAR is still up
    std::vector<Pair> frame = Frame();
    // 881 * 40000 / 69888 is 504, so samples 0 to 503 carry the beeper and the rest are silent.
    // The change at 20000 leaves no trace, because the level was already up.
    const int end = 881 * 40000 / kFrameT;
    for (int i = 0; i < int(frame.size()); i++) {
        ASSERT_EQ(frame[size_t(i)].left, i < end ? level : 0) << "sample " << i;
        ASSERT_EQ(frame[size_t(i)].right, frame[size_t(i)].left);
    }
}

TEST_F(Sound, WhileTheTapePlaysOnlyTheTapeLevelIsLogged) {
    // A position before the end of a tape that is not paused counts as playing.
    tape_deck.len = 1000;
    tape_deck.pos = 10;
    SetAyRegister(8, 0);
    OutPort(0xFD, 0xFF, 8);  // select register 8
    OutPort(0xFD, 0xBF, 15); // data: ignored
    PortFeOut(0x10);         // beeper: silent
    EXPECT_EQ(AyLoggedWrites(), 0);
    EXPECT_EQ(AyRegister(8), 0);
    tcounter = 100;
    SoundTapeLevel(1);
    ASSERT_EQ(AyLoggedWrites(), 1);
    std::vector<Pair> frame = Frame();
    // T-state 100 falls on sample 1, so by sample 5 the tape level is in force.
    EXPECT_EQ(frame[5].left, VolTable[12] / 3) << "the tape is heard through the beeper";

    tape_deck.paused = 1; // a paused tape gives the machine its sound back
    // Sends data without selecting again, so register 8 has to be still selected from the select
    // made while the tape was playing.
    OutPort(0xFD, 0xBF, 15);
    EXPECT_EQ(AyRegister(8), 15);
    // Frame emptied the log, so the one entry is the write just made.
    EXPECT_EQ(AyLoggedWrites(), 1);
}

TEST_F(Sound, NothingIsLoggedWithoutDeviceOrDumpButTheClockRestarts) {
    SoundcardClose();
    SetSoundOn(false);
    Write(0, 8, 15);
    SoundTapeLevel(1);
    // The register itself still takes the value, so the machine reads back what it wrote even when
    // nothing is heard.
    EXPECT_EQ(AyRegister(8), 15);
    EXPECT_EQ(AyLoggedWrites(), 0);
    // A clock left running would put the next frame's writes at T-states far beyond that frame. It
    // has to restart even when there is no output to mix.
    tcounter = 123456;
    UpdateSoundBuffer();
    EXPECT_EQ(tcounter, 0);
}

TEST_F(Sound, AFullLogLosesLaterWritesToTheSoundOnly) {
    // The log is empty here because the setup ended with a frame, so exactly PSG_LOG_SIZE writes
    // fit. They all set volume 0; the next one, at volume 15, finds no room.
    for (int i = 0; i < PSG_LOG_SIZE; i++)
        Write(i, 8, 0);
    Write(PSG_LOG_SIZE, 8, 15);
    EXPECT_EQ(AyLoggedWrites(), PSG_LOG_SIZE);
    EXPECT_EQ(AyRegister(8), 15);
    for (const Pair &p : Frame())
        ASSERT_EQ(p.left, 0);
}

TEST_F(Sound, ZamolchiSilencesAndDropsThePendingWrites) {
    for (uint8_t r = 8; r <= 10; r++)
        Write(0, r, 15);
    Frame();
    // Clearing bits 0 to 2 would switch on the tones of all three channels, had the write been
    // applied.
    Write(100, 7, 0xF8); // pending: tones on
    SilenceAy();
    EXPECT_EQ(AyLoggedWrites(), 0);
    for (const Pair &p : Frame()) {
        ASSERT_EQ(p.left, 0);
        ASSERT_EQ(p.right, 0);
    }
    // The mixer still holds kAllOff from Quiet, which tone_off reports as 1.
    EXPECT_EQ(TakeAyLampState().tone_off[0], 1) << "the dropped mixer write was never applied";
}

TEST_F(Sound, ChannelMaximaKeepTheLoudestWrite) {
    // Taking the state also resets the maxima, so reading it twice gives different answers. Here
    // it discards what the setup left behind.
    TakeAyLampState(); // the maxima from 0
    Write(0, 8, 5);
    Write(1, 8, 12);
    Write(2, 8, 3);
    Write(3, 9, 0xFF); // five bits kept: the envelope flag counts
    Frame();
    const AyLampState chip = TakeAyLampState();
    // The middle write counts, though the frame ends at volume 3. On channel B 0xFF is cut to five
    // bits and gives 0x1F.
    EXPECT_EQ(chip.volume_max[0], 12);
    EXPECT_EQ(chip.volume_max[1], 0x1F);
    EXPECT_EQ(chip.volume_max[2], 0);
    EXPECT_EQ(TakeAyLampState().volume_max[0], 0) << "taken, the maxima start again";
}

const std::string kSoundDeviceHint =
    "Set Sound_Device in ~/.morvelin to alsa:default, alsa:NAME, an OSS device or a FIFO.\n";

// stdout is compared whole, stderr only at its beginning, because what follows the ALSA name is
// the library's own text. /dev/null can be opened and fails at the first sound ioctl, so no line
// about opening appears. "No such device or address" is what a write-only open of an unread FIFO
// gives when it does not block; a blocking open would wait for a reader.
TEST_F(Sound, DeviceFailuresPrintTheirStep) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, out, err;
        const char *why;
    } cases[] = {
        {"alsa:morvelin_no_such_pcm",
         "Unable open alsa:morvelin_no_such_pcm for writing. SoundcardInit failed.\n",
         "morvelin_no_such_pcm: ", "an ALSA name that does not exist"},
        {"/dev/null", "", "SNDCTL_DSP_SETFMT: Inappropriate ioctl for device\n",
         "a character device that is no sound card"},
        {dir, "Unable open " + dir + " for writing. SoundcardInit failed.\n", dir + ": Is a directory\n",
         "a directory"},
        {fifo, "Unable open " + fifo + " for writing. SoundcardInit failed.\n",
         fifo + ": No such device or address\n", "a FIFO nobody reads"},
    };
    for (const Case &c : cases) {
        SetSoundDevice(c.path.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = SoundcardInit(0);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << c.why;
        // Every failure ends with what to put in the configuration instead.
        EXPECT_EQ(out, c.out + kSoundDeviceHint) << c.why;
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << c.why;
        EXPECT_EQ(SoundcardDescriptor(), -1) << c.why;
        EXPECT_EQ(SoundcardWrite(SoundDeviceSamples(), 4), -1) << c.why << ": nothing is open";
    }
}

TEST_F(Sound, ADeviceChangeThatFailsTurnsSoundOff) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    setSNDDev("alsa:morvelin_no_such_pcm");
    std::string out = testing::internal::GetCapturedStdout();
    // The text is not compared, but it has to be fetched, since that is what ends the capture.
    testing::internal::GetCapturedStderr();
    // The name that failed is kept as the current setting; it is sound that goes off, not the
    // setting that goes back.
    EXPECT_STREQ(SoundDevice(), "alsa:morvelin_no_such_pcm");
    EXPECT_FALSE(SoundOn());
    EXPECT_TRUE(Logged("SoundcardInit() failed. No sound.")) << "the error box";
    EXPECT_EQ(out, "Unable open alsa:morvelin_no_such_pcm for writing. SoundcardInit failed.\n" + kSoundDeviceHint);

    // With sound off the name is only kept for the next opening.
    UiLog().clear();
    setSNDDev((dir + "/device.raw").c_str());
    EXPECT_FALSE(SoundOn());
    EXPECT_TRUE(UiLog().empty());
    setRecDev("/dev/dsp1");
    EXPECT_STREQ(RecordingDevice(), "/dev/dsp1");
}

// A pair takes 4 bytes, two channels of 16 bits, so a frame at 44100 Hz is 3528 bytes. 48000 Hz is
// not one of the rates served, and the file stays empty. The rate is set before the device is
// opened, and each rate gets a fresh file that receives a single frame.
TEST_F(Sound, AFileReceivesExactlyTheSamplesAtTheDeviceRate) {
    struct Case {
        int rate, pairs;
    } cases[] = {{44100, 882}, {22050, 441}, {11025, 220}, {48000, 0}};
    for (const Case &c : cases) {
        SetSoundFrequency(c.rate);
        const std::string name = "rate" + std::to_string(c.rate) + ".raw";
        UseFile(name.c_str());
        Write(0, 7, 0xC8); // tones on, noise on C
        Write(0, 0, 6);
        Write(0, 2, 77);
        Write(0, 8, 15);
        Write(0, 9, 9);
        Write(0, 10, 4);
        Frame();
        std::string bytes = ReadFile(dir + "/" + name);
        ASSERT_EQ(bytes.size(), size_t(c.pairs) * 4) << c.rate;
        EXPECT_EQ(memcmp(bytes.data(), SoundDeviceSamples(), bytes.size()), 0) << c.rate;
    }
}

TEST_F(Sound, LowerRatesTakeEverySecondOrFourthSample) {
    // The dump has to be running, because it is what provides the frame at full rate. TearDown
    // completes it.
    ASSERT_EQ(DumpAudioSelectedName((dir + "/rates").c_str()), 0); // the 44100 Hz frame to compare with
    for (int stride : {2, 4}) {
        SetSoundFrequency(44100 / stride);
        Write(0, 7, 0xEE); // tone on B, noise on A
        Write(0, 2, 200);
        Write(0, 8, 15);
        Write(0, 9, 15);
        std::vector<Pair> frame = Frame();
        const int pairs = stride == 2 ? SoundTicksPerFrame(22050) : SoundTicksPerFrame(11025);
        // Pair j of the device is pair stride * j of the dump, taken as it is and not averaged. At
        // 11025 Hz the last is 219 * 4 = 876, inside the dump's 882 pairs.
        for (int j = 0; j < pairs; j++)
            for (int side = 0; side < 2; side++)
                ASSERT_EQ(SoundDeviceSamples()[2 * j + side], SoundDumpSamples()[2 * stride * j + side])
                    << SoundFrequency() << " Hz, pair " << j;
    }
}

// At 44100 Hz a second is 176400 bytes, so 16384 bytes last about 93 ms; they are eight fragments
// of 2048. Half the rate needs half the bytes for the same delay.
TEST_F(Sound, AlsaNullTakesAFrameWithTheBufferOfEightFragments) {
    struct Case {
        int rate, bytes;
    } cases[] = {{44100, 16384}, {22050, 8192}, {11025, 4096}}; // about 93 ms each
    for (const Case &c : cases) {
        SetSoundFrequency(c.rate);
        SetSoundDevice("alsa:null");
        ASSERT_EQ(SoundcardInit(0), 0) << c.rate;
        // An open ALSA device has no file descriptor to give, so -1 here does not mean that
        // opening failed.
        EXPECT_EQ(SoundcardDescriptor(), -1);
        EXPECT_EQ(SoundcardBufferBytes(), c.bytes) << c.rate;
        Frame();
        EXPECT_EQ(SoundcardWrite(SoundDeviceSamples(), 882 * 4), 882 * 4) << c.rate;
    }
}

// The high 16 bits of an OSS fragment request are the number of fragments and the low 16 bits the
// size as a power of two: 0x8000B asks for 8 fragments of 2048 bytes. Each halving of the rate
// lowers the exponent by one, which keeps the delay the same.
TEST(SoundDevice, OssFragmentRequestByRate) {
    struct Case {
        int rate, fragment;
    } cases[] = {{44100, 0x8000B}, {22050, 0x8000A}, {11025, 0x80009}};
    for (const Case &c : cases)
        EXPECT_EQ(OssFragment(c.rate), c.fragment) << c.rate;
}

TEST_F(Sound, NonBlockingFifoLosesWhatDoesNotFit) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be there before the device is opened, or opening the FIFO for writing
    // fails. O_NONBLOCK keeps this open from waiting for a writer.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    SetSoundDevice(fifo.c_str());
    ASSERT_EQ(SoundcardInit(1), 0);
    EXPECT_EQ(SoundcardBufferBytes(), 16384) << "the pipe holds eight fragments";
    int taken = 0, lost = 0;
    // Ten frames are 35280 bytes, more than twice what the pipe holds, and nobody reads meanwhile.
    // Some writes must therefore be turned away instead of blocking.
    for (int f = 0; f < 10; f++) {
        int n = SoundcardWrite(SoundDeviceSamples(), 3528);
        if (n <= 0)
            lost++;
        else
            taken += n;
    }
    EXPECT_GT(lost, 0);
    EXPECT_LE(taken, 16384);
    std::vector<char> got(65536);
    // Read before the device is closed, with a buffer larger than the pipe, so one read fetches
    // everything.
    EXPECT_EQ(read(reader, got.data(), got.size()), taken) << "the reader gets what was taken, no more";
    SoundcardClose();
    close(reader);
}

TEST_F(Sound, AFifoWhoseReaderQuitsIsLetGoOnce) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    SetSoundDevice(fifo.c_str());
    ASSERT_EQ(SoundcardInit(0), 0);
    SetSoundOn(true);
    EXPECT_TRUE(PacedByDevice());
    // The reader takes nothing, but one frame of 3528 bytes fits into the pipe, so this write
    // succeeds.
    Frame();
    close(reader); // the program at the other end of the pipe quits
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The first frame meets the broken pipe, reports it and closes the device. The second shows
    // that the message is not repeated. "Broken pipe" is the text of EPIPE, which a writer sees
    // only if SIGPIPE does not end the process first.
    Frame();
    Frame();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Unable to write to " + fifo + ". Sound turned off.\n") << "reported once";
    EXPECT_EQ(err, fifo + ": Broken pipe\n");
    EXPECT_FALSE(SoundOn());
    EXPECT_EQ(SoundcardDescriptor(), -1) << "the device is closed";
    EXPECT_FALSE(PacedByDevice()) << "the frame loop paces itself again";
    EXPECT_EQ(SoundcardWrite(SoundDeviceSamples(), 4), -1);
}

// The counts are 882, 441 and 220 scaled by timeout / 19 and truncated: 882 * 12 / 19 is 557. At
// 380 the 44100 Hz count would be 17640 and is held at 10000, while the lower rates stay below
// that.
TEST(SoundTicks, SamplesPerFrameFollowTheFramePeriod) {
    struct Case {
        int timeout, t44, t22, t11;
        const char *why;
    } cases[] = {
        {19, 882, 441, 220, "100 %"},
        {12, 557, 278, 138, "150 %: 12 / 19 of a frame, truncated"},
        {190, 8820, 4410, 2200, "10 %"},
        {380, 10000, 8820, 4400, "5 %: limited to the buffers"},
    };
    const int saved = timeout;
    for (const Case &c : cases) {
        timeout = c.timeout;
        SetSOUND_TICKS_PER_FRAME();
        EXPECT_EQ(SoundTicksPerFrame(44100), c.t44) << c.why;
        EXPECT_EQ(SoundTicksPerFrame(22050), c.t22) << c.why;
        EXPECT_EQ(SoundTicksPerFrame(11025), c.t11) << c.why;
    }
    // timeout and the counts derived from it are global, so both are put back for the tests that
    // follow.
    timeout = saved;
    SetSOUND_TICKS_PER_FRAME();
}

TEST_F(Sound, DumpOfAHundredFramesWhileTheDeviceIsOff) {
    SoundcardClose();
    SetSoundOn(false);
    SetSoundFrequency(11025); // the dump is 44100 Hz whatever the device rate
    const std::string target = dir + "/take1.wav";
    ASSERT_EQ(DumpAudioSelectedName((dir + "/take1").c_str()), 0);
    EXPECT_TRUE(DumpAudioRunning());
    EXPECT_STREQ(DumpAudioFile(), target.c_str());
    EXPECT_TRUE(Logged("ManageWidget show_dump_s"));
    EXPECT_TRUE(Logged("SetToggleQuietly DumpAudioToggle 1"));
    EXPECT_TRUE(Logged("UnmanageWidget DumpAudioFSD")) << "the file dialog closes";
    // The volume is set at the start of the first dumped frame, so each pair in the file is kLoud
    // on the left and 0 on the right, from the first to the last.
    Write(0, 8, 15);
    for (int f = 0; f < 100; f++)
        Frame();
    EXPECT_FALSE(std::filesystem::exists(target)) << "the name is taken only when the dump is complete";
    DumpAudioStop();
    EXPECT_FALSE(DumpAudioRunning());
    EXPECT_TRUE(Logged("SetToggleQuietly DumpAudioToggle 0"));
    EXPECT_TRUE(Logged("UnmanageWidget show_dump_s"));

    std::string wav = ReadFile(target);
    // The size has to be right before the header and the samples are compared, since those reads
    // do not check their bounds.
    ASSERT_EQ(wav.size(), 44u + 100u * 3528u);
    const unsigned char header[44] = {
        'R',  'I',  'F',  'F',  0x44, 0x62, 0x05, 0x00, // 352836 = file size - 8
        'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  //
        16,   0,    0,    0,    1,    0,    2,    0,    // fmt size, PCM, 2 channels
        0x44, 0xAC, 0,    0,    0x10, 0xB1, 0x02, 0x00, // 44100 Hz, 176400 bytes a second
        4,    0,    16,   0,    'd',  'a',  't',  'a',  // 4 bytes a pair, 16 bits
        0x20, 0x62, 0x05, 0x00,                         // 352800 = file size - 44
    };
    EXPECT_EQ(memcmp(wav.data(), header, sizeof header), 0);
    EXPECT_EQ(Le32(wav, 40), 352800u);
    for (size_t at = 44; at < wav.size(); at += 4) {
        ASSERT_EQ(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8, kLoud) << at;
        ASSERT_EQ(uint8_t(wav[at + 2]) | uint8_t(wav[at + 3]) << 8, 0) << at;
    }
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644, with 077 it is 0600.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

// The last three letters decide, in either case and without asking for a dot: "mywav" is kept as
// it is, while "av" gets the ending.
TEST_F(Sound, DumpNamesGetWavUnlessTheyEndInIt) {
    struct Case {
        const char *chosen, *file;
    } cases[] = {
        {"take1", "take1.wav"}, {"take2.wav", "take2.wav"}, {"TAKE3.WAV", "TAKE3.WAV"},
        {"a.Wav", "a.Wav"},     {"mywav", "mywav"},         {"av", "av.wav"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(DumpAudioSelectedName((dir + "/" + c.chosen).c_str()), 0) << c.chosen;
        Frame();
        DumpAudioStop();
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + c.file)) << c.chosen;
        EXPECT_EQ(std::filesystem::file_size(dir + "/" + c.file), 44u + 3528u) << c.chosen;
        std::filesystem::remove(dir + "/" + c.file);
        // The file under its temporary name must be gone too, not just the finished dump.
        EXPECT_EQ(Files(), std::vector<std::string>{"device.raw"}) << c.chosen << ": nothing else is left";
    }
}

TEST_F(Sound, ADumpThatCannotBeCreatedShowsTheErrorBox) {
    const std::string name = dir + "/missing/x";
    DumpAudioSelectedName(name.c_str());
    // The message names the file with its added ending, not the name as it was chosen.
    EXPECT_TRUE(Logged("DumpAudioBegin : can't create " + name + ".wav"));
    EXPECT_FALSE(DumpAudioRunning());
    EXPECT_FALSE(Logged("SetToggleQuietly DumpAudioToggle 1")) << "the toggle stays off";
    EXPECT_EQ(Files(), std::vector<std::string>{"device.raw"});
}

TEST_F(Sound, ADirectoryIsRefused) {
    EXPECT_EQ(DumpAudioSelectedName((dir + "/").c_str()), -1);
    EXPECT_TRUE(Logged("Directory selected !"));
    EXPECT_FALSE(DumpAudioRunning());
}

TEST_F(Sound, DumpOverAnExistingFileAsksAndKeepsItUntilTheStop) {
    const std::string target = dir + "/old.wav";
    std::ofstream(target) << "old";
    // The result tells three cases apart: 0 means the dump has started, 1 that the file exists and
    // the user is being asked, -1 that the name is refused.
    EXPECT_EQ(DumpAudioSelectedName(target.c_str()), 1);
    EXPECT_TRUE(Logged("MessageBoxOverwrite"));
    EXPECT_FALSE(DumpAudioRunning()) << "nothing starts before the answer";
    // Stands for the user's consent to overwrite; it starts the dump under the name chosen before.
    DumpIt(nullptr);
    ASSERT_TRUE(DumpAudioRunning());
    EXPECT_TRUE(Logged("UnmanageWidget DumpAudioFSD"));
    Frame();
    // The samples go to another file until the stop, so the old contents survive while the dump
    // runs.
    EXPECT_EQ(ReadFile(target), "old");
    DumpAudioStop();
    EXPECT_EQ(std::filesystem::file_size(target), 44u + 3528u);
}

TEST_F(Sound, TheExitHandlerCompletesARunningDump) {
    ASSERT_EQ(DumpAudioSelectedName((dir + "/last").c_str()), 0);
    for (int f = 0; f < 3; f++)
        Frame();
    UiLog().clear();
    DumpAudioAtExit();
    EXPECT_FALSE(DumpAudioRunning());
    EXPECT_TRUE(UiLog().empty()) << "the window is going away";
    std::string wav = ReadFile(dir + "/last.wav");
    ASSERT_EQ(wav.size(), 44u + 3u * 3528u);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
}

// A disk that fills during a dump: the dump ends at that frame, its toggle
// and icon go off, and the frames written whole until then are a valid WAV
// under the chosen name. A small tmpfs is the full disk when the test may
// mount one; otherwise the file size limit makes the write fail the same way.
TEST_F(Sound, ADumpCutShortByAFullDiskKeepsItsWholeFrames) {
    const std::string disk = dir + "/disk";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    // Mounting needs privileges that an ordinary user lacks. Its failure is not an error here but
    // selects the file size limit below.
    const bool mounted = mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
    rlimit saved_limit;
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    // A write beyond the file size limit raises SIGXFSZ, which ends the process by default.
    // Ignored, it lets the write fail with an error that the dump can handle.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    const std::string target = disk + "/take.wav";
    ASSERT_EQ(DumpAudioSelectedName(target.c_str()), 0);
    if (!mounted) {
        rlimit small = saved_limit;
        // Just the soft limit is lowered, so the old value can be put back without privileges.
        small.rlim_cur = 65536;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    Write(0, 8, 15);
    int frames = 0;
    // 64 KiB hold the header and at most 18 frames of 3528 bytes, so the dump ends long before
    // 100. The bound keeps the loop from running forever if it does not.
    while (DumpAudioRunning() && frames < 100) {
        Frame();
        frames++;
    }
    // Limit and signal are restored before the checks, so that files written later in this process
    // are not affected.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(DumpAudioRunning()) << "the dump ended when the disk was full";
    EXPECT_TRUE(Logged("SetToggleQuietly DumpAudioToggle 0"));
    EXPECT_TRUE(Logged("UnmanageWidget show_dump_s"));
    EXPECT_TRUE(DumpAudioWasCutShort());
    std::string box;
    for (const std::string &line : UiLog())
        if (line.rfind("MessageBoxErr ", 0) == 0) box = line;
    EXPECT_EQ(box.rfind("MessageBoxErr DumpAudioFrame : can't write " + target + " (", 0), 0u) << box;
    EXPECT_NE(box.find("The dump was cut short"), std::string::npos) << box;

    std::string wav = ReadFile(target);
    ASSERT_GT(wav.size(), 44u + 3528u) << "frames before the disk filled are kept";
    EXPECT_EQ((wav.size() - 44) % 3528, 0u) << "whole frames only";
    EXPECT_LE(wav.size(), 65536u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(disk))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"take.wav"}) << "no temporary is left";
    EXPECT_EQ(DumpAudioStop(), -1) << "the toggle's release still knows the dump fell short";
    // A mounted directory cannot be removed, so it is unmounted before TearDown deletes the tree.
    if (mounted) umount(disk.c_str());
}

// The dump over an existing file: a private one stays private; one whose
// mode forbids writing is refused (as an ordinary user) and left as it was.
TEST_F(Sound, ADumpKeepsTheModeOfTheFileItReplacesAndRefusesAReadOnlyOne) {
    const std::string priv = dir + "/private.wav", ro = dir + "/ro.wav";
    std::ofstream(priv) << "old";
    ASSERT_EQ(chmod(priv.c_str(), 0600), 0);
    ASSERT_EQ(DumpAudioSelectedName(priv.c_str()), 1);
    DumpIt(nullptr);
    Frame();
    ASSERT_EQ(DumpAudioStop(), 0);
    struct stat st;
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    // A new dump would get 0644 less the umask; the replacement has to take over 0600, or a
    // private recording would become readable to others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 44 + 3528);

    // mkdtemp makes the directory for its owner alone. Opened up, it lets the other user reach and
    // create files in it, so the refusal below comes from the mode of ro.wav and not from the
    // directory.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::ofstream(ro) << "old";
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    std::vector<std::string> log;
    // Root may write to a file of mode 0444, so the attempt has to run as an ordinary user. What
    // it logs comes back through log, which is searched here in place of UiLog.
    ASSERT_TRUE(AsUnprivilegedUser(
        [&] {
            if (DumpAudioSelectedName(ro.c_str()) == 1) DumpIt(nullptr);
        },
        log));
    EXPECT_NE(std::find(log.begin(), log.end(), "MessageBoxErr DumpAudioBegin : can't create " + ro),
              log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "SetToggleQuietly DumpAudioToggle 1"), log.end());
    EXPECT_EQ(ReadFile(ro), "old");
    std::vector<std::string> names = Files();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"device.raw", "private.wav", "ro.wav"}));
}

} // namespace
