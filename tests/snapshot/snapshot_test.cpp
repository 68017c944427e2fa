// Snapshots: the .sna and .z80 layouts, the loader chosen by extension and
// size, the machine-type table, the page decompression, saving, and round
// trips through our own saver and through fuse-utils' snapconv.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "core/memory.h"
#include "core/ports.h"
#include "core/z80.h"
#include "snapshot/snapshot.h"
#include "sound/sound.h"
#include "support/test_support.h"
#include "support/unprivileged.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string &path) {
    Bytes data;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return data;
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back(uint8_t(c));
    fclose(f);
    return data;
}

void WriteFile(const std::string &path, const Bytes &data) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Everything a snapshot carries, R and the halt state aside.
struct MachineState {
    std::string registers;
    uint8_t border, port7ffd, port1ffd, mode;
    std::string model;
    int bank_at_c000; // -1: not a RAM bank
    Bytes rom;        // what is seen at 0x0000
    const uint8_t *screen;
    Bytes banks[16];
    uint8_t ay[15];
    int latch;
};

std::string RegisterText() {
    const Z80Registers &r = pz80;
    char text[200];
    snprintf(text, sizeof text,
             "AF=%04X BC=%04X DE=%04X HL=%04X AF'=%04X BC'=%04X DE'=%04X HL'=%04X IX=%04X IY=%04X "
             "I=%02X SP=%04X PC=%04X IFF1=%d IM=%d",
             r.AF.w, r.BC.w, r.DE.w, r.HL.w, r.AF_.w, r.BC_.w, r.DE_.w, r.HL_.w, r.IX.w, r.IY.w, r.I, r.SP,
             r.PC, r.IFF1, r.IM);
    return text;
}

MachineState Capture() {
    MachineState s;
    s.registers = RegisterText();
    s.border = border;
    s.port7ffd = last7ffdout;
    s.port1ffd = lastPort1ffdScOut;
    s.mode = mode;
    s.model = Mode;
    s.bank_at_c000 = -1;
    for (int b = 0; b < 16; b++) {
        if (RamBank(b) == ram_at_c000) s.bank_at_c000 = b;
        s.banks[b].assign(RamBank(b), RamBank(b) + 16384);
    }
    s.rom.assign(rom_at_0000, rom_at_0000 + 16384);
    s.screen = screen48;
    for (int i = 0; i < 15; i++) s.ay[i] = AyRegister(i);
    s.latch = AyRegisterLatch();
    return s;
}

const std::vector<int> kBanks48 = {0, 2, 5}, kBanks128 = {0, 1, 2, 3, 4, 5, 6, 7},
                       kBanksScorpion = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void ExpectSameState(const MachineState &want, const MachineState &got, const std::vector<int> &banks,
                     bool with_ay) {
    EXPECT_EQ(got.registers, want.registers);
    EXPECT_EQ(got.border, want.border);
    EXPECT_EQ(got.port7ffd, want.port7ffd);
    EXPECT_EQ(got.port1ffd, want.port1ffd);
    EXPECT_EQ(got.mode, want.mode);
    EXPECT_EQ(got.bank_at_c000, want.bank_at_c000);
    EXPECT_TRUE(got.rom == want.rom);
    EXPECT_EQ(got.screen, want.screen);
    for (int b : banks)
        EXPECT_TRUE(got.banks[b] == want.banks[b]) << "bank " << b;
    if (with_ay) {
        EXPECT_EQ(0, memcmp(got.ay, want.ay, 15));
        EXPECT_EQ(got.latch, want.latch);
    }
}

uint32_t lcg;
uint8_t Noise() {
    lcg = lcg * 1103515245u + 12345u;
    return uint8_t(lcg >> 16);
}

// Boots `model`, fills every bank and register with values that depend on
// `seed`, and pages as asked. PC also sits just below SP, where a 48K .sna
// writer pushes it, so that conversions through .sna compare whole.
void PutMachine(const char *model, uint8_t port7ffd, uint8_t port1ffd, uint32_t seed) {
    ASSERT_EQ(BootModel(model), 0) << model;
    lcg = seed;
    for (int b = 0; b < 16; b++)
        for (int i = 0; i < 16384; i++)
            RamBank(b)[i] = (i & 0x300) ? Noise() : uint8_t(seed + b);
    uint16_t k = uint16_t(seed * 0x0101);
    pz80.AF.w = 0x1122 ^ k;
    pz80.BC.w = 0x3344 ^ k;
    pz80.DE.w = 0x5566 ^ k;
    pz80.HL.w = 0x7788 ^ k;
    pz80.AF_.w = 0x99AA ^ k;
    pz80.BC_.w = 0xBBCC ^ k;
    pz80.DE_.w = 0xDDEE ^ k;
    pz80.HL_.w = 0xF00D ^ k;
    pz80.IX.w = 0x1357 ^ k;
    pz80.IY.w = 0x2468 ^ k;
    pz80.I = uint8_t(0x3F + seed);
    pz80.SP = uint16_t(0xFF40 - 2 * (seed & 15));
    pz80.PC = uint16_t(0x8123 + seed);
    pz80.IFF1 = 1;
    pz80.IM = 2 - (seed & 1);
    border = uint8_t(seed % 8);
    for (int i = 0; i < 16; i++)
        SetAyRegister(i, uint8_t(i * 17 + seed));
    SetAyRegisterLatch(int(seed % 16));
    if (mode == 1) Port7ffdOut(port7ffd);
    if (IsScorpion()) Port1ffdScOut(port1ffd);
    WriteToSpAddrVal(uint16_t(pz80.SP - 2), pz80.PC);
}

// What a call said: its line on standard output (the loader names the
// format it found) and the texts of its error boxes.
struct Said {
    std::string out;
    std::vector<std::string> boxes;
};
using Boxes = std::vector<std::string>;

template <class F> Said Heard(F f) {
    UiLog().clear();
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    Said said;
    said.out = testing::internal::GetCapturedStdout();
    const std::string err = "MessageBoxErr ";
    for (const std::string &line : UiLog())
        if (line.compare(0, err.size(), err) == 0) said.boxes.push_back(line.substr(err.size()));
    return said;
}

