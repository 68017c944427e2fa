// The TAP, TZX and WAV readers on files made here: TAP by zmakebas and
// pasmo, TZX byte by byte, WAV from samples; truncated and odd files give
// the readers' messages and never more than the file holds.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

namespace {

using namespace tapetest;

// Builds tape images in memory or with outside tools, writes them to a scratch directory and opens
// them, through OpenTapeFile or by calling a reader directly. A reader leaves its results in
// global places: the block list and current block in tape_store, the list lines, the message log
// and standard output. The tests compare these with expected values from tables of cases. Because
// that state outlives a read, it has to be reset before each case, or blocks and messages of the
// case before would be counted again.
class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTape();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // directory to write to.
        ASSERT_FALSE(dir.path().empty());
    }
    void TearDown() override { ResetTape(); }
    ScratchDir dir;

    // Reads bytes written to a file of the given name; returns the reader's result.
    int ReadAs(const std::string &name, const Bytes &bytes, std::string *printed = nullptr) {
        const std::string path = dir / name;
        WriteFile(path, bytes);
        const char *warning = nullptr;
        // The readers print while they read, and some tests check that text. Googletest allows one
        // capture of standard output at a time, so GetCapturedStdout must end this one before the
        // next read.
        testing::internal::CaptureStdout();
        int r = OpenTapeFile(path.c_str(), &warning);
        std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        // The warning belongs to paths refused before a reader is chosen. Even a read that fails
        // with -1 must leave it null and report through a message box instead.
        EXPECT_EQ(warning, nullptr);
        return r;
    }
};

// The message boxes shown.
std::vector<std::string> Boxes() {
    std::vector<std::string> v;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. It takes in MessageBoxErr lines as well and passes over other logged calls such as
    // widget changes.
    for (const auto &l : UiLog())
        if (l.rfind("MessageBox", 0) == 0) v.push_back(l);
    return v;
}

// The records of a TAP file, as the format lays them out.
std::vector<Bytes> TapRecords(const Bytes &file) {
    std::vector<Bytes> records;
    size_t at = 0;
    // Two bytes are needed for a length, so an empty file gives no records and a lone byte at the
    // end stops the walk.
    while (at + 2 <= file.size()) {
        // The length is little-endian and the shift binds tighter than the OR: bytes 19, 0 give
        // 19, and 0, 1 give 256.
        size_t n = file[at] | file[at + 1] << 8;
        records.emplace_back(file.begin() + long(at + 2), file.begin() + long(at + 2 + n));
        at += 2 + n;
    }
    return records;
}

// TapRecords splits the same file independently of the reader, and the two results must agree byte
// for byte. Four records are expected: a header and a data block for the BASIC program, then the
// same for the code.
TEST_F(Readers, TapMadeByZmakebasAndPasmo) {
    if (!HaveTool("zmakebas") || !HaveTool("pasmo")) GTEST_SKIP() << "zmakebas or pasmo missing";
    ASSERT_EQ(MakeBasicAndCodeTap(dir.path(), "10 LOAD \"\" CODE\n20 RANDOMIZE USR 32768\n", "hello",
                                  " org 32768\n ld a,0x5a\n ld (30000),a\n ret\n", "game.tap"),
              0);
    const Bytes file = ReadFileBytes(dir / "game.tap");
    const auto records = TapRecords(file);
    ASSERT_EQ(records.size(), 4u);

    const char *warning = nullptr;
    ASSERT_EQ(OpenTapeFile((dir / "game.tap").c_str(), &warning), 0);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(blocks[i]->kind, 0x10);
        // The stored data is the whole record, with the flag byte in front and the checksum at the
        // end, but without the two length bytes.
        EXPECT_EQ(DataOf(blocks[i]), records[i]);
        RomBlockParams p = TapeParams<RomBlockParams>(blocks[i]);
        // A TAP file has no field for the pause, so the reader has to supply 1000 itself.
        EXPECT_EQ(p.pause, 1000);
        EXPECT_EQ(p.length, records[i].size());
        EXPECT_EQ(blocks[i]->list_position, int(i + 1));
    }
    EXPECT_EQ(HeadlessTapeList()[0].substr(0, 40), "ROM block          19 hello      B    10");
    EXPECT_EQ(HeadlessTapeList()[2].substr(0, 40), "ROM block          19 m.tap      C 32768");
    EXPECT_EQ(tape_store.current, blocks[0]) << "the first block is current";
    EXPECT_EQ(headless_tape_selected, 1);
}

