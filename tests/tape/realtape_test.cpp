// The real-tape input on recordings we make ourselves: a BASIC tape from
// zmakebas and a code block from pasmo, turned into sound by tape2wav and
// into the capture formats by sox, then complemented, low-passed or given
// noise here. The recovery must give back the very bytes of the tape with
// the verdict of the trial that succeeded, through a regular file and
// through a FIFO; Direct Recording keeps the input bit for bit and its block
// loads in the ROM; Direct Tape puts bit 7 of the input on EAR and the ROM
// loads from it; a device that is not there gives the error box; the
// workers pause between reads however often they are switched, and the
// program can leave while one records.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <thread>

#include "core/memory.h"
#include "core/ports.h"
#include "frontend/config.h"
#include "sound/capture.h"
#include "tape/realtape.h"
#include "tools/ui_headless_realtape.h"

namespace {

using namespace tapetest;

constexpr uint16_t kLastK = 23560, kFlags = 23611;
constexpr uint16_t kMarker = 30000, kBasicDone = 30001; // set by marker.asm and loader.bas's line 30
const std::string kSources = MORVELIN_SOURCE_DIR "/tests/tape/";

// The blocks of a TAP file: each its flag, payload and checksum.
std::vector<Bytes> TapBlocks(const Bytes &tap) {
    std::vector<Bytes> blocks;
    for (size_t i = 0; i + 2 <= tap.size();) {
        const size_t n = tap[i] | tap[i + 1] << 8;
        if (i + 2 + n > tap.size()) break;
        blocks.emplace_back(tap.begin() + long(i + 2), tap.begin() + long(i + 2 + n));
        i += 2 + n;
    }
    return blocks;
}

std::vector<Bytes> StoreBlocks() {
    std::vector<Bytes> blocks;
    for (TapeBlock *b = tape_store.first; b; b = b->next)
        if (b->kind == 0x10) blocks.emplace_back(b->data, b->data + b->length);
    return blocks;
}

// How a recording is spoiled: 16-bit samples complemented (the other
// polarity) and Gaussian-like noise of `noise` (standard deviation, in
// 16-bit units) from a fixed generator, so every run sees the same samples.
Bytes Spoil(const Bytes &raw16, bool complement, int noise, uint32_t seed = 1) {
    Bytes out(raw16);
    uint32_t x = seed;
    auto uniform = [&] {
        x = x * 1664525u + 1013904223u;
        return int(x >> 16) - 32768; // -32768 .. 32767
    };
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        int v = out[i] | out[i + 1] << 8;
        if (complement) v = 65535 - v;
        if (noise) {
            // Four uniforms summed: close to normal, standard deviation 37,837.
            const long sum = long(uniform()) + uniform() + uniform() + uniform();
            v += int(sum * noise / 37837);
        }
        v = v < 0 ? 0 : v > 65535 ? 65535 : v;
        out[i] = uint8_t(v);
        out[i + 1] = uint8_t(v >> 8);
    }
    return out;
}