int Open(const std::string &path) {
    const char *warning;
    int result = OpenSnapshotFile(path.c_str(), &warning);
    EXPECT_EQ(warning, nullptr) << path;
    return result;
}

// .z80 compression as the format describes it: runs of five or more, or of
// two or more 0xED, become ED ED n b; a byte right after a single ED is
// never the start of a run.
Bytes Compress(const uint8_t *p, size_t n) {
    Bytes out;
    bool after_ed = false;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && p[i + run] == p[i] && run < 255)
            run++;
        if (!after_ed && (run >= 5 || (p[i] == 0xED && run >= 2))) {
            out.insert(out.end(), {0xED, 0xED, uint8_t(run), p[i]});
            i += run;
            after_ed = false;
        } else {
            out.push_back(p[i]);
            after_ed = p[i] == 0xED;
            i++;
        }
    }
    return out;
}

// Offsets of the page blocks of a version 2/3 file.
std::vector<size_t> Blocks(const Bytes &file) {
    std::vector<size_t> at;
    for (size_t o = 32 + file[30]; o + 3 <= file.size();) {
        at.push_back(o);
        uint16_t len = uint16_t(file[o] | file[o + 1] << 8);
        o += 3 + (len == 0xFFFF ? 16384 : len);
    }
    return at;
}

// Rewrites the raw block at `offset` compressed.
void CompressBlock(Bytes &file, size_t offset) {
    Bytes packed = Compress(file.data() + offset + 3, 16384);
    file[offset] = uint8_t(packed.size());
    file[offset + 1] = uint8_t(packed.size() >> 8);
    file.erase(file.begin() + long(offset) + 3, file.begin() + long(offset) + 3 + 16384);
    file.insert(file.begin() + long(offset) + 3, packed.begin(), packed.end());
}

// The same file with another extension length (23, 54 or 55).
Bytes Relayout(const Bytes &file, uint8_t ext) {
    size_t from = 32 + file[30], to = 32 + size_t(ext);
    Bytes out(file.begin(), file.begin() + long(std::min(from, to)));
    out.resize(to, 0);
    out[30] = ext;
    out.insert(out.end(), file.begin() + long(from), file.end());
    return out;
}

// A version 1 file from a saved 48K one: the same registers, PC in the
// header, 0x4000-0xFFFF raw or compressed with the end marker.
Bytes Version1(const Bytes &v3, uint8_t flags) {
    Bytes out(v3.begin(), v3.begin() + 30);
    out[6] = v3[32];
    out[7] = v3[33];
    out[12] = flags;
    Bytes mem;
    for (uint8_t page : {8, 4, 5})
        for (size_t o : Blocks(v3))
            if (v3[o + 2] == page)
                mem.insert(mem.end(), v3.begin() + long(o) + 3, v3.begin() + long(o) + 3 + 16384);
    if (flags != 255 && (flags & 0x20)) {
        mem = Compress(mem.data(), mem.size());
        mem.insert(mem.end(), {0x00, 0xED, 0xED, 0x00});
    }
    out.insert(out.end(), mem.begin(), mem.end());
    return out;
}

// A scratch working directory whose resources/ holds the test ROMs and
// stand-ins for TR-DOS and the Scorpion, so that every model boots.
class Snapshot : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/morvelin-snap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = getcwd(nullptr, 0);
        ASSERT_EQ(mkdir((dir_ + "/resources").c_str(), 0700), 0);
        for (const char *rom : {"48.rom", "128.rom", "128p.rom"}) {
            Bytes image = ReadFile(std::string(MORVELIN_TESTROOT) + "/resources/" + rom);
            ASSERT_FALSE(image.empty()) << rom;
            WriteFile(dir_ + "/resources/" + rom, image);
        }
        WriteFile(dir_ + "/resources/trdos.rom", Bytes(16384, 0xD0));
        Bytes scorpion;
        for (int piece = 0; piece < 4; piece++)
            scorpion.insert(scorpion.end(), 16384, uint8_t(0xE0 + piece));
        WriteFile(dir_ + "/resources/scorpion.rom", scorpion);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(old_), 0);
        free(old_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        XLib = 0;
    }
    // A saved snapshot of `model` in the given state, as bytes.
    Bytes Saved(const char *model, uint8_t port7ffd, uint8_t port1ffd, uint32_t seed) {
        PutMachine(model, port7ffd, port1ffd, seed);
        EXPECT_EQ(SaveZ80("made.z80"), 0);
        return ReadFile("made.z80");
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        DIR *d = opendir(".");
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    char *old_ = nullptr;
};

TEST_F(Snapshot, SaveAndLoadRestoreTheMachineOnEveryModel) {
    struct Case {
        const char *model;
        uint8_t port7ffd, port1ffd;
        const char *loaded_over; // the machine the file is loaded into
        uint8_t over7ffd, over1ffd;
        size_t size;
        const char *loads_as;
        const std::vector<int> &banks;
        bool with_ay; // a 48K file's AY registers are not loaded
    } cases[] = {
        {"48", 0, 0, "Scorpion", 0x07, 0x11, 49247, "48", kBanks48, false},
        // bank 3 at 0xC000, shadow screen, 48 BASIC ROM
        {"128", 0x1B, 0, "Scorpion", 0x02, 0x10, 131182, "128", kBanks128, true},
        {"Pentagon", 0x16, 0, "48", 0, 0, 131182, "128", kBanks128, true},
        // page 13 at 0xC000 through 0x1FFD bit 4
        {"Scorpion", 0x05, 0x10, "128", 0x07, 0, 262279, "Scorpion", kBanksScorpion, true},
        // RAM at 0x0000
        {"Scorpion", 0x12, 0x01, "Pentagon", 0x00, 0, 262279, "Scorpion", kBanksScorpion, true},
    };
    uint32_t seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " 7ffd " + std::to_string(c.port7ffd));
        PutMachine(c.model, c.port7ffd, c.port1ffd, seed);
        MachineState saved = Capture();
        ASSERT_EQ(SaveZ80("round.z80"), 0);
        EXPECT_EQ(ReadFile("round.z80").size(), c.size);
        PutMachine(c.loaded_over, c.over7ffd, c.over1ffd, seed + 100);
        ASSERT_EQ(Open("round.z80"), 0);
        ExpectSameState(saved, Capture(), c.banks, c.with_ay);
        EXPECT_EQ(AyRegisterLatch(), saved.latch);
        EXPECT_STREQ(Mode, c.loads_as);
        EXPECT_EQ(z80_spd_new, 35);
        seed += 7;
    }
}

