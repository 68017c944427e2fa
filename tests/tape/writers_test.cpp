// The tape writers: TZX and TAP images read and saved back byte for byte,
// the header and version rule, TAP keeping only the ROM blocks, WAV as the
// synthesised signal (our reader, sox, audio2tape and the ROM's own loader
// read it back), the second opinions of tzxlist and tapeconv, the " Save as "
// rules (format buttons, target name, overwrite), and the failures that
// must leave the old file as it was: a read-only directory or target, a
// full file system, a block kind without a layout.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>

#include "core/memory.h"
#include "tape/writers.h"

namespace {

using namespace tapetest;

class Writers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ResetTape();
        headless_ui_record = true;
        HeadlessUiLog().clear();
    }
    void TearDown() override {
        ResetTape();
        headless_overwrite_answer = OverwriteAnswer::Cancel;
    }
    std::string Boxes() {
        std::string s;
        for (const auto &l : HeadlessUiLog())
            if (l.rfind("MessageBox", 0) == 0) s += l + "\n";
        return s;
    }
    // Names in the scratch directory (the temporaries are hidden ones).
    std::vector<std::string> Entries(const std::string &path) {
        std::vector<std::string> v;
        DIR *d = opendir(path.c_str());
        if (!d) return v;
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) v.push_back(e->d_name);
        closedir(d);
        std::sort(v.begin(), v.end());
        return v;
    }
    int Read(const std::string &name, const Bytes &bytes) {
        WriteFile(dir / name, bytes);
        return name.size() > 4 && name.substr(name.size() - 4) == ".tap" ? ReadTAP((dir / name).c_str())
                                                                         : ReadTZX((dir / name).c_str());
    }
    ScratchDir dir;
};

// Every kind the TZX reader keeps, with the file's own 1.20 header.
Tzx EveryKind() {
    Tzx t;
    t.Header(1, 20)
        .Rom(1500, RomBytes(0xFF, {1, 2, 3}))
        .Turbo(2000, 600, 700, 800, 1600, 3000, 6, 500, {0xAA, 0x55})
        .Tone(2168, 100)
        .Pulses({667, 735})
        .PureData(855, 1710, 8, 0, {0x42})
        .Direct(79, 20, 4, {1, 2, 3})
        .Pause(1500)
        .Group("Grp1")
        .Direct(158, 0, 8, {0xF0})
        .GroupEnd()
        .Jump(-2)
        .Loop(3)
        .LoopEnd()
        .Pause(0)
        .Text("Hello")
        .Archive({{0x00, "Game"}, {0xFF, "abc"}})
        .Hardware({0, 1, 1, 1, 5, 3})
        .Custom("CustomIdent12345", {'x', 'y', 'z'})
        .Glue(1, 13);
    return t;
}

