// The headless runner's sound options: BEEP in OpenSE BASIC reaches both the
// WAV dump and a raw PCM device, frame for frame.
#include <gtest/gtest.h>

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
    return uint8_t(d[at]) | uint8_t(d[at + 1]) << 8 | uint8_t(d[at + 2]) << 16 | uint32_t(uint8_t(d[at + 3])) << 24;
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
    for (size_t i = 0; i + 3 < r.size(); i += 4) left.push_back(int16_t(uint8_t(r[i]) | uint8_t(r[i + 1]) << 8));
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
    std::string cmd = std::string(MORVELIN_BUILD_DIR) +
                      "/morvelin-headless --model 48 --frames 1 --sound-device /nonexistent/dsp > /dev/null 2>&1";
    EXPECT_NE(system(cmd.c_str()), 0);
}

} // namespace