// fuse-utils converts our file to other formats and layouts; whatever it
// writes must load into the state we saved.
TEST_F(Snapshot, SnapconvConversionsLoadIntoTheSavedState) {
    ASSERT_EQ(access("/usr/bin/snapconv", X_OK), 0) << "fuse-emulator-utils is not installed";
    struct Step {
        const char *option, *file;
    };
    struct Case {
        const char *model;
        uint8_t port7ffd, port1ffd;
        std::vector<Step> chain;
        bool with_ay; // .sna has no AY; fuse drops it for a 48K
        const char *loads_as;
        const std::vector<int> &banks;
    } cases[] = {
        {"48", 0, 0, {{"", "a.sna"}}, false, "48", kBanks48},
        {"48", 0, 0, {{"", "a.z80"}}, false, "48", kBanks48},
        {"48", 0, 0, {{"-n", "a.z80"}}, false, "48", kBanks48},
        {"48", 0, 0, {{"", "a.szx"}, {"", "b.z80"}}, false, "48", kBanks48},
        {"48", 0, 0, {{"", "a.szx"}, {"", "b.sna"}}, false, "48", kBanks48},
        {"128", 0x13, 0, {{"", "a.sna"}}, false, "128", kBanks128}, // 131103 bytes
        {"128", 0x0D, 0, {{"", "a.sna"}}, false, "128", kBanks128}, // bank 5 paged: 147487 bytes
        {"128", 0x13, 0, {{"", "a.z80"}}, true, "128", kBanks128},
        {"128", 0x2A, 0, {{"-c", "a.z80"}}, true, "48", kBanks128}, // paging locked
        {"128", 0x17, 0, {{"-n", "a.z80"}}, true, "128", kBanks128},
        {"128", 0x13, 0, {{"", "a.szx"}, {"", "b.z80"}}, true, "128", kBanks128},
        {"Pentagon", 0x10, 0, {{"", "a.szx"}, {"", "b.z80"}}, true, "128", kBanks128},
        {"Scorpion", 0x05, 0x10, {{"", "a.z80"}}, true, "Scorpion", kBanksScorpion},
        {"Scorpion", 0x03, 0x02, {{"-n", "a.z80"}}, true, "Scorpion", kBanksScorpion},
        {"Scorpion", 0x16, 0x11, {{"", "a.szx"}, {"", "b.z80"}}, true, "Scorpion", kBanksScorpion},
    };
    uint32_t seed = 3;
    for (const Case &c : cases) {
        std::string trace = std::string(c.model) + " 7ffd " + std::to_string(c.port7ffd) + ":";
        for (const Step &s : c.chain)
            trace += std::string(" ") + s.option + " " + s.file;
        SCOPED_TRACE(trace);
        PutMachine(c.model, c.port7ffd, c.port1ffd, seed);
        MachineState saved = Capture();
        ASSERT_EQ(SaveZ80("ours.z80"), 0);
        std::string from = "ours.z80";
        for (const Step &s : c.chain) {
            std::string cmd =
                std::string("snapconv ") + s.option + " " + from + " " + s.file + " 2>/dev/null";
            ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
            from = s.file;
        }
        // A 128K .sna keeps the model text, so it is loaded into the same model.
        PutMachine(c.model, 0, 0, seed + 50);
        ASSERT_EQ(Open(from), 0);
        ExpectSameState(saved, Capture(), c.banks, c.with_ay);
        EXPECT_STREQ(Mode, c.loads_as);
        seed += 5;
    }
}

