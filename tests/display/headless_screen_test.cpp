// The headless runner's screen: OpenSE BASIC boots, a typed PRINT 2+2 runs,
// and the screenshot shows the border and the digit 4 in the ROM's own font.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kRunner = MORVELIN_BUILD_DIR "/morvelin-headless";

struct RunResult {
    int status;
    std::vector<std::string> lines; // standard output
};

RunResult RunHeadless(const std::string &args) {
    RunResult r{-1, {}};
    FILE *p = popen((kRunner + " " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[512];
    std::string out;
    while (fgets(buf, sizeof buf, p))
        out += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        r.lines.push_back(l);
    return r;
}

std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(int x, int y) const {
        const uint8_t *p = &rgb[size_t(y * width + x) * 3];
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

bool ReadPpm(const std::string &path, Ppm &out) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    f >> magic >> out.width >> out.height >> maxval;
    if (!f || magic != "P6" || maxval != 255) return false;
    f.get();
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    f.read(reinterpret_cast<char *>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return bool(f);
}

// A colour index as 0x00RRGGBB: channels off or at 0xBF, 0xFF with BRIGHT.
uint32_t Rgb(int index) {
    uint32_t l = (index & 8) ? 0xFF : 0xBF;
    return ((index >> 1) & 1) * l << 16 | ((index >> 2) & 1) * l << 8 | (index & 1) * l;
}

unsigned Hex(const std::string &s) { return unsigned(std::stoul(s, nullptr, 16)); }

TEST(HeadlessScreen, PrintTwoPlusTwoShowsTheRomGlyph) {
    struct Case {
        int depth, size;
    } cases[] = {{32, 1}, {32, 2}, {8, 1}};
    const std::vector<uint8_t> rom = ReadFile("resources/48.rom");
    ASSERT_EQ(rom.size(), 16384u);
    for (const Case &c : cases) {
        const std::string what = "depth " + std::to_string(c.depth) + " size " + std::to_string(c.size);
        const std::string shot = testing::TempDir() + "headless_screen." + std::to_string(getpid()) + ".ppm";
        // CHARS, BORDCR and the attribute of the top-left cell after the run.
        RunResult r = RunHeadless("--model 48 --frames 300 --type-at '100:PRINT 2+2\\n' --depth " +
                                  std::to_string(c.depth) + " --size " + std::to_string(c.size) +
                                  " --screenshot " + shot + " --peek 0x5C36:2 --peek 0x5C48 --peek 0x5800");
        ASSERT_EQ(r.status, 0) << what;
        ASSERT_EQ(r.lines.size(), 3u) << what;
        const unsigned chars = Hex(r.lines[0].substr(0, 2)) | Hex(r.lines[0].substr(2, 2)) << 8;
        const unsigned bordcr = Hex(r.lines[1]), attr = Hex(r.lines[2]);
        const unsigned glyph = chars + 256 + ('4' - ' ') * 8; // CHARS is 256 below the space
        ASSERT_LT(glyph + 8, rom.size()) << "the font is in the ROM";

        Ppm img;
        ASSERT_TRUE(ReadPpm(shot, img)) << what;
        ASSERT_EQ(img.width, 320 * c.size);
        ASSERT_EQ(img.height, 240 * c.size);
        const uint32_t border = Rgb((bordcr >> 3) & 7);
        for (int i = 0; i < 4; i++) {
            int x = (i & 1) ? img.width - 1 : 0, y = (i & 2) ? img.height - 1 : 0;
            EXPECT_EQ(img.At(x, y), border) << what << " corner " << i;
        }
        const int bright = (attr & 0x40) ? 8 : 0;
        const uint32_t ink = Rgb(int(attr & 7) + bright), paper = Rgb(int((attr >> 3) & 7) + bright);
        EXPECT_NE(ink, paper);
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++) {
                bool on = (rom[glyph + unsigned(row)] >> (7 - col)) & 1;
                int x = (32 + col) * c.size, y = (24 + row) * c.size;
                for (int d = 0; d < c.size * c.size; d++)
                    EXPECT_EQ(img.At(x + d % c.size, y + d / c.size), on ? ink : paper)
                        << what << " glyph row " << row << " column " << col;
            }
        remove(shot.c_str());
    }
}

TEST(HeadlessScreen, PngScreenshotHasTheFrameSize) {
    const std::string shot = testing::TempDir() + "headless_screen." + std::to_string(getpid()) + ".png";
    for (int size : {1, 2}) {
        RunResult r =
            RunHeadless("--model 48 --frames 5 --size " + std::to_string(size) + " --screenshot " + shot);
        ASSERT_EQ(r.status, 0);
        std::vector<uint8_t> png = ReadFile(shot);
        ASSERT_GT(png.size(), 24u);
        const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        auto be32 = [&](size_t at) {
            return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        };
        EXPECT_EQ(be32(16), 320 * size);
        EXPECT_EQ(be32(20), 240 * size);
        remove(shot.c_str());
    }
}

TEST(HeadlessScreen, RejectsWhatItCannotDo) {
    const char *bad[] = {
        "--type-at 10",        "--type-at x:A", "--type-at '5:a~b'",
        "--type-at '5:a\\tb'", // no frame, untypeable
        "--depth 24",          "--size 3",      "--screenshot shot.bmp",
    };
    for (const char *args : bad)
        EXPECT_EQ(RunHeadless(std::string("--frames 1 ") + args).status, 2) << args;
}

} // namespace