// Covers how a TAP file may end. A lone extra byte is tolerated, while a record that announces
// more than is left fails the read: 9, 0, 1, 2 promises nine bytes and holds two.
TEST_F(Readers, TapRecordsAndTheirEnds) {
    const Bytes one = RomBytes(0xFF, {1, 2, 3});
    // The length's high byte is fixed at 0, which holds while the record is shorter than 256
    // bytes. Here it is 5: flag, three data bytes and checksum.
    Bytes rec{uint8_t(one.size()), 0};
    rec.insert(rec.end(), one.begin(), one.end());
    // The box field is a printf format with one %s for the file's path, or null when no message
    // may appear. The printed field is the exact standard output.
    struct Case {
        const char *why;
        Bytes file;
        int result;
        size_t blocks;
        bool current;
        const char *printed, *box;
    } cases[] = {
        {"a whole number of records", rec, 0, 1, true, "", nullptr},
        {"a zero-length record is skipped", Bytes{0, 0} + rec, 0, 1, true, "Zero-length Block !\n", nullptr},
        {"a stray byte at the end is ignored", rec + Bytes{7}, 0, 1, true, "", nullptr},
        {"a record cut short", rec + Bytes{9, 0, 1, 2}, -1, 1, false, "",
         "MessageBoxErr ReadTAP %s : Corrupted file !"},
        {"an empty file", Bytes{}, 0, 0, false, "", nullptr},
    };
    for (const Case &c : cases) {
        ResetTape();
        std::string printed;
        EXPECT_EQ(ReadAs("t.tap", c.file, &printed), c.result) << c.why;
        EXPECT_EQ(Blocks().size(), c.blocks) << c.why;
        // A failed read keeps the blocks it had already stored but makes none current, so the cut
        // record gives one block and a null current pointer.
        EXPECT_EQ(tape_store.current != nullptr, c.current) << c.why;
        EXPECT_EQ(printed, c.printed) << c.why;
        char text[600] = "";
        if (c.box) {
            snprintf(text, sizeof text, c.box, (dir / "t.tap").c_str());
        }
        // The whole list of boxes is compared, so an extra message fails the case just as a
        // missing one does.
        EXPECT_EQ(Boxes(), c.box ? std::vector<std::string>{text} : std::vector<std::string>{}) << c.why;
    }
}

// Only a regular file is a tape: a missing file, a FIFO (never waited on),
// a directory and devices behind links all give the open failure's message.
TEST_F(Readers, MissingAndSpecialFilesAreReported) {
    // The readers are called directly below, so these extensions choose nothing. Each path is
    // given to all three readers, whatever its name suggests.
    const std::string fifo = dir / "fifo.tzx", zero = dir / "zero.tap", random = dir / "random.tzx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The two devices never reach an end of file, so a reader that took them for tapes would go on
    // reading.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(symlink("/dev/urandom", random.c_str()), 0);
    const std::string paths[] = {dir / "none", fifo, zero, random, dir.path()};
    struct Case {
        int (*reader)(const char *);
        const char *format;
    } cases[] = {{ReadTAP, "MessageBoxErr ReadTAP : %s - can't open file"},
                 {ReadTZX, "MessageBoxErr ReadTZX : %s - can't open file"},
                 {ReadWAV, "MessageBoxErr ReadWAV : %s - can't open file"}};
    alarm(10); // an open that blocks ends the test
    for (const std::string &path : paths)
        for (const Case &c : cases) {
            // The log is compared as a whole below, so the message of the previous reader has to
            // go first.
            UiLog().clear();
            EXPECT_EQ(c.reader(path.c_str()), -1) << path;
            char text[600];
            snprintf(text, sizeof text, c.format, path.c_str());
            EXPECT_EQ(UiLog(), std::vector<std::string>{text});
            EXPECT_EQ(tape_store.first, nullptr) << path;
        }
    // Without this the pending alarm would end the process during some later test.
    alarm(0);
}

