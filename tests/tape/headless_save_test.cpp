// The headless runner's --save-tape and --direct-mic-at: a program typed in
// and saved with SAVE (the ROM save trap) is written out as TAP and TZX;
// Direct MIC between two frames adds its direct-recording block; an
// extension without a writer, or a tape the format cannot hold, is refused.
#include "tape/tape_fixtures.h"

namespace {

using namespace tapetest;

std::string Runner(const std::string &args, int *status) {
    return Shell("cd " MORVELIN_TESTROOT " && " MORVELIN_BUILD_DIR "/morvelin-headless --model 48 " + args,
                 status);
}

TEST(HeadlessSave, ASavedProgramGoesToTheFile) {
    ScratchDir dir;
    int status = 0;
    // SAVE asks for a key before it saves: the space after ENTER.
    const std::string typed =
        " --frames 700 --type-at '150:10 PRINT 7\\n' --type-at '300:SAVE \"mine\"\\n ' ";
    std::string out = Runner(typed + "--save-tape " + dir / "a.tap", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(ReadTAP((dir / "a.tap").c_str()), 0);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(std::string(blocks[0]->data + 2, blocks[0]->data + 12), "mine      ");

    out = Runner(typed + "--direct-mic-at 600:610 --save-tape " + dir / "b.tzx", &status);
    ASSERT_EQ(status, 0) << out;
    ResetTape();
    ASSERT_EQ(ReadTZX((dir / "b.tzx").c_str()), 0);
    blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u) << "the version header, the two saved blocks and Direct MIC";
    EXPECT_EQ(blocks[3]->kind, 0x15);
    // Ten frames of 69888 T-states at a bit every 82 or more.
    EXPECT_GT(blocks[3]->length, 69888 * 10 / 8 / 100);
    EXPECT_LT(blocks[3]->length, 69888 * 10 / 8 / 82 + 2);

    out = Runner("--frames 1 --save-tape " + dir / "c.tzx", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("Nothing to save !"), std::string::npos) << out;
    out = Runner("--frames 1 --save-tape " + dir / "c.txt", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("--save-tape writes a .tzx, .tap or .wav file"), std::string::npos) << out;
    out = Runner("--frames 3 --direct-mic-at 1:2 --save-tape " + dir / "d.tap", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("this tape cannot be saved as tap"), std::string::npos) << out;
    EXPECT_EQ(Shell("ls " + dir.path()), "a.tap\nb.tzx\n");
    ResetTape();
}

} // namespace