class RealTape : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ResetTape();
        ResetDecoder();
        RealTapeShutdown();
        headless_rec_level = -1;
    }
    void TearDown() override {
        RealTapeShutdown();
        ResetDecoder();
        ResetTape();
    }

    // tape2wav's sound of `tap` as raw samples: sox's `format` options and effects.
    Bytes Sound(const std::string &tap, int rate, const std::string &format,
                const std::string &effects = "") {
        const std::string wav = dir / "t.wav", raw = dir / "t.raw";
        int status = 0;
        Shell("tape2wav -r " + std::to_string(rate) + " '" + tap + "' '" + wav + "' && sox -D '" + wav +
                  "' -t raw " + format + " '" + raw + "' " + effects,
              &status);
        EXPECT_EQ(status, 0);
        return ReadFileBytes(raw);
    }
    Bytes Recovery16(const std::string &tap, const std::string &effects = "") {
        return Sound(tap, 22050, "-e unsigned -b 16 -c 2 -r 22050", effects);
    }

    // zmakebas's "hello" program, a header and its data.
    std::string Hello() {
        if (!HaveTool("zmakebas") || !HaveTool("tape2wav") || !HaveTool("sox")) return "";
        FILE *f = fopen((dir / "p.bas").c_str(), "w");
        fputs("10 PRINT \"HELLO\"\n20 GOTO 10\n", f);
        fclose(f);
        int status = 0;
        Shell("cd " + dir.path() + " && zmakebas -a 10 -n hello -o hello.tap p.bas", &status);
        return status == 0 ? dir / "hello.tap" : "";
    }

    // loader.bas and marker.asm as one TAP: program, then code.
    std::string Game() {
        if (!HaveTool("zmakebas") || !HaveTool("pasmo") || !HaveTool("tape2wav") || !HaveTool("sox"))
            return "";
        int status = 0;
        Shell("cd " + dir.path() + " && zmakebas -a 10 -n loader -o l.tap " + kSources +
                  "loader.bas && pasmo --tap --name marker " + kSources +
                  "marker.asm m.tap && cat l.tap m.tap > game.tap",
              &status);
        return status == 0 ? dir / "game.tap" : "";
    }

    void UseDevice(const std::string &path) {
        SetRecordingDevice(path.c_str());
    }

    // Waits (delivering to the tape as the main loop would) until the input ended.
    bool WaitForEnd(int seconds = 30) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!RealTapeInputEnded()) {
            if (std::chrono::steady_clock::now() > until) return false;
            RealTapeDeliver();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The Tape Recovery Tool over `samples`, from a regular file or a FIFO.
    void Recover(const Bytes &samples, bool fifo) {
        const std::string path = dir / (fifo ? "rec.fifo" : "rec.raw");
        unlink(path.c_str());
        if (fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            WriteFile(path, samples);
        UseDevice(path);
        tape_sc_ROM_begin(1);
        ASSERT_TRUE(RecoveryOn());
        std::thread writer;
        if (fifo)
            writer = std::thread([&] {
                int fd = open(path.c_str(), O_WRONLY);
                for (size_t done = 0; fd != -1 && done < samples.size();) {
                    ssize_t n =
                        write(fd, samples.data() + done, std::min<size_t>(65536, samples.size() - done));
                    if (n <= 0) break;
                    done += size_t(n);
                }
                if (fd != -1) close(fd);
            });
        const bool ended = WaitForEnd();
        if (writer.joinable()) writer.join();
        ASSERT_TRUE(ended) << "the recording was read to its end";
        tape_sc_ROM_begin(0);
        RealTapeDeliver();
        EXPECT_FALSE(RecoveryOn());
    }

    void Type(const std::string &text) {
        for (char ch : text) {
            for (int i = 0; i < 50 && (ReadByte(kFlags) & 0x20); i++)
                timerfunc();
            WriteByte(kLastK, uint8_t(ch));
            WriteByte(kFlags, ReadByte(kFlags) | 0x20);
            for (int i = 0; i < (ch == '\r' ? 50 : 3); i++)
                timerfunc();
        }
    }
    bool RunUntilLoaded(int most) {
        for (int f = 0; f < most; f++) {
            timerfunc();
            if (ReadByte(kBasicDone) == 7) return true;
        }
        return false;
    }
    void Boot48() {
        ASSERT_EQ(BootModel("48"), 0);
        for (int i = 0; i < 200; i++)
            timerfunc();
        ResetTape();
    }

    ScratchDir dir;
};

// The verdict of a list line: what stands between the summary and " Pa=".
std::string Verdict(const std::string &line) {
    const size_t pa = line.find(" Pa=");
    std::string head = line.substr(0, pa);
    // "ROM block" lines: the summary's fields, then the verdict (maybe empty).
    static const std::regex summary(
        R"(^ROM block +\d+ (.{10} [BCD] +\d+ +\d+|\.{18} +\d+|Non-standart block +\d+) ?(.*)$)");
    std::smatch m;
    return std::regex_match(head, m, summary) ? m[2].str() : "?" + head;
}

struct Variant {
    const char *why;
    bool lowpass;      // sox's lowpass 4000 before the rest
    bool complement;   // the other polarity than tape2wav's
    int noise;         // standard deviation in 16-bit units
    const char *shape; // the verdict every block must show, as a regular expression
    bool bytes_exact;  // the recovered blocks are the tape's
};

// tape2wav's polarity pairs the sync's halves the wrong way round for the
// peak search: its clean sound recovers inverted; the complement recovers
// as it is. Noise needs extra smoothing passes; much noise ends in the fallback.
// clang-format off
const Variant kVariants[] = {
    {"clean, the decoder's polarity",         false, true,  0,     "",                      true},
    {"clean, tape2wav's polarity",            false, false, 0,     "Inverted",              true},
    {"low-passed: one extra pass",            true,  true,  0,     "1 passes",              true},
    {"noise on tape2wav's polarity",          false, false, 2000,  "[1-7] passes",          true},
    {"noise on the decoder's polarity",       false, true,  2000,  "[1-7] passes(, inverted)?", true},
    {"much noise: the fallback",              false, false, 8000,  "(Good|Bad) block",      false},
};
// clang-format on

TEST_F(RealTape, TheRecoveryGivesBackTheTapeWithTheVerdictOfItsTrial) {
    const std::string tap = Hello();
    if (tap.empty()) GTEST_SKIP() << "zmakebas, tape2wav or sox missing";
    const std::vector<Bytes> want = TapBlocks(ReadFileBytes(tap));
    ASSERT_EQ(want.size(), 2u);
    const Bytes clean = Recovery16(tap), lowpassed = Recovery16(tap, "lowpass 4000");
    for (const Variant &v : kVariants) {
        for (bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(v.why) + (fifo ? " through a FIFO" : " from a file"));
            ResetTape();
            Recover(Spoil(v.lowpass ? lowpassed : clean, v.complement, v.noise), fifo);
            const auto &lines = HeadlessTapeList();
            // The fallback may lose a block to the noise; the others find both.
            if (v.bytes_exact)
                ASSERT_EQ(lines.size(), 2u);
            else
                ASSERT_GE(lines.size(), 1u);
            for (const std::string &line : lines) {
                EXPECT_TRUE(std::regex_match(Verdict(line), std::regex(v.shape))) << line;
                EXPECT_NE(line.find(" Pa=1000"), std::string::npos) << line;
            }
            if (v.bytes_exact) {
                EXPECT_EQ(StoreBlocks(), want);
                EXPECT_EQ(lines[0].substr(0, 46), "ROM block          19 hello      B    10    27");
            }
        }
    }
}