// One file holds a block of each kind the reader handles, and the expected table follows the same
// order. It checks how each block is split between parameters and data, which list line it gets
// and what is printed during the read.
TEST_F(Readers, TzxEveryBlockKind) {
    const Bytes rom = RomBytes(0xFF, {1, 2, 3});
    Tzx t;
    t.Header(1, 13)
        .Rom(1500, rom)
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
        .Text("Hello")
        .Archive({{0x00, "Game"}, {0xFF, "abc"}})
        .Hardware({0, 1, 1, 1, 5, 3})
        .Custom("CustomIdent12345", {'x', 'y', 'z'})
        .Glue(1, 20);
    std::string printed;
    ASSERT_EQ(ReadAs("all.tzx", t.b, &printed), 0);

    // The data length at the end of these structures is three bytes, low byte first, so {2, 0, 0}
    // means two bytes of data.
    TurboBlockParams turbo{2000, 600, 700, 800, 1600, 3000, 6, 500, {2, 0, 0}};
    PureDataParams pure{855, 1710, 8, 0, {1, 0, 0}};
    DirectRecParams direct{79, 20, 4, {3, 0, 0}}, direct2{158, 0, 8, {1, 0, 0}};
    // The 5 counts the flag, the three data bytes and the checksum that RomBytes puts together.
    RomBlockParams romp{1500, 5};
    PureToneParams tone{2168, 100};
    // Parameters are compared as raw memory, so the structures' layout must match the stored bytes
    // exactly, including field order and any padding.
    auto bytes = [](const void *p, size_t n) { return Bytes((const uint8_t *)p, (const uint8_t *)p + n); };
    struct Expect {
        uint8_t kind;
        Bytes params, data;
        int line;
    } expect[] = {
        {0x5A, {1, 13}, {}, 1},
        {0x10, bytes(&romp, sizeof romp), rom, 2},
        {0x11, bytes(&turbo, sizeof turbo), {0xAA, 0x55}, 3},
        {0x12, bytes(&tone, sizeof tone), {}, 4},
        {0x13, {}, {0x9B, 0x02, 0xDF, 0x02}, 5},
        {0x14, bytes(&pure, sizeof pure), {0x42}, 6},
        {0x15, bytes(&direct, sizeof direct), {1, 2, 3}, 7},
        {0x20, {0xDC, 0x05}, {}, 8},
        {0x21, {}, {'G', 'r', 'p', '1'}, 9},
        {0x15, bytes(&direct2, sizeof direct2), {0xF0}, 0},
        {0x22, {}, {}, 0},
        {0x23, {0xFE, 0xFF}, {}, 10},
        {0x24, {3, 0}, {}, 11},
        {0x25, {}, {}, 12},
        {0x30, {}, {'H', 'e', 'l', 'l', 'o'}, 13},
        {0x32, {}, {2, 0, 4, 'G', 'a', 'm', 'e', 0xFF, 3, 'a', 'b', 'c'}, 14},
        {0x33, {}, {0, 1, 1, 1, 5, 3}, 15},
        {0x35,
         {'C', 'u', 's', 't', 'o', 'm', 'I', 'd', 'e', 'n', 't', '1', '2', '3', '4', '5'},
         {'x', 'y', 'z'},
         16},
        {0x5A, {1, 20}, {}, 17},
    };
    auto blocks = Blocks();
    // This has to be fatal, because the loop below indexes the expected table by the number of
    // blocks read.
    ASSERT_EQ(blocks.size(), std::size(expect));
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_EQ(blocks[i]->kind, expect[i].kind) << i;
        EXPECT_EQ(ParamsOf(blocks[i]), expect[i].params) << i;
        EXPECT_EQ(DataOf(blocks[i]), expect[i].data) << i;
        EXPECT_EQ(blocks[i]->list_position, expect[i].line) << i;
    }
    // Nineteen blocks less the two without a line leave 17.
    EXPECT_EQ(HeadlessTapeList().size(), 17u);
    EXPECT_EQ(tape_store.current, blocks[0]);
    // The text comes out in file order, from the version, text, archive and hardware blocks. The
    // glue block prints a second version line from its own bytes, 1 and 20.
    EXPECT_EQ(
        printed,
        ".TZX version 1.13\n"
        "Hello\n"
        "Full Title : Game\nComment(s) : abc\n\n"
        "ZX Spectrum 48k, Plus :\n01 - The tape USES the hardware or special features of the machine,"
        "\nsuch as extra memory or a sound chip.\n-----\nTR-DOS (BetaDisk) :\n03 - The tape DOESN'T RUN "
        "on this machine or with this hardware.\n\n"
        ".TZX version 1.20\n");
}