TEST_F(Snapshot, OpenChoosesTheLoaderByExtensionAndSize) {
    ASSERT_EQ(mkdir("dir", 0700), 0);
    Bytes v1(30 + 49152, 0);
    v1[6] = 0x00, v1[7] = 0x80; // PC 0x8000: version 1
    struct Case {
        const char *path;
        Bytes content; // empty: no file
        const char *warning;
        const char *line;
    } cases[] = {
        {"game.sna", Bytes(49179), nullptr, ".sna 48k\n"},
        {"GAME.SNA", Bytes(49179), nullptr, ".sna 48k\n"},
        {"game.sna", Bytes(49180), "Unknown .sna format !", ""},
        {"game.sna", Bytes(131103), nullptr, ".sna 128k\n"},
        {"game.sna", Bytes(147487), nullptr, ".sna 128k\n"},
        {"none.sna", Bytes(), "Unknown .sna format !", ""},
        {"a.z80", v1, nullptr, ".z80 v1\n"},
        {"B.Z80", v1, nullptr, ".z80 v1\n"},
        {".z80", v1, "Unknown file type !", ""},
        {"dir/", Bytes(), "Directory selected !", ""},
        {"game.tap", Bytes(49179), "Unknown file type !", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        PutMachine("128", 0, 0, 9);
        if (!c.content.empty()) WriteFile(c.path, c.content);
        const char *warning = "unset";
        int result = 0;
        Said said = Heard([&] { result = OpenSnapshotFile(c.path, &warning); });
        EXPECT_EQ(said.out, c.line);
        EXPECT_EQ(said.boxes, Boxes());
        if (c.warning) {
            EXPECT_EQ(result, 1);
            EXPECT_STREQ(warning, c.warning);
            EXPECT_EQ(pz80.AF.w, 0x1122 ^ 0x0909); // refused before anything was touched
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(warning, nullptr);
        }
        if (!c.content.empty()) unlink(c.path);
    }
}

// The open dialog's preparation clears the halt state and pages TR-DOS out;
// F3 calls Loadz80 without it. R keeps its value either way.
TEST_F(Snapshot, OnlyTheOpenDialogPreparesTheMachine) {
    WriteFile("keep.z80", Saved("48", 0, 0, 4));
    struct Case {
        bool dialog;
        int halted, trdos;
    } cases[] = {{true, 0, 0}, {false, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog ? "dialog" : "F3");
        PutMachine("Pentagon", 0x10, 0, 5);
        pz80.R = 0x55;
        pz80.halted = 1;
        TRDOS = 1;
        ASSERT_EQ(c.dialog ? Open("keep.z80") : Loadz80("keep.z80"), 0);
        EXPECT_EQ(pz80.R, 0x55);
        EXPECT_EQ(pz80.halted, c.halted);
        EXPECT_EQ(TRDOS, c.trdos);
    }
}

TEST_F(Snapshot, QuickLoadWithoutTheFileLeavesTheMachineAlone) {
    PutMachine("Scorpion", 0x15, 0x10, 6);
    pz80.R = 0x42;
    pz80.halted = 1;
    TRDOS = 1;
    init_timer();
    MachineState before = Capture();
    int result = 0;
    Said said = Heard([&] { result = Loadz80("snap.z80"); });
    EXPECT_EQ(said.out, "");
    EXPECT_EQ(said.boxes, Boxes{"Unable to open snap.z80"});
    EXPECT_EQ(result, -1);
    ExpectSameState(before, Capture(), kBanksScorpion, true);
    EXPECT_EQ(Mode, before.model);
    EXPECT_EQ(pz80.R, 0x42);
    EXPECT_EQ(pz80.halted, 1);
    EXPECT_EQ(TRDOS, 1);
    EXPECT_EQ(ready, 1); // the frame loop runs again
}

TEST_F(Snapshot, EveryLoaderStopsAndRestartsTheFrameLoopAndRedrawsInXlibMode) {
    WriteFile("g.z80", Saved("128", 0x01, 0, 8));
    WriteFile("g.sna", Bytes(49179));
    WriteFile("h.sna", Bytes(131103));
    struct Case {
        int (*loader)(const char *);
        const char *path;
        bool redraw;
    } cases[] = {
        {Loadz80, "g.z80", true},
        {Load48snap, "g.sna", true},
        {Load128_131103_snap, "h.sna", true},
        {Load128_131103_snap, "missing.sna", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(BootModel("128"), 0);
        init_timer();
        unsigned long running = wpid;
        XLib = 1;
        Heard([&] { c.loader(c.path); });
        XLib = 0;
        std::vector<std::string> &log = UiLog();
        auto at = [&](const std::string &line) {
            return std::find(log.begin(), log.end(), line) - log.begin();
        };
        long end = long(log.size());
        EXPECT_LT(at("RemoveWorkProc " + std::to_string(running)), at("AddWorkProc video"));
        EXPECT_LT(at("AddWorkProc video"), end);
        EXPECT_EQ(at("reDrawAllScreen") < end, c.redraw);
        EXPECT_EQ(ready, 1);
    }
}

TEST_F(Snapshot, ModelTextAndTimingAfterEachFormat) {
    Bytes z128 = Saved("128", 0, 0, 10);
    WriteFile("t.z80", z128);
    WriteFile("t.sna", Bytes(131103));
    WriteFile("u.sna", Bytes(49179));
    struct Case {
        const char *over, *path, *model;
        int clock;
    } cases[] = {
        {"Pentagon", "t.sna", "Pentagon", 70}, // a 128K .sna keeps the model and its timing
        {"Pentagon", "t.z80", "128", 35},
        {"Scorpion", "t.z80", "128", 35},
        {"128", "u.sna", "48", 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.over) + " " + c.path);
        ASSERT_EQ(BootModel(c.over), 0);
        Set_z80times_per_line(70);
        Heard([&] { Open(c.path); });
        EXPECT_STREQ(Mode, c.model);
        EXPECT_EQ(z80_spd_new, c.clock);
    }
}

TEST_F(Snapshot, HardwareModesAndTheirTranslation) {
    Bytes z48 = Saved("48", 0, 0, 11);
    Bytes z128 = Saved("128", 0x01, 0, 12);
    Bytes zsc = Saved("Scorpion", 0x01, 0x10, 13);
    struct Case {
        const Bytes *from;
        uint8_t ext, hw;
        const char *said;  // the loader's line, or the refusal's box
        const char *model; // afterwards; the refusals leave the Pentagon
    } cases[] = {
        {&z48, 23, 0, ".z80 v2 48k", "48"},
        {&z48, 23, 1, ".z80 v2 48k", "48"},
        {&z48, 23, 2, "SamRam not supported.", "Pentagon"},
        {&z128, 23, 3, ".z80 v2 128k", "128"},
        {&z128, 23, 4, ".z80 v2 128k", "128"},
        {&zsc, 23, 10, "Loadz80 : Unknown file format : unknown machine type 10", "Pentagon"},
        {&z48, 54, 2, ".z80 v3 48k", "48"},
        {&z48, 54, 3, "SamRam not supported.", "Pentagon"},
        {&z128, 54, 5, ".z80 v3 128k", "128"},
        {&z128, 54, 6, ".z80 v3 128k", "128"},
        {&z128, 54, 7, "Loadz80 : Unknown file format : unknown machine type 7", "Pentagon"},
        {&z128, 54, 9, "Loadz80 : Unknown file format : unknown machine type 9", "Pentagon"},
        {&zsc, 54, 10, "Loadz80 : Unknown file format : unknown machine type 10", "Pentagon"},
        {&z48, 55, 0, ".z80 v3.X 48k", "48"},
        {&z128, 55, 4, ".z80 v3.X 128k", "128"},
        {&z128, 55, 11, "Loadz80 : Unknown file format : unknown machine type 11", "Pentagon"},
        {&zsc, 55, 10, ".z80 v3.X Scorpion", "Scorpion"},
        {&z128, 30, 4, "Loadz80 : Unknown file format : buffer[30] value unknown.", "Pentagon"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ext) + " / " + std::to_string(c.hw));
        Bytes file = c.ext == 30 ? *c.from : Relayout(*c.from, c.ext);
        file[30] = c.ext;
        file[34] = c.hw;
        WriteFile("hw.z80", file);
        PutMachine("Pentagon", 0, 0, 14);
        Bytes before(ram_4000_bfff + 0x4000, ram_4000_bfff + 0xC000);
        int result = 0;
        Said said = Heard([&] { result = Open("hw.z80"); });
        bool loaded = c.said[0] == '.';
        EXPECT_EQ(said.out, loaded ? std::string(c.said) + "\n" : "");
        EXPECT_EQ(said.boxes, loaded ? Boxes() : Boxes{c.said});
        EXPECT_STREQ(Mode, c.model);
        EXPECT_EQ(result, loaded ? 0 : -1);
        const uint8_t *expect = loaded ? &file[Blocks(file)[c.from == &z48 ? 2 : 5] + 3] : before.data();
        EXPECT_EQ(0, memcmp(ram_4000_bfff + 0x4000, expect, 16384)); // bank 5 (page 8) or untouched
    }
}

