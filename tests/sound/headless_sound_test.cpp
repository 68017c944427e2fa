// The headless runner's sound options: BEEP in OpenSE BASIC reaches both the
// WAV dump and a raw PCM device, frame for frame; a device whose reader goes
// away is let go and the run keeps its pace; every failure to read or write a
// requested file is printed on standard error and fails the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

uint32_t Le32(const std::string &d, size_t at) {
    return uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 | uint8_t(d[at + 2]) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}

TEST(HeadlessSound, BeepReachesTheDumpAndTheDevice) {
    char tmpl[] = "/tmp/morvelin-hsound-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, wav = dir + "/beep.wav", raw = dir + "/beep.raw";
    fclose(fopen(raw.c_str(), "wb")); // an existing regular file takes raw PCM
    const int frames = 400;
    std::string cmd = std::string(MORVELIN_BUILD_DIR) + "/morvelin-headless --model 48 --frames " +
                      std::to_string(frames) + " --type-at '200:BEEP .5,12\\n' --sound-dump " + wav +
                      " --sound-device " + raw + " > " + dir + "/out.txt 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << ReadAll(dir + "/out.txt");

    const std::string w = ReadAll(wav), r = ReadAll(raw);
    const size_t bytes = size_t(frames) * 882 * 4; // 44100 Hz, 16-bit stereo, 50 frames a second
    ASSERT_EQ(r.size(), bytes);
    ASSERT_EQ(w.size(), 44 + bytes);
    EXPECT_EQ(w.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(w, 4), w.size() - 8);
    EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(w, 24), 44100u);
    EXPECT_EQ(Le32(w, 40), bytes);
    EXPECT_EQ(w.substr(44), r) << "the dump holds what the device played";

    // BEEP .5,12 is C an octave above middle C (523 Hz) for half a second:
    // about 523 level changes, all after the command was typed.
    std::vector<int16_t> left;
    for (size_t i = 0; i + 3 < r.size(); i += 4)
        left.push_back(int16_t(uint8_t(r[i]) | uint8_t(r[i + 1]) << 8));
    std::vector<size_t> changes;
    for (size_t i = 1; i < left.size(); i++)
        if (left[i] != left[i - 1]) changes.push_back(i);
    ASSERT_FALSE(changes.empty());
    EXPECT_GT(changes.front(), 200u * 882) << "silent before BEEP was typed";
    EXPECT_NEAR(double(changes.size()), 523.0, 523 * 0.03);
    EXPECT_NEAR(double(changes.back() - changes.front()) / 44100, 0.5, 0.02);
    std::string rm = "rm -rf '" + dir + "'";
    system(rm.c_str());
}

TEST(HeadlessSound, ADeviceThatCannotOpenFailsTheRun) {
    std::string cmd =
        std::string(MORVELIN_BUILD_DIR) +
        "/morvelin-headless --model 48 --frames 1 --sound-device /nonexistent/dsp > /dev/null 2>&1";
    EXPECT_NE(system(cmd.c_str()), 0);
}

struct RunResult {
    int status;
    std::string out, err;
};

// The runner with these arguments, through the shell (prefix: what runs it).
RunResult Runner(const std::string &dir, const std::string &args, const std::string &prefix = "") {
    std::string cmd = prefix + std::string(MORVELIN_BUILD_DIR) + "/morvelin-headless --model 48 " + args +
                      " > " + dir + "/out.txt 2> " + dir + "/err.txt";
    int st = system(("sh -c \"" + cmd + "\"").c_str());
    return RunResult{WIFEXITED(st) ? WEXITSTATUS(st) : -1, ReadAll(dir + "/out.txt"),
                     ReadAll(dir + "/err.txt")};
}

// Root writes through read-only modes: a permission check runs as nobody.
std::string AsNobody() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

TEST(HeadlessSound, AReaderThatGoesAwayLeavesTheRunAtItsOwnPace) {
    char tmpl[] = "/tmp/morvelin-hsound-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Close-on-exec: the runner must not hold the pipe's read end itself.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(reader, -1);
    fcntl(reader, F_SETFL, 0);
    // A writer of our own, so that reading waits for the runner instead of seeing the end.
    int keep = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_NE(keep, -1);
    // The program at the other end takes one second of sound and quits.
    std::thread other([reader] {
        std::vector<char> buf(65536);
        long taken = 0;
        while (taken < 176400) {
            ssize_t n = read(reader, buf.data(), buf.size());
            if (n <= 0) break;
            taken += n;
        }
        close(reader);
    });
    const auto start = std::chrono::steady_clock::now();
    RunResult r = Runner(dir, "--frames 150 --sound-device " + fifo);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    other.join();
    close(keep);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "Unable to write to " + fifo + ". Sound turned off.\n");
    EXPECT_EQ(r.err, fifo + ": Broken pipe\n");
    // About 50 frames went into the pipe at once, the other 100 at 50 a second.
    EXPECT_GT(seconds, 1.6);
    EXPECT_LT(seconds, 4.0);
    std::string rm = "rm -rf '" + dir + "'";
    system(rm.c_str());
}

TEST(HeadlessSound, EveryFailedFileIsPrintedAndFailsTheRun) {
    char tmpl[] = "/tmp/morvelin-hsound-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0555), 0);
    ASSERT_EQ(mkdir((dir + "/disk").c_str(), 0777), 0);
    const bool mounted = mount("tmpfs", (dir + "/disk").c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
    // Without a small file system to fill, the file size limit stands in for it.
    const std::string full = mounted ? "" : "trap '' XFSZ; ulimit -f 64; ";
    {
        std::ofstream tzx(dir + "/odd.tzx", std::ios::binary);
        tzx << "ZXTape!\x1a\x01\x14" << '\x16'; // block 0x16 is not read
    }
    ASSERT_EQ(mkfifo((dir + "/fifo.tap").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zero.tap").c_str()), 0);
    struct Case {
        std::string args, prefix, error;
    } cases[] = {
        {"--frames 10 --sound-dump " + dir + "/missing/take", "",
         "DumpAudioBegin : can't create " + dir + "/missing/take.wav\n"},
        {"--frames 10 --sound-dump " + dir + "/ro/take", AsNobody(),
         "DumpAudioBegin : can't create " + dir + "/ro/take.wav\n"},
        {"--frames 100 --sound-dump " + dir + "/disk/take", full,
         "DumpAudioFrame : can't write " + dir + "/disk/take.wav ("},
        {"--frames 10 --tape " + dir + "/odd.tzx", "", "ReadTZX : unknown block ID=#16\n"},
        {"--frames 10 --tape " + dir + "/fifo.tap", "", "ReadTAP : " + dir + "/fifo.tap - can't open file\n"},
        {"--frames 10 --tape " + dir + "/zero.tap", "", "ReadTAP : " + dir + "/zero.tap - can't open file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Runner(dir, c.args, c.prefix);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, c.error.size()), c.error) << r.err;
    }
    // The full disk kept what was recorded, and said so.
    const std::string wav = ReadAll(dir + "/disk/take.wav");
    EXPECT_GT(wav.size(), 44u);
    EXPECT_EQ((wav.size() - 44) % 3528, 0u);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    if (mounted) umount((dir + "/disk").c_str());
    std::string rm = "rm -rf '" + dir + "'";
    system(rm.c_str());
}

} // namespace