TEST_F(RealTape, TheRecoveryOfAPassesVerdictCountsItsRound) {
    // Smoothing passes the trials apply, against what the verdict says: a
    // buffer that decodes only after k more passes says (k + 1) / 2 passes.
    const std::string tap = Hello();
    if (tap.empty()) GTEST_SKIP() << "zmakebas, tape2wav or sox missing";
    const Bytes raw = Spoil(Recovery16(tap, "lowpass 4000"), true, 0);
    Bytes mono(raw.size() / 4);
    for (size_t k = 0; k < mono.size(); k++)
        mono[k] = uint8_t((raw[4 * k + 1] + raw[4 * k + 3]) / 2);
    std::vector<DecodedBlock> got;
    static std::vector<DecodedBlock> *sink;
    sink = &got;
    RecoveryTape(uint32_t(mono.size()), mono.data(), [](const DecodedBlock &b) { sink->push_back(b); });
    EXPECT_EQ(rom_summary.verdict_style, 3);
    EXPECT_EQ(rom_summary.recovery_passes, 1) << "A succeeded in the first round";
    ASSERT_EQ(got.size(), 2u);
    for (const DecodedBlock &b : got)
        EXPECT_NE(b.summary.find("1 passes"), std::string::npos) << b.summary;
}

TEST_F(RealTape, SmoothingLevelsAndMeterColours) {
    Bytes s{0, 40, 80, 0, 255, 255, 4};
    SmoothSamples(s.data(), uint32_t(s.size()));
    // Each from the values before the pass: (a + 2b + c) / 4.
    EXPECT_EQ(s, (Bytes{0, 40, (0 + 80 + 80) / 4, (40 + 160 + 0) / 4, (80 + 0 + 255) / 4, (0 + 510 + 255) / 4,
                        (255 + 510 + 4) / 4}));
    Bytes quiet(100, 128), loud(100, 128);
    loud[5] = 200; // every fifth sample counts
    loud[6] = 255; // the others do not
    loud[50] = 20;
    EXPECT_EQ(InputLevel(quiet.data(), 100), 0);
    EXPECT_EQ(InputLevel(loud.data(), 100), 180);
    EXPECT_EQ(InputLevel(loud.data(), 0), 0);
    const struct {
        int level, colour;
    } bands[] = {{0, 0},   {79, 0},  {80, 1},  {127, 1}, {128, 2},
                 {199, 2}, {200, 1}, {239, 1}, {240, 3}, {255, 3}};
    for (const auto &b : bands)
        EXPECT_EQ(RecLevelColour(b.level), b.colour) << b.level;
}