TEST_F(Writers, TzxRoundTrips) {
    const Bytes rom = RomBytes(0xFF, {1, 2, 3});
    struct Case {
        const char *why;
        Bytes file, saved; // saved empty: the same bytes as the file
        bool header_added; // read back, the saved file has one version block more
    } cases[] = {
        {"every kind, the file's own version header", EveryKind().b, {}, false},
        {"no header: version 1.13 put in front", Tzx().Rom(1000, rom).Pause(7).b,
         Tzx().Header(1, 13).Rom(1000, rom).Pause(7).b, true},
        {"a version block first is the header", Tzx().Glue(1, 2).Text("x").b, Tzx().Header(1, 2).Text("x").b,
         false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const char *seed : {"every-kind.tzx", "jumps.tzx"}) { // the reader's fuzz seeds
        const Bytes file = ReadFileBytes(MORVELIN_SOURCE_DIR "/fuzz/corpus/tzx/" + std::string(seed));
        const bool headerless = file.empty() || file[0] != 'Z';
        all.push_back({seed, file, headerless ? Tzx().Header(1, 13).b + file : Bytes{}, headerless});
    }
    for (const Case &c : all) {
        ASSERT_FALSE(c.file.empty()) << c.why;
        ResetTape();
        ASSERT_EQ(Read("in.tzx", c.file), 0) << c.why;
        std::vector<Bytes> before;
        for (TapeBlock *b : Blocks())
            before.push_back(Bytes{b->kind} + ParamsOf(b) + DataOf(b));
        ASSERT_EQ(SaveTZX((dir / "out.tzx").c_str()), 0) << c.why;
        EXPECT_EQ(ReadFileBytes(dir / "out.tzx"), c.saved.empty() ? c.file : c.saved) << c.why;
        // And read back, the same blocks.
        ASSERT_EQ(ReadTZX((dir / "out.tzx").c_str()), 0);
        std::vector<Bytes> after;
        for (TapeBlock *b : Blocks())
            after.push_back(Bytes{b->kind} + ParamsOf(b) + DataOf(b));
        if (c.header_added) before.insert(before.begin(), Bytes{0x5A, 1, 13});
        EXPECT_EQ(after, before) << c.why;
    }
    EXPECT_EQ(Boxes(), "");
}

TEST_F(Writers, OneRomBlockAsTapAndTzx) {
    const Bytes block = HeaderBytes(0, "prog", 10, 10, 10);
    ASSERT_EQ(block.size(), 19u);
    RomBlockParams p{1000, 19};
    AddTapeBlock("", 0x10, 19, block.data(), sizeof p, &p, 1);
    ASSERT_EQ(SaveTAP((dir / "a.tap").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "a.tap"), Bytes({0x13, 0x00}) + block) << "21 bytes";
    ASSERT_EQ(SaveTZX((dir / "a.tzx").c_str()), 0);
    Bytes tzx{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 13, 0x10, 0xE8, 0x03, 0x13, 0x00};
    EXPECT_EQ(ReadFileBytes(dir / "a.tzx"), tzx + block);
    // Saved files are ordinary files for everyone to read, and no temporary stays.
    struct stat st;
    ASSERT_EQ(stat((dir / "a.tap").c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.tap", "a.tzx"}));
}

TEST_F(Writers, TapKeepsTheRomBlocksOnly) {
    const Bytes a = RomBytes(0x00, {1, 2}), b = RomBytes(0xFF, {3});
    ASSERT_EQ(Read("in.tzx", Tzx().Text("about").Rom(1000, a).Custom("id", {1}).Rom(200, b).b), 0);
    ASSERT_TRUE(TapeSaveFormatAllowed("tap")) << "informational blocks do not stop TAP";
    ASSERT_EQ(SaveTAP((dir / "out.tap").c_str()), 0);
    const Bytes expected = Bytes({uint8_t(a.size()), 0}) + a + Bytes({uint8_t(b.size()), 0}) + b;
    EXPECT_EQ(ReadFileBytes(dir / "out.tap"), expected);
}

TEST_F(Writers, ATapFromZmakebasSavesByteForByte) {
    if (!HaveTool("zmakebas") || !HaveTool("pasmo")) GTEST_SKIP() << "zmakebas or pasmo missing";
    ASSERT_EQ(MakeBasicAndCodeTap(dir.path(), "10 PRINT \"HI\"\n", "prog", "org 32768\nret\n", "in.tap"), 0);
    ASSERT_EQ(ReadTAP((dir / "in.tap").c_str()), 0);
    ASSERT_EQ(SaveTAP((dir / "out.tap").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir / "out.tap"), ReadFileBytes(dir / "in.tap"));
}

TEST_F(Writers, TzxlistAndTapeconvReadOurTzx) {
    if (!HaveTool("tzxlist") || !HaveTool("tapeconv")) GTEST_SKIP() << "fuse-emulator-utils missing";
    ASSERT_EQ(Read("in.tzx", EveryKind().b), 0);
    ASSERT_EQ(SaveTZX((dir / "out.tzx").c_str()), 0);
    int status = 0;
    const std::string list = Shell("tzxlist " + dir / "out.tzx", &status);
    ASSERT_EQ(status, 0) << list;
    const char *types[] = {"0x10", "0x11", "0x12", "0x13", "0x14", "0x15", "0x20", "0x21", "0x15",
                           "0x22", "0x23", "0x24", "0x25", "0x20", "0x30", "0x32", "0x33", "0x35"};
    size_t at = 0;
    int n = 0;
    for (const char *t : types) {
        at = list.find(std::string("Block type ") + t, at);
        ASSERT_NE(at, std::string::npos) << "block " << n << " of type " << t << "\n" << list;
        n++;
    }
    // The glue block at the end is taken in silently by libspectrum.
    EXPECT_EQ(list.find("Block #18"), std::string::npos) << list;

    // A tape of ROM blocks converts to the TAP we write ourselves.
    ResetTape();
    ASSERT_EQ(
        Read("rom.tzx", Tzx().Rom(1000, HeaderBytes(3, "x", 2, 0, 0)).Rom(1000, RomBytes(0xFF, {9, 8})).b),
        0);
    ASSERT_EQ(SaveTZX((dir / "rom2.tzx").c_str()), 0);
    ASSERT_EQ(SaveTAP((dir / "ours.tap").c_str()), 0);
    Shell("tapeconv " + dir / "rom2.tzx" + " " + dir / "theirs.tap", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "theirs.tap"), ReadFileBytes(dir / "ours.tap"));
}

TEST_F(Writers, APauseAloneAsWav) {
    ASSERT_EQ(Read("p.tzx", Tzx().Pause(1000).b), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(SaveWAV((dir / "p.wav").c_str()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string path = dir / "p.wav";
    EXPECT_EQ(out, "Writing " + path + ". 0% done...\nWriting " + path + ". 100% done.\n");
    const Bytes wav = ReadFileBytes(path);
    // 44,100 samples of level 0 after the leading 0: a data chunk of
    // 44,101 bytes, as its header says, and the pad byte of an odd chunk.
    ASSERT_EQ(wav.size(), 44146u);
    Bytes header;
    AddText(header, "RIFF");
    Add32(header, 36 + 44101 + 1);
    AddText(header, "WAVEfmt ");
    Add32(header, 16);
    for (unsigned v : {1, 1})
        Add16(header, v);
    Add32(header, 44100);
    Add32(header, 44100);
    for (unsigned v : {1, 8})
        Add16(header, v);
    AddText(header, "data");
    Add32(header, 44101);
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 44), header);
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](uint8_t v) { return v == 0; }));

    // Our reader takes it back as one direct recording of 44,101 samples.
    ASSERT_EQ(ReadWAV(path.c_str()), 0);
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(Blocks()[0]->kind, 0x15);
    EXPECT_EQ(Blocks()[0]->length, 44101 / 8 + 1);
}

