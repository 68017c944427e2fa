// Snapshots through the headless runner: a BASIC program running under
// OpenSE BASIC is saved with --save-snapshot and, loaded with --snapshot into
// a machine booted as the other model, carries on from where it was saved;
// a snapshot that cannot be loaded or saved stops the runner with the
// message the user would have seen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRunner = MORVELIN_BUILD_DIR "/morvelin-headless";

struct RunResult {
    int status;
    std::vector<std::string> lines; // standard output
    std::string errors;             // standard error
};

// A directory of this process alone: ctest runs these tests side by side,
// and fixed names in the shared temporary directory would collide.
const std::string &ScratchDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/morvelin-headless-snapshot.XXXXXX";
        std::string made = mkdtemp(tmpl) ? std::string(tmpl) + "/" : testing::TempDir();
        static std::string to_remove = made;
        static pid_t owner = getpid();
        // Only the process that made it removes it: a forked child that
        // exits runs the same handlers.
        atexit([] {
            if (getpid() == owner) std::filesystem::remove_all(to_remove);
        });
        return made;
    }();
    return dir;
}

std::string ReadText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

RunResult RunHeadless(const std::string &args) {
    const std::string err = ScratchDir() + "headless_snapshot.err";
    RunResult r{-1, {}, {}};
    FILE *p = popen((kRunner + " " + args + " 2>" + err).c_str(), "r");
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
    r.errors = ReadText(err);
    remove(err.c_str());
    return r;
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

long FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// The 16-bit counter the program keeps at 30000, from a "--peek 30000:2" line.
unsigned Counter(const std::string &peek) {
    unsigned v = unsigned(std::stoul(peek, nullptr, 16));
    return (v >> 8) | (v & 0xFF) << 8;
}

// The register dump without R, which a snapshot does not carry.
std::string WithoutR(const std::string &dump) { return dump.substr(0, dump.find(" R=")); }

// The top-left pixel of a binary PPM (the border) as 0xRRGGBB; 0 if unreadable.
uint32_t CornerPixel(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    f >> magic >> width >> height >> maxval;
    f.get();
    unsigned char rgb[3] = {0, 0, 0};
    f.read(reinterpret_cast<char *>(rgb), 3);
    if (!f || magic != "P6" || maxval != 255) return 0;
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

// Paints the border blue and counts its turns at 30000 (low byte first),
// forever. Typed from frame 100; RUN once the editor has taken the line.
const std::string kProgram =
    "'100:10 BORDER 1: LET n=PEEK 30000+256*PEEK 30001+1: POKE 30000,n-256*INT (n/256): "
    "POKE 30001,INT (n/256): GOTO 10\\n' --type-at '1300:RUN\\n'";
constexpr uint32_t kBlue = 0x0000BF;

TEST(HeadlessSnapshot, ARunningProgramCarriesOnAfterLoading) {
    struct Case {
        const char *model, *other_model; // saved on the first, loaded into a boot of the second
        const char *loader_line;
        long size;
    } cases[] = {
        {"48", "128", ".z80 v3 48k", 49247},
        {"128", "48", ".z80 v3 128k", 131182},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        const std::string snap = ScratchDir() + "headless_running.z80";
        const std::string shot = ScratchDir() + "headless_running.ppm";
        remove(snap.c_str());

        RunResult saved = RunHeadless(std::string("--model ") + c.model + " --frames 1500 --type-at " +
                                      kProgram + " --save-snapshot " + snap + " --dump --peek 30000:2");
        ASSERT_EQ(saved.status, 0) << saved.errors;
        ASSERT_EQ(saved.lines.size(), 2u);
        const unsigned at_save = Counter(saved.lines[1]);
        ASSERT_GT(at_save, 0u) << "the program was not running when saved";
        EXPECT_EQ(FileSize(snap), c.size);

        // Loaded and not run: the machine stands exactly where it was saved.
        RunResult loaded = RunHeadless(std::string("--model ") + c.other_model + " --snapshot " + snap +
                                       " --frames 0 --dump --peek 30000:2");
        ASSERT_EQ(loaded.status, 0) << loaded.errors;
        ASSERT_EQ(loaded.lines.size(), 3u);
        EXPECT_EQ(loaded.lines[0], c.loader_line);
        EXPECT_EQ(WithoutR(loaded.lines[1]), WithoutR(saved.lines[0]));
        EXPECT_EQ(Counter(loaded.lines[2]), at_save);

        // Run on: the program counts on from the saved value, border blue.
        RunResult resumed = RunHeadless(std::string("--model ") + c.other_model + " --snapshot " + snap +
                                        " --frames 100 --peek 30000:2 --screenshot " + shot);
        ASSERT_EQ(resumed.status, 0) << resumed.errors;
        ASSERT_EQ(resumed.lines.size(), 2u);
        EXPECT_GT(Counter(resumed.lines[1]), at_save);
        EXPECT_EQ(CornerPixel(shot), kBlue);
        remove(snap.c_str());
        remove(shot.c_str());
    }
}

TEST(HeadlessSnapshot, AFailedLoadOrSaveStopsWithTheMessage) {
    const std::string dir = ScratchDir();
    std::vector<uint8_t> unknown_version(100, 0); // PC 0: version 2 or 3, but byte 30 is neither
    unknown_version[30] = 99;
    WriteFile(dir + "future.z80", unknown_version);
    WriteFile(dir + "odd.sna", std::vector<uint8_t>(49180, 0));
    WriteFile(dir + "notes.txt", {'h', 'i'});
    remove((dir + "missing.z80").c_str());
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--snapshot " + dir + "missing.z80", "Unable to open " + dir + "missing.z80"},
        {"--snapshot " + dir + "notes.txt", "Unknown file type !"},
        {"--snapshot " + dir + "odd.sna", "Unknown .sna format !"},
        {"--snapshot " + dir + "future.z80", "Loadz80 : Unknown file format : buffer[30] value unknown."},
        {"--save-snapshot " + dir + "no-such-dir/x.z80", "Error creating " + dir + "no-such-dir/x.z80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = RunHeadless("--model 48 --frames 10 " + c.args + " --peek 0x5C48");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.errors.find(c.message + "\n"), std::string::npos) << r.errors;
        EXPECT_TRUE(r.lines.empty()) << "nothing is reported after the failure";
    }
    for (const char *name : {"future.z80", "odd.sna", "notes.txt"})
        remove((dir + name).c_str());
}

} // namespace
