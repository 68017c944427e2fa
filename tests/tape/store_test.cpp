// The block store: list lines and their texts, the ROM block summary and
// checksum verdicts, lookups, predicates, ejecting, deleting and the texts
// View shows.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

#include "tape/capture.h"

namespace {

using namespace tapetest;

// Tests build a tape in the global store with the Add helpers below, call one store function, and
// compare the list lines, the button states and the log of window calls with literal text. The
// store, the deck, the ROM summary, the headless list and that log are globals shared by the
// tests, so the fixture resets the tape both before and after each one. Setup steps can write to
// the log too, which is why many tests clear it just before the call they judge. Tests with a
// table of cases that refill the store reset it again for each case.
class Store : public ::testing::Test {
  protected:
    void SetUp() override { ResetTape(); }
    void TearDown() override { ResetTape(); }
};

// `data` is the whole block, flag and checksum included, and its size goes in twice: as the data
// length and, cut to 16 bits, in the parameters. With an empty name the list line shows the
// details text instead. `listed` 0 adds a block that takes no line, as the members of a group do.
void AddRom(const Bytes &data, uint16_t pause = 1000, int listed = 1, const char *name = "") {
    RomBlockParams p{pause, uint16_t(data.size())};
    AddTapeBlock(name, 0x10, int32_t(data.size()), data.data(), sizeof p, &p, listed);
}

// Neither data nor parameters, which is enough for a kind such as the group end 0x22.
void AddBare(uint8_t kind, int listed = 1) { AddTapeBlock("", kind, 0, nullptr, 0, nullptr, listed); }

// The two bytes of `v` are the block's only parameters, in the byte order of the host. For a pause
// that is its length.
void Add16Param(uint8_t kind, uint16_t v, int listed = 1) {
    AddTapeBlock("", kind, 0, nullptr, 2, &v, listed);
}

// Gets the details text straight from the bytes, so the summary is tested without the store or the
// list line's padding.
std::string RomDetails(const Bytes &data, uint16_t pause = 1000) {
    RomBlockParams p{pause, uint16_t(data.size())};
    return Details(0x10, sizeof p, &p, int32_t(data.size()), data.data());
}

TEST_F(Store, RomBlockSummaries) {
    // After the type and name come the length, then two parameters. The summary prints the first
    // parameter before the length: 26, 10, 26 reads "10    26", and the code header below reads
    // "32768  6912".
    Bytes bad = HeaderBytes(0, "hello", 26, 10, 26);
    // One flipped bit in the checksum byte leaves the header itself intact, so name and numbers
    // must still be shown, with the verdict added.
    bad.back() ^= 1;
    Bytes named = HeaderBytes(3, "ab\ncd", 6912, 32768, 0);
    Bytes long_header = HeaderBytes(3, "ab\ncd", 6912, 32768, 0);
    // The four bytes go in before the checksum, making 19 + 4 = 23. The new checksum differs by 1
    // ^ 2 ^ 3 ^ 4 = 4. A good checksum matters here: the expected text has no "Bad CRC !", so only
    // the length can make it no header. The 21 shown is 23 less flag and checksum.
    long_header.insert(long_header.end() - 1, {1, 2, 3, 4});
    long_header.back() ^= 1 ^ 2 ^ 3 ^ 4; // still a good checksum
    struct Case {
        const char *why;
        Bytes data;
        uint16_t pause;
        const char *text;
    } cases[] = {
        {"a program header", HeaderBytes(0, "hello", 26, 10, 26), 1000, "hello      B    10    26  Pa=1000"},
        {"number and character arrays are D", HeaderBytes(1, "nums", 5, 0, 0), 0,
         "nums       D     0     5  Pa=0"},
        {"", HeaderBytes(2, "chars", 7, 0, 0), 0, "chars      D     0     7  Pa=0"},
        {"a non-printable name byte is '?'", named, 1000, "ab?cd      C 32768  6912  Pa=1000"},
        {"23 bytes are no header", long_header, 1000, "Non-standart block    21  Pa=1000"},
        {"type 4 is no header", HeaderBytes(4, "x", 1, 2, 3), 1000, "Non-standart block    17  Pa=1000"},
        {"a data block", RomBytes(0xFF, Bytes(100, 7)), 500, "..................   100  Pa=500"},
        {"another flag", RomBytes(0x42, Bytes(3, 1)), 1000, "Non-standart block     3  Pa=1000"},
        {"a wrong checksum", bad, 1000, "hello      B    10    26 Bad CRC ! Pa=1000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RomDetails(c.data, c.pause), c.text) << c.why;
}

TEST_F(Store, DetailTextsByKind) {
    // The last three bytes are the data length, lowest byte first. They agree with the three data
    // bytes given in the table and do not appear in the text.
    TurboBlockParams turbo{2168, 667, 735, 855, 1710, 3223, 8, 1000, {3, 0, 0}};
    PureToneParams tone{2168, 100};
    PureDataParams pure{855, 1710, 6, 500, {1, 0, 0}};
    DirectRecParams direct{79, 0, 4, {3, 0, 0}};
    // Above 32767, so a signed 16-bit reading would print -5536.
    uint16_t pause = 60000;
    // The opposite of the pause: a jump is signed, and an unsigned reading would print 65534.
    int16_t jump = -2;
    uint16_t reps = 3;
    uint8_t version[2] = {1, 20};
    // Exactly 16 characters with no terminating zero, so the text has to be bounded by the field's
    // width.
    const char ident[16] = {'C', 'u', 's', 't', 'o', 'm', 'I', 'd', 'e', 'n', 't', '1', '2', '3', '4', '5'};
    // Two entries, each an id, a length and its characters. The list line shows just the first,
    // "Game", followed by "...".
    Bytes archive{2, 0x00, 4, 'G', 'a', 'm', 'e', 0xFF, 3, 'a', 'b', 'c'};
    // Three 16-bit pulse lengths, low byte first. The count in the text comes from the data size,
    // 6 / 2 = 3, as this kind has no parameters here.
    Bytes pulses{1, 0, 2, 0, 3, 0};
    struct Case {
        uint8_t kind;
        uint32_t params_length;
        const void *params;
        Bytes data;
        const char *text;
    } cases[] = {
        {0x11, sizeof turbo, &turbo, Bytes(3), "P=2168 SF=667 SS=735 Z=855 O=1710 PT=3223 U=8 Pa=1000"},
        {0x12, sizeof tone, &tone, {}, "Length of pulse=2168 Number of pulses=100"},
        {0x13, 0, nullptr, pulses, "Number of pulses=3"},
        {0x14, sizeof pure, &pure, Bytes(1), "ZERO=855 ONE=1710 Used=6 Pause=500"},
        {0x15, sizeof direct, &direct, Bytes(3), "T_states_per_sample=79 Pause=0 Used=4"},
        {0x20, 2, &pause, {}, "Value = 60000"},
        {0x21, 0, nullptr, {'S', 'i', 'd', 'e', ' ', 'A'}, "Side A"},
        {0x22, 0, nullptr, {}, "<MUST BE HIDDEN>"},
        {0x23, 2, &jump, {}, "Value = -2"},
        {0x24, 2, &reps, {}, "Number of repetitions = 3"},
        {0x25, 0, nullptr, {}, ""},
        {0x30, 0, nullptr, {'H', 'i', '!'}, "Hi!"},
        {0x32, 0, nullptr, archive, "Full Title : Game ..."},
        {0x33, 0, nullptr, {0, 1, 1}, "Hardware Type"},
        {0x35, 16, ident, {'x'}, "CustomIdent12345 -   <IGNORED>"},
        {0x5A, 2, version, {}, ".TZX version 1.20"},
        {0x40, 0, nullptr, {}, "UNKNOWN=0x40"},
    };
    // The std::string makes EXPECT_EQ compare characters; two plain char pointers would be
    // compared by address.
    for (const Case &c : cases)
        EXPECT_EQ(
            std::string(Details(c.kind, c.params_length, c.params, int32_t(c.data.size()), c.data.data())),
            c.text)
            << std::hex << int(c.kind);
}

TEST_F(Store, LabelsAreTheKindsNames) {
    struct Case {
        uint8_t kind;
        const char *label;
    } cases[] = {
        {0x10, "ROM block"},    {0x11, "Turbo block"},  {0x12, "Pure tone"},   {0x13, "Pulses"},
        {0x14, "Pure data"},    {0x15, "Direct rec"},   {0x20, "Pause"},       {0x21, "Group"},
        {0x22, "Group End"},    {0x23, "Jump"},         {0x24, "Loop Start"},  {0x25, "Loop End"},
        {0x26, "Call Seq"},     {0x27, "Ret from Seq"}, {0x30, "Description"}, {0x31, "Message"},
        {0x32, "Archive Info"}, {0x33, "Hardware"},     {0x35, "Custom Info"}, {0x5A, "Version"},
        {0x16, "UNKNOWN=0x16"}, {0xFF, "UNKNOWN=0xFF"},
    };
    // A kind without a name gets its number in hex as the label, so the list can still show such a
    // block.
    for (const Case &c : cases)
        EXPECT_STREQ(Description(c.kind), c.label);
}

TEST_F(Store, ListLinesAreLabelLengthAndText) {
    AddRom(HeaderBytes(0, "hello", 26, 10, 26));
    AddTapeBlock(std::string(60, 'x').c_str(), 0x30, 5, "Hello", 0, nullptr, 1);
    // The checksum is good, 0xFF ^ 0x01 = 0xFE, and no parameters are given: the line takes its
    // text from the name.
    AddTapeBlock("given", 0x10, 3, "\xFF\x01\xFE", 0, nullptr, 1);
    const auto &lines = HeadlessTapeList();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ROM block          19 hello      B    10    26  Pa=1000" + std::string(22, ' '));
    EXPECT_EQ(lines[1], "Description         5 " + std::string(55, 'x')) << "names are cut at 55";
    EXPECT_EQ(lines[2], "ROM block           3 given" + std::string(50, ' '))
        << "a name replaces the details";
    // Label and length fill 22 columns and the text is padded or cut to 55, which makes 77
    // whatever the block.
    for (const auto &l : lines)
        EXPECT_EQ(l.size(), 77u);
}

TEST_F(Store, ListedBlocksTakeLinesAndScrollIntoView) {
    for (int i = 0; i < 5; i++)
        AddRom(RomBytes(0xFF, {uint8_t(i)}));
    AddRom(RomBytes(0xFF, {9}), 1000, 0); // a group member
    for (int i = 5; i < 12; i++)
        AddRom(RomBytes(0xFF, {uint8_t(i)}));
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 13u);
    EXPECT_EQ(blocks[5]->list_position, 0);
    EXPECT_EQ(blocks[4]->list_position, 5);
    EXPECT_EQ(blocks[6]->list_position, 6);
    EXPECT_EQ(blocks[12]->list_position, 12);
    EXPECT_EQ(HeadlessTapeList().size(), 12u);
    EXPECT_EQ(headless_tape_top, 3) << "the twelfth line is the last visible one of ten";
    EXPECT_EQ(tape_store.current, nullptr) << "adding makes no block current";
}

TEST_F(Store, ChecksumVerdictByMark) {
    const Bytes good = RomBytes(0xFF, {1, 2, 3});
    Bytes bad = good;
    bad.back() ^= 0x80;
    struct Case {
        Bytes block;
        uint8_t style;
        int32_t passes;
        const char *verdict;
        uint8_t crc;
    } cases[] = {
        {good, 1, 0, "Good block", 0}, {good, 2, 0, "Good block", 0},
        {good, 3, 5, "3 passes", 0},   {good, 3, 4, "2 passes, inverted", 0},
        {good, 4, 0, "Inverted", 0},   {good, 5, 0, "", 0},
        {good, 6, 0, "", 0},           {good, 7, 0, "Crc_Info failed. This is bug. Report it.", 0},
        {bad, 6, 0, "Bad CRC !", 1},   {bad, 1, 0, "Bad block", 1},
        {{}, 6, 0, "Bad CRC !", 1},
    };
    for (const Case &c : cases) {
        // Crc_Info takes its input from the global summary. The block starts at offset 2 of the
        // buffer, and bytecounter is the size of the block alone, without those two bytes.
        std::copy(c.block.begin(), c.block.end(), rom_summary.tmpblock + 2);
        rom_summary.bytecounter = uint32_t(c.block.size());
        rom_summary.verdict_style = c.style;
        rom_summary.recovery_passes = c.passes;
        // The counters run on from case to case, so the differences are checked: one call adds one
        // to exactly one of the two.
        const int32_t g0 = rom_summary.good_checksums, b0 = rom_summary.bad_checksums;
        EXPECT_STREQ(Crc_Info(), c.verdict) << int(c.style);
        EXPECT_EQ(rom_summary.crc, c.crc);
        EXPECT_EQ(rom_summary.good_checksums - g0, c.crc ? 0 : 1);
        EXPECT_EQ(rom_summary.bad_checksums - b0, c.crc ? 1 : 0);
    }
}

TEST_F(Store, EjectEmptiesTheTapeAndTheWindow) {
    AddRom(RomBytes(0xFF, {1}));
    AddRom(RomBytes(0xFF, {2}));
    // Adding leaves no block current, so one is chosen here. Together with the deck values below
    // it gives the eject something to clear.
    tape_SetActiveAndPause(tape_store.first);
    tape_deck.len = 100;
    tape_deck.pos = 5;
    tape_deck.paused = 1;
    UiLog().clear();
    FreeTape();
    EXPECT_EQ(tape_store.first, nullptr);
    EXPECT_EQ(tape_store.current, nullptr);
    EXPECT_EQ(tape_deck.len, 0u);
    EXPECT_EQ(tape_deck.pos, 0u);
    EXPECT_EQ(tape_deck.paused, 0);
    EXPECT_TRUE(HeadlessTapeList().empty());
    EXPECT_EQ(Sensitive("tape_lb"), 1);
    for (const char *w : {"tape_play", "tape_stop", "tape_pause", "tape_delete", "tape_view"})
        EXPECT_EQ(Sensitive(w), 0) << w;

    UiLog().clear();
    FreeTape();
    EXPECT_TRUE(UiLog().empty()) << "ejecting an empty tape changes nothing";
    AddRom(RomBytes(0xFF, {3}));
    EXPECT_EQ(Blocks()[0]->list_position, 1) << "lines count again from 1";
}

TEST_F(Store, LookupsReportStrangers) {
    EXPECT_EQ(FindTapeByPosition(1), nullptr);
    EXPECT_TRUE(UiLog().empty()) << "an empty store is no bug";
    AddRom(RomBytes(0xFF, {1}));
    AddRom(RomBytes(0xFF, {2}), 1000, 0);
    AddRom(RomBytes(0xFF, {3}));
    auto blocks = Blocks();
    EXPECT_EQ(FindTapeByPosition(2), blocks[2]);
    EXPECT_EQ(GetTapePos(blocks[2]), 2);
    EXPECT_EQ(TapeFindParent(blocks[2]), blocks[1]);
    EXPECT_EQ(TapeFindParent(blocks[0]), nullptr);
    EXPECT_TRUE(UiLog().empty());

    // Never linked into the store. GetTapePos and FindTapeByPosition report a miss in a message
    // box, while TapeFindParent returns null silently, the same answer as for the first block.
    TapeBlock stranger{};
    EXPECT_EQ(GetTapePos(&stranger), -1);
    EXPECT_EQ(TapeFindParent(&stranger), nullptr);
    EXPECT_EQ(FindTapeByPosition(7), nullptr);
    EXPECT_EQ(UiLog(),
              (std::vector<std::string>{"MessageBoxErr GetTapePos failed. This is bug. Report it.",
                                        "MessageBoxErr FindTapeByPosition failed. This is bug. Report it."}));
}

TEST_F(Store, WhatPlaybackAndTheWritersAskOfBlocks) {
    struct Case {
        uint8_t kind;
        int informational;
    } kinds[] = {{0x10, 0}, {0x11, 0}, {0x20, 0}, {0x21, 0}, {0x25, 0}, {0x30, 1},
                 {0x32, 1}, {0x33, 1}, {0x35, 1}, {0x5A, 1}, {0x31, 0}};
    for (const Case &c : kinds) {
        TapeBlock block{};
        block.kind = c.kind;
        EXPECT_EQ(IsSkippedTapeBlock(&block), c.informational) << std::hex << int(c.kind);
    }
    EXPECT_EQ(IsSkippedTapeBlock(nullptr), 0);

    struct Flag {
        Bytes data;
        int traps, standard;
    } flags[] = {{{0x00, 1}, 1, 1}, {{0xFF, 1}, 1, 1}, {{0x01, 1}, 1, 0}, {{0x00, 1}, 0, 0}, {{}, 1, 0}};
    for (const Flag &f : flags) {
        ResetTape();
        SetTapeTraps(f.traps);
        AddRom(f.data);
        EXPECT_EQ(IsStandardRomBlock(tape_store.first), f.standard);
    }
}

TEST_F(Store, WhichTapesCanBeSavedAsTapAndWav) {
    struct Case {
        const char *why;
        // The parameter decides the result only for the pause 0x20: 0 stops the tape and rules out
        // a WAV, 1000 allows one.
        std::vector<std::pair<uint8_t, uint16_t>> blocks; // kind, first parameter
        int tap, wav;
    } cases[] = {
        {"an empty tape", {}, 0, 0},
        {"one description", {{0x30, 0}}, 1, 1},
        {"ROM blocks and information", {{0x5A, 0}, {0x10, 1000}, {0x32, 0}}, 1, 1},
        {"a turbo block", {{0x10, 1000}, {0x11, 0}}, 0, 1},
        {"a pause that stops the tape", {{0x20, 0}}, 0, 0},
        {"a pause of a second", {{0x20, 1000}}, 0, 1},
        {"a jump", {{0x23, 2}}, 0, 0},
        {"a loop", {{0x24, 2}, {0x12, 0}, {0x25, 0}}, 0, 0},
    };
    for (const Case &c : cases) {
        ResetTape();
        for (auto &blk : c.blocks) {
            // A ROM block needs its two-field parameters, so it cannot go through Add16Param.
            if (blk.first == 0x10)
                AddRom(RomBytes(0xFF, {1}), blk.second);
            else
                Add16Param(blk.first, blk.second);
        }
        EXPECT_EQ(AllBlocksAreRomBlocks(), c.tap) << c.why;
        EXPECT_EQ(TapeWritableAsWav(), c.wav) << c.why;
    }
}

TEST_F(Store, ButtonsFollowTheCurrentBlock) {
    struct Case {
        uint8_t kind;
        int del, view;
    } cases[] = {{0x10, 1, 0}, {0x21, 0, 1}, {0x32, 1, 1}, {0x33, 1, 1}, {0x24, 1, 0}};
    for (const Case &c : cases) {
        TapeBlock block{};
        block.kind = c.kind;
        UiLog().clear();
        tape_IsPlayable(&block);
        EXPECT_EQ(Sensitive("tape_delete"), c.del) << std::hex << int(c.kind);
        EXPECT_EQ(Sensitive("tape_play"), 1);
        EXPECT_EQ(Sensitive("tape_view"), c.view);
        UiLog().clear();
        // Sets the View button alone, where tape_IsPlayable sets Delete, Play and View. A group
        // start can be viewed but not deleted.
        tape_IsPlayableV(&block);
        EXPECT_EQ(UiLog().size(), 1u) << "only View";
        EXPECT_EQ(Sensitive("tape_view"), c.view);
    }
    UiLog().clear();
    tape_IsPlayable(nullptr);
    EXPECT_TRUE(UiLog().empty());
}

TEST_F(Store, SamplesAreBitsFromTheMostSignificant) {
    tape_signal[0] = 0x80;
    EXPECT_EQ(b2bget(tape_signal, 0), 1);
    EXPECT_EQ(b2bget(tape_signal, 1), 0);
    // Sample 9 is in byte 9 / 8 = 1 under the mask 0x80 >> 1 = 0x40. The value 0x100 has a zero
    // low byte and clears the bit; 7 is nonzero and sets it.
    b2bset(tape_signal, 9, 0x100); // only the low byte counts
    EXPECT_EQ(tape_signal[1], 0x00);
    b2bset(tape_signal, 9, 7);
    EXPECT_EQ(tape_signal[1], 0x40);
    b2bset(tape_signal, 9, 0);
    EXPECT_EQ(tape_signal[1], 0x00);
}

TEST_F(Store, DeletingRenumbersAndSelects) {
    for (uint8_t i = 1; i <= 3; i++)
        AddRom(RomBytes(0xFF, {i}));
    // These pointers are taken once and go stale as blocks are deleted. Below, only those still on
    // the tape are followed.
    auto blocks = Blocks();
    TapeDeleteBlock(blocks[1]);
    ASSERT_EQ(Blocks().size(), 2u);
    EXPECT_EQ(blocks[2]->list_position, 2);
    EXPECT_EQ(tape_store.current, blocks[2]);
    EXPECT_EQ(headless_tape_selected, 2);
    EXPECT_EQ(HeadlessTapeList().size(), 2u);

    TapeDeleteBlock(blocks[2]); // the last: the first becomes current
    EXPECT_EQ(tape_store.current, blocks[0]);
    EXPECT_EQ(headless_tape_selected, 1);
    AddRom(RomBytes(0xFF, {4}));
    TapeDeleteBlock(blocks[0]); // the first: the next one is first now
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(tape_store.first->list_position, 1);
    EXPECT_EQ(tape_store.current, tape_store.first);
    EXPECT_EQ(HeadlessTapeList().size(), 1u);

    UiLog().clear();
    TapeDeleteBlock(tape_store.first); // the only one: ejects
    EXPECT_EQ(tape_store.first, nullptr);
    EXPECT_EQ(Sensitive("tape_play"), 0);
    EXPECT_TRUE(HeadlessTapeList().empty());
}

TEST_F(Store, DeleteAsksFirst) {
    AddRom(HeaderBytes(0, "hello", 26, 10, 26));
    AddRom(RomBytes(0xFF, {1}));
    // tape_deleteF works on the current block, and adding does not set one.
    tape_SetActiveAndPause(tape_store.first);
    UiLog().clear();
    headless_answer_yes = false;
    tape_deleteF();
    // The question has to be the first thing logged. It names the block by label and details,
    // without the padding of the list line.
    EXPECT_EQ(UiLog()[0],
              "MessageBoxOkCan This will delete block <ROM block - hello      B    10    26  Pa=1000>. "
              "Are you sure ? -> No");
    EXPECT_EQ(Blocks().size(), 2u) << "No keeps it";
    headless_answer_yes = true;
    tape_deleteF();
    // Back to No, so that a later question is not answered with Yes.
    headless_answer_yes = false;
    EXPECT_EQ(Blocks().size(), 1u);
    // The header's flag was 0x00, so 0xFF shows that the data block is the one left.
    EXPECT_EQ(tape_store.first->data[0], 0xFF);
}

TEST_F(Store, ViewTexts) {
    AddTapeBlock("", 0x21, 6, "Side A", 0, nullptr, 1);
    AddRom(HeaderBytes(0, "hello", 26, 10, 26), 1000, 0);
    AddRom(RomBytes(0xFF, Bytes(26, 0)), 1000, 0);
    AddBare(0x22, 0);
    AddTapeBlock("", 0x21, 5, "Empty", 0, nullptr, 1);
    AddBare(0x22, 0);
    // The size is passed because the data contains zero bytes. They are two entries of type, id
    // and use: 0, 1, 1 has a name, while 0, 30, 3 has none and is shown by its numbers.
    AddTapeBlock("", 0x33, 6, "\x00\x01\x01\x00\x1E\x03", 0, nullptr, 1);
    auto blocks = Blocks();
    const char *title = nullptr;

    // The text of a group is the list lines of its members, without trailing blanks, joined by
    // line breaks with none after the last. The caller owns the returned text and must free it,
    // even when it is empty.
    char *group = TapeViewText(blocks[0], &title);
    EXPECT_STREQ(title, "Side A");
    EXPECT_STREQ(group, "ROM block          19 hello      B    10    26  Pa=1000\n"
                        "ROM block          28 ..................    26  Pa=1000");
    free(group);
    char *empty = TapeViewText(blocks[4], &title);
    EXPECT_STREQ(title, "Empty");
    EXPECT_STREQ(empty, "");
    free(empty);
    char *hw = TapeViewText(blocks[6], &title);
    EXPECT_STREQ(title, "Hardware Type");
    EXPECT_STREQ(
        hw, "ZX Spectrum 48k, Plus :\n01 - The tape USES the hardware or special features of the "
            "machine,\nsuch as extra memory or a sound chip.\n-----\nUNKNOWN HARDWARE : Hardware Type =0 "
            "Hardware ID =30 :\n03 - The tape DOESN'T RUN on this machine or with this hardware.");
    free(hw);
    // A ROM block has nothing to view, so there is no text to free.
    EXPECT_EQ(TapeViewText(blocks[1], &title), nullptr);
}

TEST_F(Store, SelectingALineWhileIdleMakesItsBlockCurrent) {
    AddRom(RomBytes(0xFF, {1}));
    AddTapeBlock("", 0x21, 1, "G", 0, nullptr, 1);
    AddBare(0x22, 0);
    auto blocks = Blocks();
    TapeListSelected(2);
    EXPECT_EQ(tape_store.current, blocks[1]);
    EXPECT_EQ(Sensitive("tape_delete"), 0) << "a group start cannot be deleted";
    EXPECT_EQ(Sensitive("tape_view"), 1);
    TapeListSelected(0);
    EXPECT_EQ(tape_store.current, nullptr);

    tape_store.current = blocks[0];
    tape_deck.len = 10; // playing
    UiLog().clear();
    TapeListSelected(2);
    EXPECT_EQ(tape_store.current, blocks[0]) << "the playing block stays";
    EXPECT_EQ(UiLog(), (std::vector<std::string>{"EnableWidget tape_view"}));
}

} // namespace