TEST_F(RealTape, AMissingDeviceGivesTheErrorBoxAndTheToggleSpringsBack) {
    const struct {
        void (*toggle)(int);
        const char *setup, *toggle_name;
        int (*on)();
    } cases[] = {
        {tape_sc_ROM_begin, "RecordingInit", "tape_sc_ROMb", RecoveryOn},
        {Direct, "RecordingInit4", "tape_sc_rec", DirectRecordingOn},
        {direct_tape_start, "RecordingInit3", "Direct_TB", [] { return tape_deck.direct_tape; }},
    };
    const std::string missing = dir / "no-such-device";
    UseDevice(missing);
    for (const auto &c : cases) {
        UiLog().clear();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.toggle(1);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.on(), 0) << c.setup;
        EXPECT_TRUE(Logged("MessageBoxErr Unable open " + missing + " for reading. " + c.setup + " failed."))
            << c.setup;
        EXPECT_TRUE(Logged("SetToggleQuietly " + std::string(c.toggle_name) + " 0")) << c.setup;
    }
}

TEST_F(RealTape, AnOssStepThatFailsSaysWhichAndClosesTheDevice) {
    // /dev/null is a character device that knows no OSS request.
    UseDevice("/dev/null");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RecordingInit(), -1);
    EXPECT_EQ(RecordingInit3(), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Unable set samplesize = 16. RecordingInit failed.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Unable set samplesize = 8. RecordingInit3 failed.\n"), std::string::npos) << out;
    EXPECT_NE(err.find("SNDCTL_DSP_SAMPLESIZE"), std::string::npos) << err;
    EXPECT_EQ(CaptureFragment({"RecordingInit3", 8, 1, 44100, false, true}), 0x8000A)
        << "8 fragments of 1,024 bytes";
}

TEST_F(RealTape, AlsaCaptureReadsInEachFormatAndDirectTapeRunsOnIt) {
    // ALSA's null PCM takes any format and gives silence at once.
    const CaptureFormat formats[] = {{"RecordingInit", 16, 2, 22050, true, false},
                                     {"RecordingInit3", 8, 1, 44100, false, true},
                                     {"RecordingInit4", 8, 1, 44100, false, false}};
    for (const CaptureFormat &f : formats) {
        CaptureDevice device;
        ASSERT_EQ(device.Open("alsa:null", f), 0) << f.setup;
        uint8_t buffer[4000];
        bool ended = true;
        EXPECT_EQ(device.Read(buffer, sizeof buffer, 1000, &ended), 4000) << f.setup;
        EXPECT_FALSE(ended) << f.setup;
    }
    ASSERT_EQ(BootModel("48"), 0);
    UseDevice("alsa:null");
    direct_tape_start(1);
    ASSERT_EQ(tape_deck.direct_tape, 1);
    for (int i = 0; i < 5; i++)
        timerfunc();
    direct_tape_start(0);
    EXPECT_EQ(tape_deck.direct_tape, 0);
}

