// The tape signal: how many samples each kind of block makes and at which
// level, with each kind's own rounding, and how a run is put together from
// groups, loops, jumps and pauses. Malformed blocks and tapes end within the
// buffer and the tape.
#include "tape/deck.h"
#include "tape/tape_fixtures.h"

namespace {

using namespace tapetest;

// The tests write the global `tape_signal`, `tape_deck` and `tape_store`, so `ResetTape` runs on
// both sides of each one: a test neither starts from nor leaves behind another's blocks or level.
class Signal : public ::testing::Test {
  protected:
    void SetUp() override { ResetTape(); }
    void TearDown() override { ResetTape(); }
};

// Runs of equal samples from `from` to `to`: level and length of each.
struct RunOf {
    int level;
    uint32_t length;
    bool operator==(const RunOf &o) const { return level == o.level && length == o.length; }
};
// Reads the samples in [from, to) one by one. Neighbouring pulses of the same level come out as
// one run and empty pulses do not show, so the result is what can be heard, not what was asked
// for: samples 0 0 1 1 1 give {0, 2}, {1, 3}. An empty range gives no runs.
std::vector<RunOf> Runs(uint32_t from, uint32_t to) {
    std::vector<RunOf> v;
    for (uint32_t i = from; i < to; i++) {
        int s = b2bget(tape_signal, i);
        // A new run opens with length 0 because the next line counts the current sample, the first
        // one included.
        if (v.empty() || v.back().level != s) v.push_back({s, 0});
        v.back().length++;
    }
    return v;
}
std::vector<uint32_t> Lengths(const std::vector<RunOf> &runs) {
    std::vector<uint32_t> v;
    for (auto &r : runs)
        v.push_back(r.length);
    return v;
}

// A block on its own, not in the store.
struct Block {
    // `b` holds bare pointers into the two vectors below, which own the bytes. A copied Block
    // would still point into the first one's vectors, so pass it by reference.
    TapeBlock b{};
    Bytes params, data;
    // The parameter record is copied byte for byte, so callers may hand in a local struct. `p` may
    // be null when `np` is 0, for kinds without parameters.
    Block(uint8_t kind, const void *p, size_t np, Bytes d = {})
        : params((const uint8_t *)p, (const uint8_t *)p + np), data(std::move(d)) {
        b.kind = kind;
        b.params = params.data();
        b.params_length = uint32_t(params.size());
        b.data = data.data();
        b.length = int32_t(data.size());
    }
};

// From the start of a tape, the first pulse at `level`.
uint32_t FillAlone(const Block &blk, int level = 0) {
    memset(tape_signal, 0xA5, 1 << 20); // whatever was there before
    // The level is set after the rewind, so whatever the rewind leaves there, Fill starts from the
    // level asked for.
    TapeSignalRewind();
    tape_deck.level = uint8_t(level);
    uint32_t pos = 0;
    // Fill advances `pos` past the samples it writes. Starting from 0, the final position is the
    // block's length in samples. Its return value is dropped here; tests that care about it call
    // Fill themselves.
    Fill(tape_signal, &pos, &blk.b);
    return pos;
}

Block Rom(const Bytes &data, uint16_t pause) {
    RomBlockParams p{pause, uint16_t(data.size())};
    return Block(0x10, &p, sizeof p, data);
}

TEST_F(Signal, RomBlockOfOneByte) {
    for (int level : {0, 1}) {
        const Block blk = Rom({0x00}, 0);
        ASSERT_EQ(FillAlone(blk, level), 451779u) << "16128 x 28 + 9 + 10 + 16 x 11";
        // 16128 pilot pulses, 2 syncs and 2 for each of 8 bits make 16146 edges, so the level ends
        // where it began.
        EXPECT_EQ(tape_deck.level, level) << "an even number of pulses";
        auto runs = Runs(0, 451779);
        ASSERT_EQ(runs.size(), 16128u + 2 + 16);
        EXPECT_EQ(runs[0].level, level);
        for (size_t i = 0; i < 16128; i++)
            ASSERT_EQ(runs[i].length, 28u) << i;
        EXPECT_EQ(runs[16128].length, 9u);
        EXPECT_EQ(runs[16129].length, 10u);
        for (size_t i = 16130; i < runs.size(); i++)
            EXPECT_EQ(runs[i].length, 11u);
    }
}

TEST_F(Signal, RomBlockBitsAndPause) {
    const Block blk = Rom({0x81}, 1000); // 1, six 0s, 1
    const uint32_t end = FillAlone(blk);
    const uint32_t data_start = 16128 * 28 + 19;
    // Each bit is two equal pulses, 22 samples for a 1 and 11 for a 0. The range stops 44100
    // samples before the end, where the 1000 ms pause begins.
    EXPECT_EQ(Lengths(Runs(data_start, end - 44100)),
              (std::vector<uint32_t>{22, 22, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 22, 22}));
    auto pause = Runs(end - 44100, end);
    ASSERT_EQ(pause.size(), 1u) << "the last pulse was high: low through the pause";
    EXPECT_EQ(pause[0].length, 44100u);
    EXPECT_EQ(pause[0].level, 0);
    EXPECT_EQ(tape_deck.level, 0) << "low after a pause";

    // From the other level the last pulse is low: the pause first holds the
    // level its closing edge reached for 1 ms (45 samples), then goes low.
    EXPECT_EQ(FillAlone(blk, 1), end);
    // 1 ms is 44.1 samples, rounded up to 45. It is taken out of the pause and not added to it: 45
    // + 44055 = 44100, hence the same `end` from either level.
    EXPECT_EQ(Runs(end - 44100 - 22, end), (std::vector<RunOf>{{0, 22}, {1, 45}, {0, 44055}}));
    EXPECT_EQ(tape_deck.level, 0);
}

TEST_F(Signal, TurboBlockUsesTheIntegerRule) {
    // In order: pilot, two syncs, zero and one pulse lengths, pilot count, bits used in the last
    // byte, pause, and a three-byte data length with the low byte first. A count of 10 gives 20
    // pilot pulses, two for each.
    TurboBlockParams p{2168, 667, 735, 855, 1710, 10, 3, 0, {2, 0, 0}};
    const Block blk(0x11, &p, sizeof p, {0xA5, 0xC0});
    const uint32_t end = FillAlone(blk);
    std::vector<uint32_t> want(20, 27);               // pilot
    want.insert(want.end(), {6, 7});                  // syncs
    for (int bit : {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0}) // 0xA5, then three bits of 0xC0
        want.insert(want.end(), 2, bit ? 21u : 9u);
    EXPECT_EQ(Lengths(Runs(0, end)), want);
}

// One T-state is 44100 / 3500000 = 0.0126 samples. A 1 is rounded up, while a 0 first loses 2 or 3
// samples: 855 gives 10.773 - 3 = 7.773, so 8. The rows for 699 and 700 pin the point where the
// loss changes from 2 to 3; the last row pins that a negative length becomes 0.
TEST_F(Signal, PureDataRoundings) {
    struct Case {
        uint16_t zero, one;
        uint32_t zero_len, one_len;
        const char *why;
    } cases[] = {
        {855, 1710, 8, 22, "10.773 - 3, 21.546 up"},
        {600, 1200, 6, 16, "7.56 - 2, 15.12 up"},
        {699, 1000, 7, 13, "8.8074 - 2"},
        {700, 1000, 6, 13, "8.82 - 3"},
        {100, 400, 0, 6, "1.26 - 2 is nothing"},
    };
    for (const Case &c : cases) {
        PureDataParams p{c.zero, c.one, 8, 0, {1, 0, 0}};
        const Block blk(0x14, &p, sizeof p, {0x40}); // 0, 1, then six 0s
        const uint32_t end = FillAlone(blk);
        // 0x40 has seven 0s and one 1, two pulses each: for the first row 14 x 8 + 2 x 22 = 156
        // samples.
        EXPECT_EQ(end, 14 * c.zero_len + 2 * c.one_len) << c.why;
        // Empty pulses leave no run to compare, so the row with zero-length 0s is checked by its
        // total alone.
        if (c.zero_len) {
            std::vector<uint32_t> want{c.zero_len, c.zero_len, c.one_len, c.one_len};
            want.insert(want.end(), 12, c.zero_len);
            EXPECT_EQ(Lengths(Runs(0, end)), want) << c.why;
        }
    }
}

TEST_F(Signal, TonesAndPulsesInFloatingPoint) {
    PureToneParams tone{2168, 5};
    EXPECT_EQ(FillAlone(Block(0x12, &tone, sizeof tone)), 5u * 28);
    EXPECT_EQ(Lengths(Runs(0, 140)), (std::vector<uint32_t>(5, 28)));
    EXPECT_EQ(tape_deck.level, 1) << "five pulses, no pause";

    PureToneParams empty{0, 3};
    EXPECT_EQ(FillAlone(Block(0x12, &empty, sizeof empty)), 0u);
    EXPECT_EQ(tape_deck.level, 1) << "empty pulses still turn the level";

    // Kind 0x13 takes its pulse lengths from the data, two bytes each. 5000 and 15000 T-states are
    // exactly 63 and 189 samples, so rounding up must not let a floating-point error push them to
    // 64 or 190.
    Bytes lengths;
    for (unsigned t : {667u, 735u, 5000u, 15000u})
        Add16(lengths, t);
    const uint32_t end = FillAlone(Block(0x13, nullptr, 0, lengths));
    EXPECT_EQ(Lengths(Runs(0, end)), (std::vector<uint32_t>{9, 10, 63, 189}));
}

TEST_F(Signal, DirectRecordingIsTheSamples) {
    const Bytes data{0xF0, 0x0F, 0xA0};
    for (int tstates : {79, 158}) {
        // Only 4 bits of the last byte count, so three bytes give 8 + 8 + 4 = 20 samples, each
        // held for one sample at 79 T-states and two at 158.
        DirectRecParams p{uint16_t(tstates), 0, 4, {3, 0, 0}};
        const uint32_t each = tstates == 79 ? 1 : 2;
        const uint32_t end = FillAlone(Block(0x15, &p, sizeof p, data), 1);
        ASSERT_EQ(end, 20 * each);
        for (uint32_t i = 0; i < 20; i++)
            ASSERT_EQ(b2bget(tape_signal, i * each + each - 1), (data[i / 8] >> (7 - i % 8)) & 1) << i;
        EXPECT_EQ(tape_deck.level, 0) << "the level is the last sample's (bit 3 of A0)";
    }
    // An odd position: the samples still land one after the other. The last
    // sample is high, so its pause begins low: the edge that ends it.
    DirectRecParams p{79, 1, 8, {2, 0, 0}};
    const Block blk(0x15, &p, sizeof p, {0x5A, 0xC3});
    tape_deck.level = 0;
    // Fill is called directly because FillAlone starts at position 0, and this case needs a start
    // that is not a multiple of 8.
    uint32_t pos = 3;
    Fill(tape_signal, &pos, &blk.b);
    EXPECT_EQ(pos, 3u + 16 + 45) << "16 samples and 44.1 of pause";
    for (uint32_t i = 0; i < 16; i++)
        ASSERT_EQ(b2bget(tape_signal, 3 + i), (0x5AC3 >> (15 - i)) & 1) << i;
    EXPECT_EQ(Runs(19, pos), (std::vector<RunOf>{{0, 45}}));
    EXPECT_EQ(tape_deck.level, 0);
    // Ending low, the pause begins with 1 ms high.
    DirectRecParams low{79, 1000, 8, {1, 0, 0}};
    const uint32_t end = FillAlone(Block(0x15, &low, sizeof low, {0xFE}));
    // 0xFE is seven high samples and one low. The closing edge takes the level high for 45 samples
    // before the rest of the second goes low.
    EXPECT_EQ(Runs(0, end), (std::vector<RunOf>{{1, 7}, {0, 1}, {1, 45}, {0, 44055}}));
}

TEST_F(Signal, PausesAndGroupEnds) {
    uint16_t second = 1000, none = 0;
    // The rewind in FillAlone leaves no pulse waiting for its closing edge, so even from level 1
    // there is no 1 ms of high.
    EXPECT_EQ(FillAlone(Block(0x20, &second, 2), 1), 44100u);
    EXPECT_EQ(Runs(0, 44100), (std::vector<RunOf>{{0, 44100}})) << "no pulse to end: low throughout";
    EXPECT_EQ(tape_deck.level, 0) << "low after a pause";

    // After a pulse (a turbo block without a pause of its own) the pause
    // first gives that pulse its closing edge; a second pause stays low.
    TurboBlockParams turbo{2168, 667, 735, 855, 1710, 1, 8, 0, {1, 0, 0}};
    const Block last_low(0x11, &turbo, sizeof turbo, {0x00});
    const uint32_t signal = FillAlone(last_low, 1); // 20 pulses from high: the last is low
    EXPECT_EQ(tape_deck.level, 1);
    // Both pauses go on from the turbo block's end without a rewind, since FillAlone would forget
    // that a pulse came before. The first pause spends the closing edge, so the second adds a full
    // 44100 low samples, which merge with the first's 44055.
    uint32_t at = signal;
    Block pause(0x20, &second, 2);
    Fill(tape_signal, &at, &pause.b);
    Fill(tape_signal, &at, &pause.b);
    EXPECT_EQ(Runs(signal - 9, at), (std::vector<RunOf>{{0, 9}, {1, 45}, {0, 44055 + 44100}}));

    uint32_t pos = 0;
    Block stop(0x20, &none, 2);
    // A pause of 0 writes nothing and returns -1, which leaves `pos` at 0 for the group end tested
    // next.
    EXPECT_EQ(Fill(tape_signal, &pos, &stop.b), -1);
    EXPECT_EQ(pos, 0u);

    Block end(0x22, nullptr, 0);
    tape_deck.level = 1;
    EXPECT_EQ(Fill(tape_signal, &pos, &end.b), -1);
    EXPECT_EQ(pos, 51u);
    // The group end holds the current level for its 51 samples and only then goes low.
    EXPECT_EQ(Runs(0, 51), (std::vector<RunOf>{{1, 51}}));
    EXPECT_EQ(tape_deck.level, 0);

    // These kinds make no signal. They are given the two bytes of 1000 as parameters to show that
    // the value is not taken for a pause.
    for (uint8_t kind : {0x21, 0x23, 0x24, 0x25, 0x30, 0x32, 0x33, 0x35, 0x5A}) {
        Block blk(kind, &second, 2);
        pos = 0;
        EXPECT_EQ(Fill(tape_signal, &pos, &blk.b), -1) << int(kind);
        EXPECT_EQ(pos, 0u);
    }
}

TEST_F(Signal, MalformedBlocksMakeNoEndlessSignal) {
    TurboBlockParams zeros{0, 0, 0, 0, 0, 100, 8, 0, {2, 0, 0}};
    EXPECT_EQ(FillAlone(Block(0x11, &zeros, sizeof zeros, {0xFF, 0})), 0u);
    // A pilot pulse of 100 T-states still makes one sample, and a count of 2 makes four of them.
    // The syncs and the 79 T-state data pulses come out empty under their own rounding.
    TurboBlockParams short_pulses{100, 100, 150, 50, 79, 2, 8, 0, {1, 0, 0}};
    EXPECT_EQ(FillAlone(Block(0x11, &short_pulses, sizeof short_pulses, {0xFF})), 4u) << "only the pilot";
    TurboBlockParams no_data{2168, 667, 735, 855, 1710, 1, 8, 0, {0, 0, 0}};
    EXPECT_EQ(FillAlone(Block(0x11, &no_data, sizeof no_data)), 2u * 27 + 6 + 7);
    PureDataParams pure_none{855, 1710, 8, 0, {0, 0, 0}};
    EXPECT_EQ(FillAlone(Block(0x14, &pure_none, sizeof pure_none)), 0u);
    DirectRecParams direct_none{79, 0, 8, {0, 0, 0}};
    EXPECT_EQ(FillAlone(Block(0x15, &direct_none, sizeof direct_none)), 0u);
    // A length beyond the data stored: only what is there.
    DirectRecParams direct_long{79, 0, 8, {0xFF, 0xFF, 0xFF}};
    // The record claims 0xFFFFFF bytes but two are stored, so 2 x 8 samples come out. The ROM
    // block below claims 60000, holds one, and gives the same total as the one-byte test.
    EXPECT_EQ(FillAlone(Block(0x15, &direct_long, sizeof direct_long, {1, 2})), 16u);
    RomBlockParams rom_long{0, 60000};
    EXPECT_EQ(FillAlone(Block(0x10, &rom_long, sizeof rom_long, {0})), 451779u);
    // Parameters shorter than their record read as 0.
    EXPECT_EQ(FillAlone(Block(0x12, nullptr, 0)), 0u);
}

// ---- Runs ----------------------------------------------------------------

void AddTone(uint16_t pulse, uint16_t count, int listed = 1) {
    PureToneParams p{pulse, count};
    AddTapeBlock("", 0x12, 0, nullptr, sizeof p, &p, listed);
}
// From here on this overload hides `tapetest::Add16`, which appends to a Bytes, so later code has
// to write that one with its namespace.
void Add16(uint8_t kind, uint16_t v, int listed = 1) { AddTapeBlock("", kind, 0, nullptr, 2, &v, listed); }
void AddBare(uint8_t kind, int listed = 1) { AddTapeBlock("", kind, 0, nullptr, 0, nullptr, listed); }
void AddRom(const Bytes &data, uint16_t pause = 1000, int listed = 1) {
    RomBlockParams p{pause, uint16_t(data.size())};
    AddTapeBlock("", 0x10, int32_t(data.size()), data.data(), sizeof p, &p, listed);
}

TEST_F(Signal, ALoopIsOneRun) {
    Add16(0x24, 3);
    AddTone(2168, 4);
    AddBare(0x25);
    AddTone(1000, 2);
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    // One pass is four pulses of 28, 112 samples, so three passes are 336. The last tone is left
    // for the next run.
    EXPECT_EQ(tape_deck.len, 3u * 4 * 28) << "three times the tone, and not the tone after the loop";
    EXPECT_EQ(tape_store.current, tape_store.first) << "the run's first block stays current";
    EXPECT_EQ(tape_deck.show_status, 2);
    EXPECT_EQ(tape_deck.tick_countdown, 79);
    EXPECT_EQ(Sensitive("tape_play"), 0);
    EXPECT_EQ(Sensitive("tape_stop"), 1);
    EXPECT_EQ(Sensitive("tape_pause"), 1);
    EXPECT_EQ(Sensitive("tape_delete"), 0);
}

TEST_F(Signal, AGroupIsOneRun) {
    AddTone(2168, 2);
    AddTapeBlock("", 0x21, 1, "G", 0, nullptr, 1);
    AddTone(2168, 2, 0);
    AddTone(1000, 2, 0);
    AddBare(0x22, 0);
    AddTone(2168, 2);
    // The run starts at the group's own block, so the tone before it must not appear. The 51
    // samples at the end come from the group end, and the tone after it is left out.
    tape_store.current = Blocks()[1];
    tapeFill_tape(1);
    EXPECT_EQ(Lengths(Runs(0, tape_deck.len)), (std::vector<uint32_t>{28, 28, 13, 13, 51}));
    EXPECT_EQ(tape_store.current, Blocks()[1]);
}

TEST_F(Signal, AJumpStartsAnotherRun) {
    Add16(0x23, 2);
    AddTone(2168, 2);
    AddTone(1000, 4);
    AddTone(500, 6);
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    // Jumps are relative to the jump block: 0 + 2 lands on block 2. Unlike a loop, a jump moves
    // the current block to its target, and the selected number is one more than that index.
    EXPECT_EQ(tape_store.current, Blocks()[2]);
    EXPECT_EQ(headless_tape_selected, 3);
    EXPECT_EQ(Lengths(Runs(0, tape_deck.len)), (std::vector<uint32_t>(4, 13)));
}

TEST_F(Signal, APauseThatStopsTheTape) {
    Add16(0x20, 0);
    AddTone(2168, 2);
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    // The run ends at the pause with no samples, and the tone behind it is not started.
    EXPECT_EQ(tape_deck.len, 0u);
    EXPECT_EQ(tape_deck.paused, 1);
    EXPECT_TRUE(Logged("SetLabelText tape_status TAPE PAUSED"));
}

TEST_F(Signal, AStandardBlockPlaysAndOffersItselfToTheTrap) {
    AddRom(RomBytes(0x00, Bytes(17, 1)), 700);
    AddTone(2168, 2);
    tape_store.current = tape_store.first;
    tapeFill_tape(0);
    // 0x00, seventeen 0x01 and the checksum 0x01: 134 zero bits, 18 one bits.
    const uint32_t data_from = 16128 * 28 + 9 + 10;
    EXPECT_EQ(tape_deck.len, data_from + 134 * 22 + 18 * 44 + 30870) << "played for a loader of the program's own";
    EXPECT_EQ(tape_deck.show_status, 2);
    EXPECT_EQ(Sensitive("tape_stop"), 1);
    struct Case {
        uint32_t pos;
        bool takeable, quiet;
    } cases[] = {{0, true, false},
                 {data_from, true, false},
                 {tape_deck.len - 30870 - 1, true, false},
                 {tape_deck.len - 30870, false, true}};
    for (const Case &c : cases) {
        tape_deck.pos = c.pos;
        // The answer flips exactly at the first sample of the 700 ms pause (30870 samples): up to
        // the last data sample the block can still be taken, and from there on the run is quiet.
        EXPECT_EQ(TapeRunTakeable() == tape_store.first, c.takeable)
            << c.pos << ": before its pause the trap may take it";
        EXPECT_EQ(TapeRunQuiet(), c.quiet) << c.pos << ": its pause is only silence";
    }
    // Traps are switched back on below, so that the null result after Play comes from the argument
    // 1 and not from this setting.
    SetTapeTraps(0);
    tape_deck.pos = 0;
    EXPECT_EQ(TapeRunTakeable(), nullptr) << "not with traps off";
    SetTapeTraps(1);

    tapeFill_tape(1); // Play: a signal the trap leaves alone
    EXPECT_EQ(tape_deck.len, data_from + 134 * 22 + 18 * 44 + 30870);
    EXPECT_EQ(TapeRunTakeable(), nullptr);

    // The pause a taken block owes is silence before the next run; after it
    // the level is low, so the first pulse merges with it.
    TapeSignalCut();
    tape_deck.pending_pause_ms = 700;
    tape_store.current = Blocks()[1];
    tapeFill_tape(0);
    const uint32_t silence = 44100 * 700 / 1000;
    // The owed 30870 low samples and the tone's first low pulse read as one run of 30898. The debt
    // is then cleared, so it is paid only once.
    EXPECT_EQ(Runs(0, tape_deck.len), (std::vector<RunOf>{{0, silence + 28}, {1, 28}}));
    EXPECT_EQ(tape_deck.pending_pause_ms, 0);
    EXPECT_EQ(TapeRunQuiet(), 0) << "a tone is still to come";
}

TEST_F(Signal, TheLevelCarriesFromRunToRun) {
    // A pilot of an odd count, the sync pulses and the data, each a run of
    // its own: every run starts at the level the last one left.
    PureToneParams pilot{2168, 3223};
    AddTapeBlock("", 0x12, 0, nullptr, sizeof pilot, &pilot, 1);
    Bytes sync;
    tapetest::Add16(sync, 667);
    tapetest::Add16(sync, 735);
    AddTapeBlock("", 0x13, int32_t(sync.size()), sync.data(), 0, nullptr, 1);
    PureDataParams data{855, 1710, 8, 0, {1, 0, 0}};
    AddTapeBlock("", 0x14, 1, "\x80", sizeof data, &data, 1);
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    std::vector<RunOf> all;
    for (int n = 0; n < 3; n++) {
        auto runs = Runs(0, tape_deck.len);
        // Runs sees one fill at a time, so pulses of equal level across a boundary are joined
        // here. Had a run restarted at level 0, the first sync would melt into the last pilot
        // pulse and the total would fall short of 3241.
        if (!all.empty() && all.back().level == runs.front().level) {
            all.back().length += runs.front().length; // what the EAR bit would see
            runs.erase(runs.begin());
        }
        all.insert(all.end(), runs.begin(), runs.end());
        // A tick from the last sample ends this run and fills the buffer with the next, which is
        // why the runs are collected before it.
        tape_deck.pos = tape_deck.len - 1;
        tapeTick();
    }
    ASSERT_EQ(all.size(), 3223u + 2 + 16);
    EXPECT_EQ(all[3222], (RunOf{0, 28})) << "the last pilot pulse";
    EXPECT_EQ(all[3223], (RunOf{1, 9})) << "the first sync pulse, not merged with it";
    EXPECT_EQ(all[3224], (RunOf{0, 10}));
    EXPECT_EQ(all[3225], (RunOf{1, 22})) << "the first data bit, a 1";
}

TEST_F(Signal, RunsWithoutSamplesMoveOn) {
    AddBare(0x25); // a loop end without its start
    AddTapeBlock("", 0x30, 2, "hi", 0, nullptr, 1);
    AddTone(0, 3); // no samples
    AddTone(1000, 2);
    tape_store.current = tape_store.first;
    // One call passes over the three blocks that yield no samples and stops at the first that
    // does, block 3.
    tapeFill_tape(1);
    EXPECT_EQ(tape_store.current, Blocks()[3]);
    EXPECT_EQ(Lengths(Runs(0, tape_deck.len)), (std::vector<uint32_t>{13, 13}));
}

TEST_F(Signal, JumpsOutOfTheTapeOrRoundInCircles) {
    // The first two rows leave the tape, one at each end. The other two circle for ever if
    // followed blindly: 0 to 1 and back, and block 2 to 1 and back, since a jump of 0 goes back
    // one. There the test asks only that the call returns with no more than one tone.
    struct Case {
        const char *why;
        std::vector<int16_t> jumps; // one jump block each; 0x7FFF is a tone
        size_t start;
        bool idle_at_first;
    } cases[] = {
        {"past the last block", {1, 5}, 0, true},
        {"before the first block", {0x7FFF, -3}, 1, true},
        {"a jump to itself and back", {1, -1}, 0, false},
        {"zero goes back one", {0x7FFF, 1, 0}, 2, false},
    };
    for (const Case &c : cases) {
        // Each case needs an empty store, because `start` and the jumps count blocks from its
        // beginning.
        ResetTape();
        for (int16_t j : c.jumps) {
            if (j == 0x7FFF)
                AddTone(2168, 2);
            else
                Add16(0x23, uint16_t(j));
        }
        tape_store.current = Blocks()[c.start];
        testing::internal::CaptureStdout();
        tapeFill_tape(1);
        testing::internal::GetCapturedStdout();
        if (c.idle_at_first) {
            EXPECT_EQ(tape_deck.len, 0u) << c.why;
            EXPECT_EQ(tape_store.current, tape_store.first) << c.why << ": the tape ends and rewinds";
        }
        EXPECT_LE(tape_deck.len, 2u * 28) << c.why;
    }
}

TEST_F(Signal, ARunStopsAtTheEndOfTheBuffer) {
    // Four passes would need about 217 million samples, so the fill has to stop in the middle of
    // the loop with the length exactly at the buffer's size.
    Add16(0x24, 4);
    AddTone(65535, 65535); // 826 samples x 65535: about 54 million a time
    AddBare(0x25);
    tape_store.current = tape_store.first;
    tapeFill_tape(1);
    EXPECT_EQ(tape_deck.len, TAPE_SAMPLES);
}

} // namespace