TEST_F(Snapshot, Version1Files) {
    Bytes v3 = Saved("48", 0, 0, 15);
    MachineState saved = Capture();
    struct Case {
        uint8_t flags;
        uint8_t border;
        bool compressed;
    } cases[] = {
        {255, 0, false}, // taken as 1: border 0, raw
        {0x0A, 5, false},
        {0x2A, 5, true},
        {0x2F, 7, true}, // bit 0 is R's bit 7
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.flags));
        Bytes file = Version1(v3, c.flags);
        EXPECT_EQ(file.size() < 30 + 49152, c.compressed);
        WriteFile("v1.z80", file);
        PutMachine("128", 0x07, 0, 16);
        EXPECT_EQ(Heard([&] { EXPECT_EQ(Open("v1.z80"), 0); }).out, ".z80 v1\n");
        MachineState want = saved;
        want.border = c.border;
        ExpectSameState(want, Capture(), kBanks48, false);
        EXPECT_STREQ(Mode, "48");
    }
}

TEST_F(Snapshot, PagingLockedInTheFileEndsIn48KMode) {
    WriteFile("lock.z80", Saved("128", 0x23, 0, 17));
    ASSERT_EQ(BootModel("128"), 0);
    Heard([] { Open("lock.z80"); });
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ram_at_c000, RAM3);
    EXPECT_STREQ(Mode, "48");
    EXPECT_EQ(t_frame, 69888);
    std::string last_icon;
    for (const std::string &line : UiLog())
        if (line.rfind("SetIconOnButton p_", 0) == 0 && line.find("show_mode") != std::string::npos)
            last_icon = line;
    EXPECT_EQ(last_icon, "SetIconOnButton p_48 show_mode");
}

TEST_F(Snapshot, Sna128KBanksInFileOrder) {
    struct Case {
        uint8_t port;
        size_t size;
        std::vector<int> trailing;
    } cases[] = {
        {0x03, 131103, {0, 1, 4, 6, 7}},
        {0x05, 147487, {0, 1, 3, 4, 6, 7}}, // bank 5 read again from 32795
        {0x02, 147487, {0, 1, 3, 4, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.port));
        Bytes file(27, 0);
        file[23] = 0x00, file[24] = 0x90;                 // SP
        file.insert(file.end(), 16384, 0x55);             // bank 5
        file.insert(file.end(), 16384, 0x22);             // bank 2
        file.insert(file.end(), 16384, 0xC0);             // the paged bank
        file.insert(file.end(), {0x34, 0x12, c.port, 0}); // PC, 0x7FFD, TR-DOS
        for (int b : c.trailing)
            file.insert(file.end(), 16384, uint8_t(0x10 + b));
        ASSERT_EQ(file.size(), c.size);
        WriteFile("b.sna", file);
        PutMachine("128", 0, 0, 18);
        EXPECT_EQ(Heard([] { EXPECT_EQ(Open("b.sna"), 0); }).out, ".sna 128k\n");
        EXPECT_EQ(pz80.PC, 0x1234);
        EXPECT_EQ(pz80.SP, 0x9000);
        EXPECT_EQ(ram_at_c000, RamBank(c.port & 7));
        for (int b = 0; b < 8; b++) {
            uint8_t want = b == (c.port & 7) ? 0xC0 : b == 5 ? 0x55 : b == 2 ? 0x22 : uint8_t(0x10 + b);
            EXPECT_EQ(RamBank(b)[0], want) << "bank " << b;
            EXPECT_EQ(RamBank(b)[16383], want) << "bank " << b;
        }
    }
}

TEST_F(Snapshot, Sna48KTakesPcFromTheStack) {
    Bytes file(49179, 0);
    file[19] = 0x04;                  // IFF1
    file[20] = 0x77;                  // R: ignored
    file[23] = 0xFF, file[24] = 0xFF; // SP 0xFFFF: PC straddles the top of memory
    file[25] = 1;
    file[26] = 3;
    file[27 + 0xBFFF] = 0x21;
    WriteFile("s.sna", file);
    PutMachine("48", 0, 0, 19);
    pz80.R = 0x11;
    EXPECT_EQ(Heard([] { EXPECT_EQ(Open("s.sna"), 0); }).out, ".sna 48k\n");
    // the high byte is read at 0x0000, in the 48 BASIC ROM
    EXPECT_EQ(pz80.PC, 0x21 | ROM1[0] << 8);
    EXPECT_EQ(pz80.SP, 0x0001);
    EXPECT_EQ(ReadByte(0xFFFF), 0x21); // the stack is left as it was
    EXPECT_EQ(pz80.IFF1, 1);
    EXPECT_EQ(pz80.R, 0x11);
    EXPECT_EQ(border, 3);
}