TEST_F(RealTape, DirectRecordingKeepsEverySampleAsABit) {
    Bytes samples(DIRECT_READ_BYTES);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = uint8_t((i * 7919) % 256); // 128 and up is a 1
    const std::string path = dir / "direct.raw";
    WriteFile(path, samples);
    UseDevice(path);
    Direct(1);
    ASSERT_TRUE(DirectRecordingOn());
    EXPECT_TRUE(Logged("DisableWidget tape_sc_ROMb"));
    ASSERT_TRUE(WaitForEnd());
    Direct(0);
    EXPECT_TRUE(Logged("EnableWidget tape_sc_ROMb"));
    ASSERT_NE(tape_store.first, nullptr);
    ASSERT_EQ(tape_store.first->kind, 0x15);
    EXPECT_EQ(tape_store.first->length, 1103) << "8,820 = 1,102 x 8 + 4";
    const DirectRecParams p = TapeParams<DirectRecParams>(tape_store.first);
    EXPECT_EQ(p.tstates_per_sample, 79);
    EXPECT_EQ(p.pause, 0);
    EXPECT_EQ(p.used, 4);
    EXPECT_EQ(Get24(p.data_length), 1103u);
    int wrong = 0;
    for (uint32_t i = 0; i < samples.size(); i++)
        wrong += b2bget(tape_store.first->data, i) != (samples[i] >= 128);
    EXPECT_EQ(wrong, 0);
}

TEST_F(RealTape, ADirectRecordingOfARomTapeLoadsInTheRom) {
    const std::string tap = Game();
    if (tap.empty()) GTEST_SKIP() << "zmakebas, pasmo, tape2wav or sox missing";
    Boot48();
    const Bytes sound = Sound(tap, 44100, "-e unsigned -b 8 -c 1 -r 44100");
    ASSERT_GT(sound.size(), 44100u);
    WriteFile(dir / "game.raw", sound);
    UseDevice(dir / "game.raw");
    Direct(1);
    ASSERT_TRUE(WaitForEnd());
    Direct(0);
    ASSERT_NE(tape_store.first, nullptr);
    ASSERT_EQ(tape_store.first->kind, 0x15);
    SetTapeTraps(0);
    WriteByte(kMarker, 0);
    WriteByte(kBasicDone, 0);
    Type("load \"\"\r"); // the ROM's wait at the load routine starts the tape
    ASSERT_TRUE(RunUntilLoaded(4000))
        << tape_store.first->length << " " << tape_deck.pos << " " << tape_deck.len << " " << HeadlessTapeList()[0];
    EXPECT_EQ(ReadByte(kMarker), 0x5A);
}