// Separates what ends a read from what is only left out. An unsupported sample rate drops its
// block with a message and the read still succeeds. An unknown ID gives -1, since the reader can't
// tell where the next block starts, and the blocks before it stay stored.
TEST_F(Readers, TzxHeadersGroupsAndRefusals) {
    const Bytes data = RomBytes(0xFF, {1});
    struct Case {
        const char *why;
        Bytes file;
        int result;
        std::vector<uint8_t> kinds;
        std::vector<int> lines;
        std::string box;
        const char *printed;
    } cases[] = {
        {"a header alone", Tzx().Header(1, 13).b, 0, {0x5A}, {1}, "", ".TZX version 1.13\n"},
        {"no header: blocks from the first byte",
         Tzx().Rom(1000, data).Pause(200).b,
         0,
         {0x10, 0x20},
         {1, 2},
         "",
         ""},
        {"a group has one line",
         Tzx().Group("G").Rom(0, data).Rom(0, data).GroupEnd().Rom(0, data).b,
         0,
         {0x21, 0x10, 0x10, 0x22, 0x10},
         {1, 0, 0, 0, 2},
         "",
         ""},
        {"100 T-states a sample is dropped",
         Tzx().Direct(100, 0, 8, {1, 2}).Rom(0, data).b,
         0,
         {0x10},
         {1},
         "MessageBoxErr Number of T states per sample = 100 unsupported. Supported values are 158 and 79.",
         ""},
        {"an unknown ID stops the reading",
         Tzx().Rom(0, data).b + Bytes{0x16, 1, 2, 3},
         -1,
         {0x10},
         {1},
         "MessageBoxErr ReadTZX : unknown block ID=#16",
         ""},
        {"the IDs of later revisions are unknown",
         Tzx().Pause(1).b + Bytes{0x2B, 1, 0, 0, 0, 0},
         -1,
         {0x20},
         {1},
         "MessageBoxErr ReadTZX : unknown block ID=#2B",
         ""},
    };
    for (const Case &c : cases) {
        ResetTape();
        std::string printed;
        EXPECT_EQ(ReadAs("t.tzx", c.file, &printed), c.result) << c.why;
        std::vector<uint8_t> kinds;
        std::vector<int> lines;
        for (TapeBlock *p : Blocks()) {
            kinds.push_back(p->kind);
            lines.push_back(p->list_position);
        }
        EXPECT_EQ(kinds, c.kinds) << c.why;
        EXPECT_EQ(lines, c.lines) << c.why;
        EXPECT_EQ(Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box})
            << c.why;
        EXPECT_EQ(printed, c.printed) << c.why;
        // The comparison works because every case stores at least one block. With an empty store
        // both pointers would be null and would compare equal even after a failure.
        EXPECT_EQ(tape_store.current == tape_store.first, c.result == 0)
            << c.why << ": only a whole reading makes the tape current";
    }
}