// An interrupt mode the processor does not have would stop it later.
TEST_F(Snapshot, InterruptModeAboveTwoLoadsAsOne) {
    Bytes z = Saved("48", 0, 0, 20);
    struct Case {
        bool sna;
        uint8_t value, im;
    } cases[] = {
        {true, 2, 2}, {true, 3, 1}, {true, 0xFF, 1}, {false, 0x02, 2}, {false, 0x03, 1}, {false, 0x46, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sna ? "sna " : "z80 ") + std::to_string(c.value));
        Bytes file = c.sna ? Bytes(49179, 0) : z;
        file[c.sna ? 25 : 29] = c.value;
        WriteFile(c.sna ? "im.sna" : "im.z80", file);
        PutMachine("48", 0, 0, 21);
        Heard([&] { Open(c.sna ? "im.sna" : "im.z80"); });
        EXPECT_EQ(pz80.IM, c.im);
    }
}

TEST_F(Snapshot, AnAyLatchAboveFifteenSelectsWithinTheSixteenRegisters) {
    Bytes z = Saved("128", 0x10, 0, 22);
    struct Case {
        uint8_t value;
        int latch;
    } cases[] = {{0x0E, 14}, {0x1F, 15}, {0xF3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.value));
        z[38] = c.value;
        WriteFile("latch.z80", z);
        PutMachine("128", 0, 0, 23);
        ASSERT_EQ(Open("latch.z80"), 0);
        EXPECT_EQ(AyRegisterLatch(), c.latch) << "the low four bits, as port 0xFFFD keeps them";
        EXPECT_EQ(InPort(0xFD, 0xFF), z[39 + c.latch]) << "0xFFFD reads the selected register";
    }
}

TEST_F(Snapshot, BlockLoopWalksRawAndCompressedPages) {
    Bytes file = Saved("128", 0x00, 0, 22);
    MachineState saved = Capture();
    // Page 3 stays raw (0xFFFF, the next block 16387 bytes on); every other page compressed.
    std::vector<size_t> at = Blocks(file);
    for (size_t i = at.size(); i-- > 1;)
        CompressBlock(file, at[i]);
    ASSERT_LT(file.size(), 131182u);
    WriteFile("mixed.z80", file);
    PutMachine("128", 0x07, 0, 23);
    Said said = Heard([] { EXPECT_EQ(Open("mixed.z80"), 0); });
    EXPECT_EQ(said.out, ".z80 v3 128k\n");
    EXPECT_EQ(said.boxes, Boxes());
    ExpectSameState(saved, Capture(), kBanks128, true);
}

// A page number the machine has not is reported and skipped: the file loads
// when every page of the machine is there too, else it is refused whole.
TEST_F(Snapshot, PagesTheMachineHasNotAreSkippedWithAMessage) {
    Bytes z48 = Saved("48", 0, 0, 24);
    MachineState s48 = Capture();
    Bytes z128 = Saved("128", 0, 0, 25);
    MachineState s128 = Capture();
    struct Case {
        const char *model;
        const Bytes &file;
        const MachineState &saved;
        const std::vector<int> &banks;
        int block;    // renumbered block, or -1: an extra block added at the end
        uint8_t page; // its number
    } cases[] = {
        {"128", z128, s128, kBanks128, 1, 11},
        {"128", z128, s128, kBanks128, 0, 2},
        {"48", z48, s48, kBanks48, 0, 3},
        {"48", z48, s48, kBanks48, 1, 6},
        {"48", z48, s48, kBanks48, -1, 0},   // a ROM page of another machine
        {"128", z128, s128, kBanks128, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " page " + std::to_string(c.page));
        Bytes file = c.file;
        if (c.block >= 0) {
            file[Blocks(file)[size_t(c.block)] + 2] = c.page;
        } else {
            file.insert(file.end(), {0xFF, 0xFF, c.page});
            file.insert(file.end(), 16384, 0x5A);
        }
        WriteFile("pg.z80", file);
        PutMachine(c.model, 0, 0, 26);
        MachineState before = Capture();
        int result = 0;
        Said said = Heard([&] { result = Open("pg.z80"); });
        Boxes boxes{"Loadz80 : Unknown file format : page number " + std::to_string(c.page) + " unknown"};
        if (c.block >= 0) boxes.push_back("Unknown .z80 format !");
        EXPECT_EQ(said.boxes, boxes);
        EXPECT_EQ(result, c.block >= 0 ? -1 : 0);
        ExpectSameState(c.block >= 0 ? before : c.saved, Capture(), c.banks,
                        c.block >= 0 || &c.banks == &kBanks128);
    }
}