TEST_F(RealTape, DirectTapePutsBit7OnEarAndTheRomLoadsFromIt) {
    const std::string tap = Game();
    if (tap.empty()) GTEST_SKIP() << "zmakebas, pasmo, tape2wav or sox missing";
    Boot48();
    // The EAR bit of port 0xFE follows bit 7 of the current sample.
    Bytes edge(882 * 2, 0);
    for (size_t i = 882; i < edge.size(); i++)
        edge[i] = i % 2 ? 128 : 127;
    WriteFile(dir / "edge.raw", edge);
    UseDevice(dir / "edge.raw");
    direct_tape_start(1);
    ASSERT_EQ(tape_deck.direct_tape, 1);
    EXPECT_TRUE(Logged("SetToggleQuietly Direct_TB 1"));
    tape_DirectRecordingRead();
    tape_DirectRecordingRead();
    for (int pos : {0, 1, 2, 881}) {
        tape_deck.direct_tape_tstates = uint32_t(pos * 5000 + 62) / 63; // the first T-state of the sample
        tape_deck.direct_sample = -1;
        EXPECT_EQ((PortFeIn(0xFE) >> 6) & 1, pos % 2) << pos;
        EXPECT_EQ(tape_deck.direct_sample, pos);
    }
    // Play is refused and the trap stays off while it is on.
    UiLog().clear();
    tape_playF();
    EXPECT_TRUE(Logged("MessageBoxErr Can't play. Emulator uses real tape."));
    direct_tape_start(0);
    EXPECT_EQ(tape_deck.direct_tape, 0);

    WriteFile(dir / "game.raw", Sound(tap, 44100, "-e unsigned -b 8 -c 1 -r 44100"));
    UseDevice(dir / "game.raw");
    const char *warning = nullptr;
    ASSERT_EQ(OpenTapeFile(tap.c_str(), &warning), 0); // a tape the trap would take if it could
    direct_tape_start(1);
    ASSERT_EQ(tape_deck.direct_tape, 1);
    WriteByte(kMarker, 0);
    WriteByte(kBasicDone, 0);
    Type("load \"\"\r");
    ASSERT_TRUE(RunUntilLoaded(4000));
    EXPECT_EQ(ReadByte(kMarker), 0x5A);
    EXPECT_EQ(tape_store.current, tape_store.first) << "the load came from the recorder, not from the trap";
    direct_tape_start(0);
}

// A recording that never falls quiet through a FIFO, its worker switched on
// and off over and over: each pause waits for the worker between two reads,
// and what it recorded is recovered on this thread.
TEST_F(RealTape, TheRecoveryPausesBetweenReadsHoweverOftenItIsSwitched) {
    const std::string tap = Hello();
    if (tap.empty()) GTEST_SKIP() << "zmakebas, tape2wav or sox missing";
    const Bytes sound = Spoil(Recovery16(tap), true, 0);
    const std::string path = dir / "loop.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    UseDevice(path);
    std::atomic<bool> stop{false};
    tape_sc_ROM_begin(1);
    // The writer never blocks: it waits for a reader and for room a few
    // milliseconds at a time, so it can stop whatever the reader does.
    std::thread writer([&] {
        signal(SIGPIPE, SIG_IGN);
        int fd = -1;
        size_t done = 0;
        while (!stop) {
            if (fd == -1) {
                fd = open(path.c_str(), O_WRONLY | O_NONBLOCK); // ENXIO while no reader
                if (fd == -1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
            }
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = write(fd, sound.data() + done, std::min<size_t>(8192, sound.size() - done));
            if (n > 0) {
                done = (done + size_t(n)) % sound.size();
            } else if (n < 0 && errno != EAGAIN) { // the reader closed between two cycles
                close(fd);
                fd = -1;
            }
        }
        if (fd != -1) close(fd);
    });
    for (int cycle = 0; cycle < 60; cycle++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 7));
        RealTapeDeliver();
        tape_sc_ROM_begin(0);
        EXPECT_FALSE(RecoveryOn());
        tape_sc_ROM_begin(1);
        ASSERT_TRUE(RecoveryOn());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    tape_sc_ROM_begin(0);
    writer.join();
    RealTapeDeliver();
    // A cycle that ended inside a block keeps its beginning: every block
    // recovered is one of the tape's, or the start of one.
    const std::vector<Bytes> want = TapBlocks(ReadFileBytes(tap));
    const std::vector<Bytes> got = StoreBlocks();
    EXPECT_FALSE(got.empty());
    auto starts = [](const Bytes &whole, const Bytes &part) {
        return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    };
    for (const Bytes &b : got) {
        EXPECT_TRUE(starts(want[0], b) || starts(want[1], b)) << b.size() << " bytes";
    }
}

TEST_F(RealTape, TheProgramLeavesWhileARecordingWaitsForInput) {
    const std::string path = dir / "idle.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    UseDevice(path);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A writer that is there and sends nothing: the worker blocks in its read.
            std::thread([&] {
                int fd = open(path.c_str(), O_WRONLY);
                sleep(30);
                close(fd);
            }).detach();
            tape_sc_ROM_begin(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            exit(RecoveryOn() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
