// The pulse decoder on recordings built period by period: a standard save
// gives its blocks with their summaries; a short pilot, a lone byte, noise
// between blocks, a block cut short and a bad checksum; the filter of close
// peaks; the two sets of ranges; trial runs that only count.
#include "tape/tape_fixtures.h"

#include "tape/capture.h"

namespace {

using namespace tapetest;

// A recording as 8-bit levels, a period at a time: high for half of it,
// then low, so that each period begins with one rising edge.
struct Recording {
    Bytes s;
    Recording &Period(int samples, int n = 1) {
        for (int k = 0; k < n; k++) {
            s.insert(s.end(), size_t(samples / 2), 250);
            s.insert(s.end(), size_t(samples - samples / 2), 5);
        }
        return *this;
    }
    Recording &Quiet(int samples) {
        s.insert(s.end(), size_t(samples), 5);
        return *this;
    }
    // A pilot, a sync, the bytes, the edge that ends the last bit, silence.
    Recording &Block(const Bytes &bytes, int pilot = 200, int one = 20, int zero = 12) {
        Period(26, pilot).Period(8);
        for (uint8_t b : bytes)
            for (int k = 7; k >= 0; k--)
                Period(b >> k & 1 ? one : zero);
        return Period(10).Quiet(300);
    }
};

std::vector<DecodedBlock> &Emitted() {
    static std::vector<DecodedBlock> v;
    return v;
}
void Keep(const DecodedBlock &b) { Emitted().push_back(b); }

class Decoder : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetTape();
        ResetDecoder();
        Emitted().clear();
    }
    void TearDown() override {
        ResetDecoder();
        ResetTape();
    }
    void Mic(const Recording &r) { DecodeMicRecording(r.s.data(), uint32_t(r.s.size())); }
};

TEST_F(Decoder, AStandardSaveGivesItsTwoBlocks) {
    const Bytes header = HeaderBytes(0, "prog", 40, 10, 40), data = RomBytes(0xFF, Bytes(40, 0xA5));
    Mic(Recording().Quiet(500).Block(header).Quiet(2000).Block(data, 100));
    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(DataOf(blocks[0]), header);
    EXPECT_EQ(DataOf(blocks[1]), data);
    EXPECT_EQ(ParamsOf(blocks[0]), (Bytes{0xE8, 0x03, 19, 0}));
    ASSERT_EQ(HeadlessTapeList().size(), 2u);
    EXPECT_EQ(HeadlessTapeList()[0].substr(0, 56),
              "ROM block          19 prog       B    10    40  Pa=1000 ");
    EXPECT_EQ(HeadlessTapeList()[1].substr(0, 56),
              "ROM block          42 ..................    40  Pa=1000 ");
}

TEST_F(Decoder, WhatIsNotABlock) {
    const Bytes good = RomBytes(0xFF, {1, 2, 3});
    Bytes bad = good;
    bad[1] ^= 0x10;
    struct Case {
        const char *why;
        Recording r;
        std::vector<Bytes> blocks;
        std::vector<std::string> verdicts; // the summary's end
    } cases[] = {
        {"a pilot of 40 periods is too short", Recording().Block(good, 40), {}, {}},
        {"a pilot of 51 periods is enough", Recording().Block(good, 51), {good}, {"3 "}},
        {"a single byte after a pilot is no block", Recording().Block({0xFF}), {}, {}},
        {"a wrong checksum is still a block", Recording().Block(bad), {bad}, {"3 Bad CRC !"}},
        {"noise between blocks is dropped",
         Recording().Block(good).Period(40, 3).Period(7, 30).Period(18, 30).Quiet(50).Block(good),
         {good, good},
         {"3 ", "3 "}},
        {"a block cut short keeps its whole bytes",
         [&] {
             Recording r = Recording().Period(26, 200).Period(8);
             for (int k = 7; k >= 0; k--)
                 r.Period(0xFF >> k & 1 ? 20 : 12);
             for (int k = 7; k >= 0; k--)
                 r.Period(0x42 >> k & 1 ? 20 : 12);
             return r.Period(20, 3); // three bits of the next byte
         }(),
         {{0xFF, 0x42}},
         {"0 Bad CRC !"}},
    };
    for (const Case &c : cases) {
        ResetTape();
        ResetDecoder();
        Mic(c.r);
        const auto blocks = Blocks();
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.why;
        for (size_t i = 0; i < blocks.size(); i++) {
            EXPECT_EQ(DataOf(blocks[i]), c.blocks[i]) << c.why;
            const std::string line = HeadlessTapeList()[i];
            const std::string tail = c.verdicts[i] + " Pa=1000";
            EXPECT_NE(line.find(tail), std::string::npos) << c.why << ": " << line;
        }
    }
}