// Runs of `count` copies of `b`, each at most 255 long.
Bytes Runs(uint8_t b, size_t count) {
    Bytes out;
    for (; count > 0; count -= std::min<size_t>(count, 255))
        out.insert(out.end(), {0xED, 0xED, uint8_t(std::min<size_t>(count, 255)), b});
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Decompress, PagesExpandWithinTheirBoundsOrReport) {
    struct Case {
        const char *why;
        Bytes src;
        int length;       // -1: the source's size
        size_t available; // 0: the source's size
        Bytes produced;
        bool reported;
    } cases[] = {
        {"runs fill a page", Runs(0x11, 16384), -1, 0, Bytes(16384, 0x11), false},
        {"a single ED stands for itself", Cat({{0xED, 0x01}, Runs(0x22, 16382)}), -1, 0,
         Cat({{0xED, 0x01}, Bytes(16382, 0x22)}), false},
        {"ED ED at the end is two bytes", Cat({Runs(0x33, 16382), {0xED, 0xED}}), -1, 0,
         Cat({Bytes(16382, 0x33), {0xED, 0xED}}), false},
        {"a run past the page is cut off", Cat({Runs(0x44, 16380), Runs(0x45, 10)}), -1, 0,
         Cat({Bytes(16380, 0x44), Bytes(4, 0x45)}), true},
        {"the length bounds the walk", Runs(0x55, 16384), 8, 0, Bytes(510, 0x55), true},
        {"the file bounds the walk", Runs(0x66, 16384), -1, 9, Cat({Bytes(510, 0x66), {0xED}}), true},
        {"a run cut by the file end is literal", Runs(0x67, 300), -1, 6,
         Cat({Bytes(255, 0x67), {0xED, 0xED}}), true},
        {"raw page", Bytes(16384, 0x77), 0xFFFF, 0, Bytes(16384, 0x77), false},
        {"raw page cut by the file end", Bytes(16384, 0x88), 0xFFFF, 100, Bytes(100, 0x88), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Bytes dst(16384 + 64, 0xA5);
        int produced = -1;
        uint16_t length = uint16_t(c.length < 0 ? int(c.src.size()) : c.length);
        size_t available = c.available ? c.available : c.src.size();
        Said said = Heard([&] { produced = DecompressPage(c.src.data(), length, dst.data(), available); });
        ASSERT_EQ(produced, int(c.produced.size()));
        EXPECT_EQ(said.boxes, c.reported ? Boxes{"DecompressPage failed !"} : Boxes());
        EXPECT_TRUE(std::equal(c.produced.begin(), c.produced.end(), dst.begin()));
        // nothing written past what was produced
        EXPECT_TRUE(std::all_of(dst.begin() + produced, dst.end(), [](uint8_t b) { return b == 0xA5; }));
    }
}

TEST(Decompress, Version1DataEndsAtTheMarker) {
    const Bytes marker = {0x00, 0xED, 0xED, 0x00};
    struct Case {
        const char *why;
        Bytes src;
        int produced;
        bool reported;
    } cases[] = {
        {"48K then the marker", Cat({Runs(0x12, 49152), marker, Runs(0x13, 100)}), 49152, false},
        {"marker early", Cat({Runs(0x12, 1000), marker, Runs(0x13, 48152)}), 1000, true},
        {"no marker, short", Runs(0x14, 2000), 2000, true},
        {"too much before the marker", Cat({Runs(0x15, 49150), Runs(0x16, 9), marker}), 49152, true},
        {"a literal zero before a run is not the marker", Cat({{0x00}, Runs(0xED, 49151), marker}), 49152,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Bytes dst(49152 + 64, 0xA5);
        int produced = -2;
        Said said = Heard([&] { produced = Decompress48k(c.src.data(), dst.data(), c.src.size()); });
        EXPECT_EQ(produced, c.produced);
        EXPECT_EQ(said.boxes, c.reported ? Boxes{"DecompressPage failed !"} : Boxes());
        EXPECT_TRUE(std::all_of(dst.begin() + produced, dst.end(), [](uint8_t b) { return b == 0xA5; }));
    }
}

// Whatever is wrong with a file, the running machine is left exactly as it
// was: nothing of the file is loaded and the open dialog's preparation does
// not run (the halt state, TR-DOS paging and the model stay).
TEST_F(Snapshot, AMalformedFileNeverReplacesTheMachine) {
    Bytes z48 = Saved("48", 0, 0, 27), z128 = Saved("128", 0, 0, 28);
    const std::string text_file = "This is a text file, not a snapshot.\nIt has a few lines.\n";
    Bytes over_long = z48; // page 4 compressed to more than 16384 bytes
    CompressBlock(over_long, Blocks(over_long)[0]);
    over_long.insert(over_long.begin() + long(Blocks(over_long)[0]) + 3, {0xED, 0xED, 0x10, 0x99});
    over_long[Blocks(z48)[0]] = uint8_t(over_long[Blocks(z48)[0]] + 4);
    Bytes raw_short = Version1(z48, 0x00);
    raw_short.resize(raw_short.size() - 1);
    Bytes no_page5 = z48;
    no_page5.erase(no_page5.begin() + long(Blocks(z48)[1]), no_page5.begin() + long(Blocks(z48)[2]));
    Bytes sna_paged5(131103, 0); // bank 5 paged: six banks after the tail, only five there
    sna_paged5[49181] = 0x05;
    ASSERT_EQ(mkfifo("fifo.z80", 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero.z80"), 0);
    struct Case {
        const char *name;
        Bytes content; // written unless the name exists already
        const char *box;
    } cases[] = {
        {"text.z80", Bytes(text_file.begin(), text_file.end()), "DecompressPage failed !"},
        {"header40.z80", Bytes(z48.begin(), z48.begin() + 40), "Unknown .z80 format !"},
        {"header86.z80", Bytes(z48.begin(), z48.begin() + 86), "Unknown .z80 format !"},
        {"short.z80", Bytes(z48.begin(), z48.begin() + 20), "Unknown .z80 format !"},
        {"empty.z80", Bytes(), "Unknown .z80 format !"},
        {"nopage5.z80", no_page5, "Unknown .z80 format !"},
        {"v1short.z80", raw_short, "Unknown .z80 format !"},
        {"cut.z80", Bytes(z128.begin(), z128.begin() + long(Blocks(z128)[2] + 3 + 1000)),
         "DecompressPage failed !"},
        {"long.z80", over_long, "DecompressPage failed !"},
        {"paged5.sna", sna_paged5, "Unknown .sna format !"},
        {"fifo.z80", Bytes(), "Unable to open fifo.z80"},
        {"zero.z80", Bytes(), "Unable to open zero.z80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct stat st;
        if (lstat(c.name, &st) != 0) WriteFile(c.name, c.content);
        PutMachine("Pentagon", 0x13, 0, 29);
        pz80.halted = 1;
        TRDOS = 1;
        init_timer();
        MachineState before = Capture();
        int result = 0;
        Said said = Heard([&] { result = Open(c.name); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said.boxes, Boxes{c.box});
        EXPECT_EQ(said.out, "");
        ExpectSameState(before, Capture(), kBanks128, true);
        EXPECT_STREQ(Mode, "Pentagon");
        EXPECT_EQ(t_frame, 71680);
        EXPECT_EQ(pz80.halted, 1);
        EXPECT_EQ(TRDOS, 1);
        EXPECT_EQ(ready, 1) << "the frame loop runs on";
    }
}

TEST_F(Snapshot, SavedNamesGetTheExtension) {
    ASSERT_EQ(mkdir("sub", 0700), 0);
    struct Case {
        const char *chosen, *written;
    } cases[] = {
        {"game", "game.z80"}, {"GAME.Z80", "GAME.Z80"}, {"ab", "ab.z80"},
        {"x.z8", "x.z8.z80"}, {"sub/s", "sub/s.z80"},
    };
    PutMachine("48", 0, 0, 29);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        const char *warning = "unset";
        EXPECT_EQ(SaveSnapshotFile(c.chosen, &warning), 0);
        EXPECT_EQ(warning, nullptr);
        EXPECT_STREQ(SnapshotSavePath(), c.written);
        EXPECT_EQ(ReadFile(c.written).size(), 49247u);
    }
    const char *warning = nullptr;
    EXPECT_EQ(SaveSnapshotFile("sub/", &warning), 1);
    EXPECT_STREQ(warning, "Directory selected !");
}

TEST_F(Snapshot, AnExistingFileIsReplacedOnlyAfterTheQuestion) {
    WriteFile("old.z80", Bytes(10, 0x99));
    PutMachine("128", 0, 0, 30);
    const char *warning;
    EXPECT_EQ(SaveSnapshotFile("old", &warning), 2);
    EXPECT_EQ(ReadFile("old.z80"), Bytes(10, 0x99));
    UiLog().clear();
    EXPECT_EQ(saveIt(), 0);
    EXPECT_EQ(ReadFile("old.z80").size(), 131182u);
    EXPECT_EQ(UiLog().back(), "FocusDrawingArea");
}

TEST_F(Snapshot, HeaderBytesOfASave) {
    PutMachine("Pentagon", 0x13, 0, 31);
    snprintf(Mode, sizeof Mode, "pentagon"); // compared without regard to case
    SetAyRegister(15, 0x77);
    border = 0xFF; // a .sna may bring this
    pz80.R = 0x80;
    pz80.IFF1 = 1;
    ASSERT_EQ(SaveZ80("h.z80"), 0);
    Bytes f = ReadFile("h.z80");
    ASSERT_EQ(f.size(), 131182u);
    struct Case {
        size_t offset;
        uint8_t value;
        const char *why;
    } cases[] = {
        {6, 0, "PC 0: version 2 or later"},
        {7, 0, "PC 0"},
        {11, 0, "R is not saved"},
        {12, 0x0E, "border only, R7 and compression 0"},
        {27, 1, "IFF1"},
        {28, 1, "IFF2 as IFF1"},
        {30, 54, "version 3"},
        {31, 0, "version 3"},
        {34, 4, "128K"},
        {35, 0x13, "0x7FFD"},
        {53, AyRegister(14), "AY 14"},
        {54, 0, "AY 15 is never saved"},
        {86, 0xFF, "first block raw"},
        {88, 3, "first page"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f[c.offset], c.value) << c.why;
}

TEST_F(Snapshot, AFailedSaveKeepsTheOldFile) {
    ASSERT_EQ(mkdir("adir", 0700), 0);
    WriteFile("old.z80", Bytes(10, 0x99));
    PutMachine("128", 0, 0, 32);
    struct Case {
        const char *path;
        bool size_limit;
        const char *box;
    } cases[] = {
        {"nodir/x.z80", false, "Error creating nodir/x.z80"},
        {"adir", false, "Error creating adir"},
        {"old.z80", true, "Error writing old.z80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> entries = Entries();
        rlimit saved_limit;
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        if (c.size_limit) {
            rlimit small = saved_limit;
            small.rlim_cur = 4096;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        int result = 0;
        Said said = Heard([&] { result = SaveZ80(c.path); });
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(said.boxes, Boxes{c.box});
        EXPECT_EQ(Entries(), entries); // no temporary file left behind
        EXPECT_EQ(ReadFile("old.z80"), Bytes(10, 0x99));
        struct stat st;
        EXPECT_EQ(stat("adir", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
}

TEST_F(Snapshot, SaveKeepsThePermissionsOfTheFileItReplaces) {
    WriteFile("p.z80", Bytes(10));
    ASSERT_EQ(chmod("p.z80", 0600), 0);
    PutMachine("48", 0, 0, 33);
    ASSERT_EQ(SaveZ80("p.z80"), 0);
    ASSERT_EQ(SaveZ80("new.z80"), 0);
    struct stat st;
    ASSERT_EQ(stat("p.z80", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat("new.z80", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

// As an ordinary user: a file whose mode forbids writing is refused, not
// replaced (the directory would let a rename through); a link is written
// through to its target and stays a link.
TEST_F(Snapshot, ASaveRefusesAReadOnlyFileAndWritesThroughALink) {
    ASSERT_EQ(chmod(".", 0777), 0); // nobody may create files here
    WriteFile("ro.z80", Bytes(10, 0x99));
    ASSERT_EQ(chmod("ro.z80", 0444), 0);
    WriteFile("real.z80", Bytes(10, 0x98));
    ASSERT_EQ(symlink("real.z80", "link.z80"), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown("real.z80", kNobody, kNobody), 0);
    }
    PutMachine("48", 0, 0, 34);
    std::vector<std::string> entries = Entries();
    std::vector<std::string> log;
    ASSERT_TRUE(AsUnprivilegedUser([] { SaveZ80("ro.z80"); }, log));
    EXPECT_EQ(log, std::vector<std::string>{"MessageBoxErr Error creating ro.z80"});
    EXPECT_EQ(ReadFile("ro.z80"), Bytes(10, 0x99));
    EXPECT_EQ(Entries(), entries);

    ASSERT_TRUE(AsUnprivilegedUser([] { SaveZ80("link.z80"); }, log));
    EXPECT_EQ(log, std::vector<std::string>());
    struct stat st;
    ASSERT_EQ(lstat("link.z80", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile("real.z80").size(), 49247u);
    EXPECT_EQ(Entries(), entries);
}

} // namespace