TEST_F(Writers, AWavStartsAsTheTapeDoesWhateverIsPlaying) {
    ASSERT_EQ(Read("t.tzx", Tzx().Rom(1000, RomBytes(0xFF, {1})).Tone(1000, 3).Rom(0, RomBytes(0xFF, {2})).b),
              0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(SaveWAV((dir / "idle.wav").c_str()), 0);
    SetTapeTraps(0);
    tape_SetActiveAndPause(tape_store.first->next); // the tone: the level after it differs
    tape_playF();
    for (int i = 0; i < 50; i++)
        tapeTick();
    const uint32_t pos = tape_deck.pos, len = tape_deck.len;
    const uint8_t level = tape_deck.level;
    ASSERT_EQ(SaveWAV((dir / "playing.wav").c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFileBytes(dir / "playing.wav"), ReadFileBytes(dir / "idle.wav"));
    EXPECT_EQ(tape_deck.pos, pos);
    EXPECT_EQ(tape_deck.len, len);
    EXPECT_EQ(tape_deck.level, level);
}

TEST_F(Writers, AWavOfARomTapeIsReadByOthersAndLoadsThroughTheRom) {
    if (!HaveTool("zmakebas") || !HaveTool("audio2tape") || !HaveTool("sox"))
        GTEST_SKIP() << "zmakebas, audio2tape or sox missing";
    // A program that pokes 7 into 30001 when it runs.
    ASSERT_EQ(MakeBasicAndCodeTap(dir.path(), "10 POKE 30001,7\n", "prog", "org 32768\nret\n", "in.tap"), 0);
    ASSERT_EQ(ReadTAP((dir / "in.tap").c_str()), 0);
    std::vector<Bytes> blocks;
    for (TapeBlock *b : Blocks())
        blocks.push_back(DataOf(b));
    ASSERT_EQ(blocks.size(), 4u);
    // audio2tape finds a block only when an edge follows the silence after
    // it: a pause and two pulses.
    const uint16_t ms = 2000;
    AddTapeBlock("", 0x20, 0, nullptr, sizeof ms, &ms, 1);
    const PureToneParams tone{2168, 2};
    AddTapeBlock("", 0x12, 0, nullptr, sizeof tone, &tone, 1);
    const std::string wav = dir / "in.wav";
    testing::internal::CaptureStdout();
    ASSERT_EQ(SaveWAV(wav.c_str()), 0);
    testing::internal::GetCapturedStdout();

    int status = 0;
    const std::string info = Shell("sox --i " + wav, &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    const std::string stat = Shell("sox " + wav + " -n stat", &status);
    EXPECT_EQ(status, 0) << stat;
    EXPECT_EQ(stat.find("WARN"), std::string::npos) << stat;

    // audio2tape finds every block, each with its checksum.
    const std::string found = Shell("audio2tape " + wav + " " + dir / "back.tzx", &status);
    EXPECT_EQ(status, 0) << found;
    EXPECT_NE(found.find("found 4 ROM blocks"), std::string::npos) << found;
    size_t passes = 0;
    for (size_t at = 0; (at = found.find("Checksum:PASS", at)) != std::string::npos; at++)
        passes++;
    EXPECT_EQ(passes, 4u) << found;
    for (const Bytes &b : blocks)
        EXPECT_NE(found.find("Block ended, found " + std::to_string(b.size()) + " bytes"), std::string::npos);

    // Our reader, then the ROM's own loader from the signal.
    ASSERT_EQ(BootModel("48"), 0);
    for (int i = 0; i < 150; i++)
        timerfunc();
    ASSERT_EQ(ReadWAV(wav.c_str()), 0);
    SetTapeTraps(0);
    WriteByte(30001, 0);
    for (char ch : std::string("load \"\"\r")) {
        for (int i = 0; i < 50 && (ReadByte(23611) & 0x20); i++)
            timerfunc();
        WriteByte(23560, uint8_t(ch));
        WriteByte(23611, ReadByte(23611) | 0x20);
        for (int i = 0; i < 3; i++)
            timerfunc();
    }
    bool ran = false;
    int f = 0;
    for (; f < 3000 && !ran; f++) {
        timerfunc();
        ran = ReadByte(30001) == 7;
    }
    EXPECT_TRUE(ran) << "the ROM did not load the program from our WAV in " << f << " frames";
}

TEST_F(Writers, FormatButtonsAndTheTargetName) {
    struct Sensitive {
        const char *why;
        Bytes tzx;
        int tzx_ok, tap, wav;
    } tapes_[] = {
        {"empty", {}, 0, 0, 0},
        {"ROM blocks", Tzx().Rom(1000, {1, 2}).b, 1, 1, 1},
        {"a turbo block", Tzx().Rom(1000, {1}).Turbo(1, 1, 1, 1, 1, 1, 8, 0, {1}).b, 1, 0, 1},
        {"a loop", Tzx().Loop(2).Rom(0, {1}).LoopEnd().b, 1, 0, 0},
        {"a jump", Tzx().Jump(1).Rom(0, {1}).b, 1, 0, 0},
        {"a stop pause", Tzx().Rom(0, {1}).Pause(0).b, 1, 0, 0},
        {"a pause of 5 ms", Tzx().Rom(0, {1}).Pause(5).b, 1, 0, 1},
    };
    for (const Sensitive &c : tapes_) {
        ResetTape();
        if (!c.tzx.empty()) {
            ASSERT_EQ(Read("s.tzx", c.tzx), 0);
        }
        EXPECT_EQ(TapeSaveFormatAllowed("tzx"), c.tzx_ok) << c.why;
        EXPECT_EQ(TapeSaveFormatAllowed("tap"), c.tap) << c.why;
        EXPECT_EQ(TapeSaveFormatAllowed("wav"), c.wav) << c.why;
    }
    ResetTape();
    HeadlessUiLog().clear();
    EXPECT_EQ(TapeSaveAsAllowed(), 0);
    EXPECT_EQ(Boxes(), "MessageBoxErr Nothing to save !\n");

    ASSERT_EQ(Read("s.tzx", Tzx().Rom(1000, {1, 2}).b), 0);
    struct Name {
        const char *chosen, *format, *target;
    } names[] = {
        {"GAME.TAP", "tap", "GAME.TAP"}, {"game", "tap", "game.tap"}, {"game.tzx", "tap", "game.tzx.tap"},
        {"mytap", "tap", "mytap.tap"},   {"x.Wav", "wav", "x.Wav"},   {"x.tzx", "tzx", "x.tzx"},
    };
    for (const Name &n : names) {
        const char *warning = nullptr;
        EXPECT_EQ(TapeSaveChosen((dir / n.chosen).c_str(), n.format, &warning), 0) << n.chosen;
        EXPECT_EQ(warning, nullptr);
        EXPECT_EQ(TapeSaveTarget(), dir / n.target);
        EXPECT_FALSE(ReadFileBytes(dir / n.target).empty()) << n.target;
    }
    const char *warning = nullptr;
    EXPECT_EQ(TapeSaveChosen((dir.path() + "/").c_str(), "tzx", &warning), 1);
    EXPECT_STREQ(warning, "Directory selected !");
}

TEST_F(Writers, AnExistingTargetIsReplacedOnlyAfterTheQuestion) {
    ASSERT_EQ(Read("s.tzx", Tzx().Rom(1000, {1, 2}).b), 0);
    WriteFile(dir / "old.tap", {7, 7, 7});
    const char *warning = nullptr;
    ASSERT_EQ(TapeSaveChosen((dir / "old").c_str(), "tap", &warning), 2) << "ask first";
    EXPECT_EQ(ReadFileBytes(dir / "old.tap"), Bytes({7, 7, 7}));
    ASSERT_EQ(tape_SaveIt("tap"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "old.tap"), Bytes({2, 0, 1, 2}));
}

// Runs `save` as nobody in a child (root writes through every mode);
// returns its boxes, or "skip" when that cannot be done.
std::string AsNobody(const std::function<int()> &save) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return "skip";
    const pid_t child = fork();
    if (child == 0) {
        close(pipefd[0]);
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        if (getuid() != 65534 && geteuid() == 0) _exit(3);
        HeadlessUiLog().clear();
        const int r = save();
        std::string boxes = r == -1 ? "" : "no failure reported\n";
        for (const auto &l : HeadlessUiLog())
            if (l.rfind("MessageBox", 0) == 0) boxes += l + "\n";
        if (write(pipefd[1], boxes.data(), boxes.size()) < 0) _exit(4);
        _exit(0);
    }
    close(pipefd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return "skip";
    return out;
}

TEST_F(Writers, ReadOnlyDirectoryAndTarget) {
    ASSERT_EQ(Read("s.tzx", Tzx().Rom(1000, {1, 2}).b), 0);
    chmod(dir.path().c_str(), 0755); // nobody may look but not write
    WriteFile(dir / "locked.tzx", {1, 2, 3});
    chmod((dir / "locked.tzx").c_str(), 0644);
    const std::string in_dir = dir / "new.tap", locked = dir / "locked.tzx";
    struct Case {
        std::function<int()> save;
        std::string box;
    } cases[] = {
        {[&] { return SaveTAP(in_dir.c_str()); },
         "MessageBoxErr SaveTAP : Can't create " + in_dir + ". You must be able to write this directory.\n"},
        {[&] { return SaveTZX(locked.c_str()); },
         "MessageBoxErr SaveTZX : Can't create " + locked + ". You must be able to write this directory.\n"},
        {[&] { return SaveWAV(locked.c_str()); },
         "MessageBoxErr SaveWAV : Can't create " + locked + ". You must be able to write this directory.\n"},
    };
    for (const Case &c : cases) {
        const std::string boxes = AsNobody(c.save);
        if (boxes == "skip") GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(boxes, c.box);
    }
    EXPECT_EQ(ReadFileBytes(locked), Bytes({1, 2, 3}));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"locked.tzx", "s.tzx"}));
}