// A cut TZX file still reads with result 0, unlike a cut TAP record. Missing fields and data count
// as zeros: three pulses need six bytes, so 1, 2 becomes 1, 2, 0, 0, 0, 0. The custom block
// differs: its announced length of FFFFFFFF is cut down to the two bytes present, without filling.
TEST_F(Readers, TzxCutShortGivesZerosNeverMore) {
    struct Case {
        const char *why;
        Bytes file;
        uint8_t kind;
        Bytes data;
    } cases[] = {
        {"ROM data missing", Bytes{0x10, 0xE8, 0x03, 5, 0, 0xFF, 1}, 0x10, {0xFF, 1, 0, 0, 0}},
        {"turbo fields missing", Bytes{0x11, 1, 2}, 0x11, {}},
        {"pulses missing", Bytes{0x13, 3, 1, 2}, 0x13, {1, 2, 0, 0, 0, 0}},
        {"a custom block keeps what is there",
         Bytes{0x35} + Bytes(16, 'a') + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 7, 8},
         0x35,
         {7, 8}},
        {"archive body missing", Bytes{0x32, 4, 0, 9}, 0x32, {9, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ResetTape();
        EXPECT_EQ(ReadAs("cut.tzx", c.file), 0) << c.why;
        // Fatal, because the checks below dereference the first block.
        ASSERT_EQ(Blocks().size(), 1u) << c.why;
        EXPECT_EQ(tape_store.first->kind, c.kind) << c.why;
        EXPECT_EQ(DataOf(tape_store.first), c.data) << c.why;
    }
}

// A RIFF WAVE file of the given layout around the data bytes.
Bytes Wav(int format, int channels, unsigned rate, int bits, const Bytes &data, unsigned data_size = ~0u) {
    Bytes b;
    AddText(b, "RIFF");
    // The RIFF size leaves out its own eight bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header make 36. It follows the real data even when data_size says
    // otherwise.
    Add32(b, unsigned(36 + data.size()));
    AddText(b, "WAVEfmt ");
    Add32(b, 16);
    Add16(b, unsigned(format));
    Add16(b, unsigned(channels));
    Add32(b, rate);
    // Bytes a second, which is the rate times the size of a frame: 22050 Hz in 16-bit stereo gives
    // 22050 x 4 = 88200.
    Add32(b, rate * unsigned(channels * bits / 8));
    Add16(b, unsigned(channels * bits / 8));
    Add16(b, unsigned(bits));
    AddText(b, "data");
    // The all-ones default stands for the true size. Any other value goes into the data chunk's
    // header alone, which is how a test announces more data than the file holds.
    Add32(b, data_size == ~0u ? unsigned(data.size()) : data_size);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A WAV file must become a single block of kind 0x15 holding one bit a sample, whatever the width,
// channels or rate of the input.
TEST_F(Readers, WavBecomesOneDirectRecording) {
    // 16-bit stereo: the level is the sign of the mean, each side halved first.
    Bytes stereo16;
    std::vector<int> levels16;
    for (int j = 0; j < 1000; j++) {
        // The left side runs from -15000 to 15000 and the right takes -9001, -1 and 8999. Odd
        // negative values show the rounding: at j = 10 the sides are 0 and -1, and -1 / 2 is 0 in
        // C++, so the level is 1, where an arithmetic shift would give -1 and a level of 0.
        int l = (j % 7) * 5000 - 15000, r = (j % 3) * 9000 - 9001;
        // The mask keeps the low 16 bits in two's complement, so -1 is written as FF FF.
        Add16(stereo16, unsigned(l) & 0xFFFF);
        Add16(stereo16, unsigned(r) & 0xFFFF);
        levels16.push_back(l / 2 + r / 2 >= 0);
    }
    // 8-bit mono at 11025: every frame is two samples.
    Bytes mono8{0, 127, 128, 255, 200, 3, 130, 129, 90, 128};
    std::vector<int> levels8;
    for (uint8_t v : mono8)
        for (int k = 0; k < 2; k++)
            levels8.push_back(v >= 128);
    // 8-bit stereo: halves of unsigned samples.
    Bytes stereo8{255, 1, 100, 100, 129, 129, 0, 255};
    // Halving before adding matters for the first pair: 255 / 2 + 1 / 2 = 127 + 0, below 128 and
    // so 0, although the mean of 255 and 1 is exactly 128. The third pair gives 64 + 64 = 128 and
    // so 1.
    std::vector<int> levels_s8{0, 0, 1, 0};
    // The length is in bytes and used is the number of samples in the last byte. Ten mono frames
    // doubled make 20 samples: two full bytes and a third with 4 used.
    struct Case {
        const char *why;
        Bytes file;
        int length, tstates, used;
        std::vector<int> levels;
    } cases[] = {
        {"16-bit stereo at 22050", Wav(1, 2, 22050, 16, stereo16), 126, 158, 8, levels16},
        {"8-bit mono at 11025", Wav(1, 1, 11025, 8, mono8), 3, 158, 4, levels8},
        {"8-bit stereo at 44100", Wav(1, 2, 44100, 8, stereo8), 1, 79, 4, levels_s8},
        {"a data size beyond the file", Wav(1, 2, 44100, 8, stereo8, 1000000), 1, 79, 4, levels_s8},
    };
    for (const Case &c : cases) {
        ResetTape();
        std::string printed;
        ASSERT_EQ(ReadAs("s.wav", c.file, &printed), 0) << c.why;
        ASSERT_EQ(Blocks().size(), 1u);
        const TapeBlock *blk = tape_store.first;
        EXPECT_EQ(blk->kind, 0x15);
        EXPECT_EQ(blk->length, c.length) << c.why;
        DirectRecParams p = TapeParams<DirectRecParams>(blk);
        EXPECT_EQ(p.tstates_per_sample, c.tstates) << c.why;
        EXPECT_EQ(p.pause, 0);
        EXPECT_EQ(p.used, c.used) << c.why;
        // The length is held twice, in the block and as three bytes in its parameters, and the two
        // must agree.
        EXPECT_EQ(Get24(p.data_length), unsigned(c.length));
        for (size_t i = 0; i < c.levels.size(); i++)
            ASSERT_EQ(b2bget(blk->data, uint32_t(i)), c.levels[i]) << i;
        const std::string path = dir / "s.wav";
        EXPECT_EQ(printed, "Reading " + path + ". 0% done...\nReading " + path + ". 100% done.\n");
        EXPECT_EQ(blk->list_position, 1);
        EXPECT_EQ(tape_store.current, blk);
    }
}

// Each refusal must show exactly one box and store nothing. The file that breaks all four rules
// fixes the order, with the format checked first. A file of only the four letters RIFF has no
// format field to read and gets the same message.
TEST_F(Readers, WavRefusals) {
    const Bytes some{1, 2, 3, 4};
    struct Case {
        Bytes file;
        const char *box;
    } cases[] = {
        {Wav(3, 1, 44100, 8, some), "MessageBoxErr ReadWAV : Only PCM files supported !"},
        {Wav(1, 1, 44100, 24, some),
         "MessageBoxErr ReadWAV : bits = 24 unsupported. Only 8 and 16 bit files supported !"},
        {Wav(1, 3, 44100, 8, some), "MessageBoxErr ReadWAV : Only MONO and STEREO files supported !"},
        {Wav(1, 1, 48000, 8, some),
         "MessageBoxErr SamplesPerSec=48000 unsupported. Supported SamplesPerSec are : 11025, 22050, 44100"},
        {Wav(3, 3, 48000, 24, some), "MessageBoxErr ReadWAV : Only PCM files supported !"},
        {Bytes{'R', 'I', 'F', 'F'}, "MessageBoxErr ReadWAV : Only PCM files supported !"},
    };
    for (const Case &c : cases) {
        ResetTape();
        EXPECT_EQ(ReadAs("r.wav", c.file), -1);
        EXPECT_EQ(UiLog(), std::vector<std::string>{c.box});
        EXPECT_EQ(tape_store.first, nullptr);
    }
}

// An archive body is an entry count, then for each entry a type, a length and its text. The full
// version joins the entries with newlines and puts none at the end. The short version gives the
// first entry and adds an ellipsis when the count is above one.
TEST_F(Readers, ArchiveInfoTexts) {
    const Bytes two{2, 0x00, 4, 'G', 'a', 'm', 'e', 0xFF, 3, 'a', 'b', 'c'};
    // Type 0x42 has no label and is shown in hexadecimal. Its empty text still leaves the
    // separator in place.
    const Bytes odd{3, 0x07, 1, 'x', 0x42, 0, 0x08, 2, 'u', 'k'};
    const Bytes one{1, 0x03, 4, '1', '9', '8', '4'};
    const Bytes hostile{200, 0x00, 250, 'a', 'b'}; // entries and a text past the body
    struct Case {
        Bytes body;
        const char *all, *first;
    } cases[] = {
        {two, "Full Title : Game\nComment(s) : abc", "Full Title : Game ..."},
        {odd, "Protection Scheme / Loader : x\n<UNKNOWN (42)> : \nOrigin : uk",
         "Protection Scheme / Loader : x ..."},
        {one, "Year of Publication : 1984", "Year of Publication : 1984"},
        {Bytes{0}, "", ""},
        {Bytes{}, "", ""},
        {hostile, "Full Title : ab", "Full Title : ab ..."},
    };
    for (const Case &c : cases) {
        // For the empty body data() may be null while the size is 0, and the result must still be
        // an empty string rather than null.
        char *all = tape_GAInfo(c.body.data(), int32_t(c.body.size()));
        char *first = tape_GAInfo1st(c.body.data(), int32_t(c.body.size()));
        EXPECT_STREQ(all, c.all);
        EXPECT_STREQ(first, c.first);
        // The caller owns both strings and releases them with free, so they have to come from
        // malloc or a relative of it.
        free(all);
        free(first);
    }
    // Every label of the format.
    const char *labels[] = {
        "Full Title : ", "Software House / Publisher : ", "Author(s) : ", "Year of Publication : ",
        "Language : ",   "Game/Utility Type : ",          "Price : ",     "Protection Scheme / Loader : ",
        "Origin : "};
    // Types 0 to 8 match the array's order. The comment type, 0xFF, lies outside this range and is
    // covered by the first case above.
    for (int type = 0; type <= 8; type++) {
        Bytes body{1, uint8_t(type), 1, 'z'};
        char *t = tape_GAInfo(body.data(), 4);
        EXPECT_EQ(std::string(t), std::string(labels[type]) + "z");
        free(t);
    }
}

// Fixes the texts for known and unknown entries. An unknown machine shows its type and ID in
// decimal, so 0x1E appears as 30, and an unknown third byte shows its number.
TEST_F(Readers, HardwareNamesAreThoseOfRevision113) {
    // Each entry is three bytes: hardware type, hardware ID and how the tape relates to that
    // hardware. Several entries are joined by a line of dashes.
    struct Case {
        Bytes entries;
        const char *text;
    } cases[] = {
        {{0x00, 0x1D, 0},
         "Commodore 128 :\n00 - The tape RUNS on this machine or with this hardware,but may or\nmay "
         "not use the hardware or special features of the machine."},
        {{0x01, 0x11, 2},
         "Larken :\n02 - The tape RUNS but it DOESN'T use the hardware or special\nfeatures of the "
         "machine."},
        {{0x0F, 0x00, 9}, "Orme Electronics :\nUNKNOWN VALUE = 9"},
        {{0x00, 0x1E, 1},
         "UNKNOWN HARDWARE : Hardware Type =0 Hardware ID =30 :\n01 - The tape USES the hardware or "
         "special features of the machine,\nsuch as extra memory or a sound chip."},
        {{0x10, 0x00, 3},
         "UNKNOWN HARDWARE : Hardware Type =16 Hardware ID =0 :\n03 - The tape DOESN'T RUN on this "
         "machine or with this hardware."},
        {{0x03, 0x00, 3, 0x04, 0x00, 9},
         "Classic AY hardware (compatible with 128k ZXs) :\n03 - The tape DOESN'T RUN "
         "on this machine or with this hardware.\n-----\nKempston :\nUNKNOWN VALUE = 9"},
        {{}, ""},
    };
    // The function takes the number of entries, not of bytes, hence the division by three. No
    // entries give an empty string.
    for (const Case &c : cases)
        EXPECT_STREQ(tape_hinfo(int(c.entries.size() / 3), c.entries.data()), c.text);
    EXPECT_STREQ(TzxHardwareName(0x0B, 0x01), "DK'Tronics Light Pen");
    EXPECT_STREQ(TzxHardwareName(0x00, 0x14), "ZS Scorpion");
    EXPECT_EQ(TzxHardwareName(0x02, 0x06), nullptr) << "added after 1.13";
}

TEST_F(Readers, TheExtensionPicksTheReader) {
    // A complete record of three bytes: flag FF, data 01 and checksum FE, since FF xor 01 is FE.
    const Bytes tap{3, 0, 0xFF, 1, 0xFE};
    const Bytes tzx = Tzx().Header().b;
    const Bytes wav = Wav(1, 1, 44100, 8, {200});
    // A null warning means the name must be accepted, and kind is then the first block expected.
    // Refused names leave kind at 0, which is not checked. Case is ignored, the extension must
    // match in full, and a name needs something before its dot.
    struct Case {
        std::string name;
        Bytes file;
        const char *warning;
        uint8_t kind;
    } cases[] = {
        {"a.tap", tap, nullptr, 0x10},
        {"A.TAP", tap, nullptr, 0x10},
        {"b.TzX", tzx, nullptr, 0x5A},
        {"c.wav", wav, nullptr, 0x15},
        {"d.WAV", wav, nullptr, 0x15},
        {"e.z80", tap, "Unknown file type !", 0},
        {"tap", tap, "Unknown file type !", 0},
        {".tap", tap, "Unknown file type !", 0},
        {"x.tapx", tap, "Unknown file type !", 0},
    };
    for (const Case &c : cases) {
        ResetTape();
        const std::string path = dir / c.name;
        WriteFile(path, c.file);
        const char *warning = nullptr;
        testing::internal::CaptureStdout();
        // A bare name is tried as given, without the directory.
        const std::string given = c.name.size() <= 4 ? c.name : path;
        int r = OpenTapeFile(given.c_str(), &warning);
        testing::internal::GetCapturedStdout();
        // A name that is refused gives 1 and a warning, which sets it apart from the -1 of a
        // reader that fails on the contents.
        if (c.warning) {
            EXPECT_EQ(r, 1) << c.name;
            EXPECT_STREQ(warning, c.warning) << c.name;
            EXPECT_EQ(tape_store.first, nullptr);
        } else {
            EXPECT_EQ(r, 0) << c.name;
            ASSERT_NE(tape_store.first, nullptr) << c.name;
            EXPECT_EQ(tape_store.first->kind, c.kind) << c.name;
        }
    }
    const char *warning = nullptr;
    // A path ending in a slash has no file name at all, and gets a warning of its own with the
    // same result of 1.
    EXPECT_EQ(OpenTapeFile((dir.path() + "/").c_str(), &warning), 1);
    EXPECT_STREQ(warning, "Directory selected !");
}

} // namespace