TEST_F(Decoder, ClosePeaksAreIgnoredAndKeepTheReference) {
    // Every data period carries a spike 5 samples after its edge. Filtered
    // without moving the reference, a one of 16 stays a one; measured from
    // the spike it would be 11, a zero.
    Recording r;
    r.Period(26, 200).Period(8);
    auto with_spike = [&](int period) {
        Bytes p(size_t(period), 5);
        p[0] = 250;
        for (int i = 5; i < period / 2; i++)
            p[size_t(i)] = 250;
        p[5] = 250;
        r.s.insert(r.s.end(), p.begin(), p.end());
    };
    for (uint8_t b : RomBytes(0xFF, {0x5A}))
        for (int k = 7; k >= 0; k--)
            with_spike(b >> k & 1 ? 16 : 12);
    r.Period(12).Quiet(300);
    Mic(r);
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(DataOf(Blocks()[0]), RomBytes(0xFF, {0x5A}));
}

TEST_F(Decoder, TheMicAndTheSoundCardRanges) {
    // 16 samples: a one on a MIC recording, a zero from the sound card.
    // Likewise 25: a pilot period on the MIC, a one from the sound card.
    const Recording sixteen = Recording().Period(29, 200).Period(8).Period(16, 16).Period(10).Quiet(300);
    Mic(sixteen);
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(DataOf(Blocks()[0]), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Emitted().size(), 0u) << "the MIC hands its blocks to the store";

    DecodeSoundcardRecording(sixteen.s.data(), uint32_t(sixteen.s.size()), Keep);
    ASSERT_EQ(Emitted().size(), 1u);
    EXPECT_EQ(Emitted()[0].bytes, (Bytes{0x00, 0x00}));
    EXPECT_EQ(Emitted()[0].pause, 1000);
    EXPECT_EQ(Emitted()[0].summary, "Non-standart block     0 ") << "verdict style 6 is still set";
    EXPECT_EQ(Blocks().size(), 1u) << "the sound card's blocks go to its emit only";

    const Recording pilot25 = Recording().Period(25, 200).Period(8).Period(12, 16).Period(10).Quiet(300);
    ResetTape();
    Mic(pilot25);
    ASSERT_EQ(Blocks().size(), 1u) << "25 is a MIC pilot period";
    Emitted().clear();
    DecodeSoundcardRecording(pilot25.s.data(), uint32_t(pilot25.s.size()), Keep);
    EXPECT_TRUE(Emitted().empty()) << "25 is a sound-card one: no pilot at all";
}

TEST_F(Decoder, ATrialRunOnlyCountsTheGoodBytes) {
    const Bytes good = RomBytes(0xFF, {1, 2, 3});
    Bytes bad = good;
    bad[2] ^= 1;
    const Recording r = Recording().Block(good, 200, 20, 12).Block(bad, 200, 20, 12);
    // The sound-card ranges put 20 in the one range and 12 in the zero one, like the MIC's.
    DecoderSetTrial(1);
    DecodeSoundcardRecording(r.s.data(), uint32_t(r.s.size()), Keep);
    EXPECT_TRUE(Emitted().empty());
    EXPECT_EQ(DecoderTrialLength(), 5);
    DecoderClearTrialLength();
    EXPECT_EQ(DecoderTrialLength(), 0);
    DecoderSetTrial(0);
    DecodeSoundcardRecording(r.s.data(), uint32_t(r.s.size()), Keep);
    EXPECT_EQ(Emitted().size(), 2u);
}

} // namespace