TEST_F(Writers, AFullFileSystemKeepsTheOldFile) {
    if (getuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string small = dir / "small";
    mkdir(small.c_str(), 0700);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{small};
    ASSERT_EQ(Read("s.tzx", Tzx().Rom(1000, RomBytes(0xFF, Bytes(3000, 0x55))).b), 0);
    const std::string target = small + "/t.wav";
    WriteFile(target, {9, 9});
    testing::internal::CaptureStdout();
    const int r = SaveWAV(target.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(Boxes(), "MessageBoxErr SaveWAV : can't write " + target + "\n");
    EXPECT_EQ(ReadFileBytes(target), Bytes({9, 9}));
    EXPECT_EQ(Entries(small), std::vector<std::string>{"t.wav"}) << "no temporary left";
}

TEST_F(Writers, AKindWithoutALayoutStopsTheTzx) {
    ASSERT_EQ(Read("s.tzx", Tzx().Rom(1000, {1, 2}).b), 0);
    AddTapeBlock("", 0x77, 0, nullptr, 0, nullptr, 1);
    WriteFile(dir / "keep.tzx", {5});
    EXPECT_EQ(SaveTZX((dir / "keep.tzx").c_str()), -1);
    EXPECT_EQ(Boxes(), "MessageBoxErr SaveTZX : Unknown ID=#77. This is BUG. Report it.\n");
    EXPECT_EQ(ReadFileBytes(dir / "keep.tzx"), Bytes{5});
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"keep.tzx", "s.tzx"}));
}

TEST_F(Writers, AnEmptyTapeWritesNothing) {
    for (auto save : {SaveTAP, SaveTZX, SaveWAV})
        EXPECT_EQ(save((dir / "x").c_str()), 0);
    EXPECT_TRUE(Entries(dir.path()).empty());
}

} // namespace
