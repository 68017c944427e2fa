// The drives and their images: attaching TRD files (a blank image for a
// missing name, write protection from the file's permissions and from the
// toggle, refusals that leave the drive empty), SCL conversion checked
// against Debian's scl2trd, hostile archives, where a converted image goes,
// and what the disk dialog does with a chosen file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_fixtures.h"

using namespace disk_test;

namespace {

class Drives : public testing::Test {
  protected:
    void SetUp() override { ResetDisk(); }
    void TearDown() override {
        RemoveTemporaryImages();
        FdcSetClock(nullptr);
    }
    std::vector<std::string> &Log() { return HeadlessUiLog(); }
    Scratch scratch_;
};

TEST_F(Drives, AMissingNameBecomesABlankWritableImage) {
    std::string path = scratch_.Path("new.trd");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SelectTRDFile(1, path.c_str(), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), path + " - No such file. Creating it.\n");
    EXPECT_EQ(ReadAll(path), Bytes(size_t(kTrdImageSize), 0));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0022u, 0644u & ~0022u);
    EXPECT_STREQ(Drive(1).image_path, path.c_str());
    EXPECT_EQ(Drive(1).write_protect, 0);

    // Interactively the same is said in a box and the toggle follows.
    std::string other = scratch_.Path("other.trd");
    EXPECT_EQ(SelectTRDFile(2, other.c_str(), 1), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"MessageBoxInfo " + other + " - No such file. Creating it.",
                                               "SetToggleQuietly disk3ro 0"}));
}

TEST_F(Drives, AttachmentsThatFailLeaveTheDriveEmpty) {
    std::string fifo = scratch_.Path("pipe.trd"), dir = scratch_.Path("dir.trd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string in_missing_dir = scratch_.Path("no/such/dir.trd");
    std::string too_long = scratch_.Dir() + "/" + std::string(300, 'x') + ".trd";
    struct {
        std::string path, box;
    } const kCases[] = {
        {in_missing_dir, "MessageBoxErr Can't create " + in_missing_dir +
                             ". You must be able read and write this directory."},
        {fifo, "MessageBoxErr Can't open " + fifo + "."}, // and the open does not wait for a writer
        {dir, "MessageBoxErr Can't open " + dir + "."},
        {too_long, "MessageBoxErr Can't open " + too_long + "."}, // a cut name would be another file
    };
    std::string good = scratch_.Path("good.trd");
    WriteAll(good, MakeTrd({}));
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(SelectTRDFile(0, good.c_str(), 1), 0);
        Log().clear();
        EXPECT_EQ(SelectTRDFile(0, c.path.c_str(), 1), -1);
        EXPECT_STREQ(Drive(0).image_path, "none");
        ASSERT_FALSE(Log().empty());
        EXPECT_EQ(Log().back(), c.box);
    }
    EXPECT_FALSE(Exists(too_long));
}

TEST_F(Drives, EjectingAndReattachingLeaveTheHeadAndProtectionAlone) {
    std::string path = scratch_.Path("b.trd");
    WriteAll(path, MakeTrd({}));
    ASSERT_EQ(SelectTRDFile(1, path.c_str(), 0), 0);
    SetHeadTrack(1, 33);
    DiskSetReadOnly(1, true);
    DiskEject(1);
    EXPECT_STREQ(Drive(1).image_path, "none");
    EXPECT_EQ(Drive(1).head_track, 33);
    EXPECT_EQ(Drive(1).write_protect, 1);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "SetTextFieldText dbn none"), 1);
    ASSERT_EQ(SelectTRDFile(1, path.c_str(), 0), 0);
    EXPECT_EQ(Drive(1).head_track, 33);
    EXPECT_EQ(Drive(1).write_protect, 0); // the file is writable again
    EXPECT_EQ(ReadAll(path), MakeTrd({}));
}

TEST_F(Drives, TheReadOnlyToggleOnAWritableFile) {
    std::string path = scratch_.Path("a.trd");
    WriteAll(path, MakeTrd({}));
    DiskSetReadOnly(0, true); // an empty drive: nothing changes, the toggle shows so
    EXPECT_EQ(Drive(0).write_protect, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"SetToggleQuietly disk1ro 0"}));
    ASSERT_EQ(SelectTRDFile(0, path.c_str(), 1), 0);
    DiskSetReadOnly(0, true);
    EXPECT_EQ(Drive(0).write_protect, 1);
    DiskSetReadOnly(0, false);
    EXPECT_EQ(Drive(0).write_protect, 0);
}

// Runs body as the unprivileged user "nobody" in a child process (root
// writes through any permission); the test passes when body returns true.
template <typename Body> void AsNobody(Body body) {
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            _exit(body() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Drives, AFileTheUserMayNotWriteIsAttachedReadOnlyAndStaysSo) {
    std::string path = scratch_.Path("ro.trd");
    WriteAll(path, MakeTrd({}));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(scratch_.Dir().c_str(), 0755), 0);
    AsNobody([&] {
        HeadlessUiLog().clear();
        if (SelectTRDFile(0, path.c_str(), 1) != 0 || Drive(0).write_protect != 1) return false;
        DiskSetReadOnly(0, false);
        return Drive(0).write_protect == 1 &&
               HeadlessUiLog() == std::vector<std::string>{"SetToggleQuietly disk1ro 1",
                                                           "MessageBoxErr Write protection.",
                                                           "SetToggleQuietly disk1ro 1"};
    });
}

// The conversion against Debian's scl2trd: the same catalogue, data and
// disk information, but for the label (and the label byte the tool writes).
TEST_F(Drives, AnSclConvertsAsScl2trdConvertsIt) {
    if (!HaveTool("scl2trd")) GTEST_SKIP() << "scl2trd (fuse-emulator-utils) is not installed";
    std::string scl = scratch_.Path("x.scl"), ours = scratch_.Path("ours.trd"), theirs = scratch_.Path("theirs.trd");
    WriteAll(scl, MakeScl({{"boot    ", 'B', 3, 1}, {"game    ", 'C', 17, 2}, {"data    ", '#', 2, 3},
                           {"big     ", 'C', 255, 4}}));
    EXPECT_EQ(ConvertSclToTrd(scl.c_str(), ours.c_str()), 0);
    ASSERT_EQ(std::system(("scl2trd " + scl + " " + theirs + " >/dev/null").c_str()), 0);
    Bytes a = ReadAll(ours), b = ReadAll(theirs);
    ASSERT_EQ(a.size(), size_t(kTrdImageSize));
    ASSERT_EQ(b.size(), size_t(kTrdImageSize));
    EXPECT_EQ(Bytes(a.begin() + 2048 + 245, a.begin() + 2048 + 253), Bytes({'M', 'o', 'r', 'v', 'e', 'l', 'i', 'n'}));
    for (int i = 245; i < 253; i++) a[size_t(2048 + i)] = b[size_t(2048 + i)];
    // scl2trd marks the start of sector 10 with two bytes of its own; ours is zero there.
    EXPECT_EQ(a[2304], 0);
    EXPECT_EQ(a[2305], 0);
    a[2304] = b[2304], a[2305] = b[2305];
    size_t differ = 0;
    while (differ < a.size() && a[differ] == b[differ]) differ++;
    EXPECT_EQ(differ, a.size()) << "the images differ beyond the label";
    // 17 sectors from track 1 sector 3 end at track 2 sector 4.
    EXPECT_EQ(a[16 + 14], 3);
    EXPECT_EQ(a[16 + 15], 1);
    EXPECT_EQ(a[32 + 14], 4);
    EXPECT_EQ(a[32 + 15], 2);
}

// Hostile archives: each stops cleanly, the image is whole and lists the
// files converted before the stop.
struct HostileCase {
    const char *why;
    Bytes scl;
    int files;       // catalogue entries expected
    const char *out; // what standard output says
};

Bytes ManyFiles(int count, int sectors) {
    std::vector<DiskFile> files;
    for (int i = 0; i < count; i++) files.push_back({"f" + std::to_string(i), 'C', sectors, uint8_t(i)});
    return MakeScl(files);
}

TEST_F(Drives, HostileArchivesStopCleanly) {
    Bytes cut = MakeScl({{"one", 'C', 2, 1}, {"two", 'C', 3, 2}});
    cut.resize(9 + 28 + 512 + 100); // the second file's data is cut short
    Bytes headers_cut = MakeScl({{"one", 'C', 2, 1}});
    headers_cut[8] = 5; // five files said, one header there
    headers_cut.resize(9 + 14 + 3);
    Bytes lower = MakeScl({{"one", 'C', 1, 1}});
    memcpy(lower.data(), "sinclair", 8);
    const HostileCase kCases[] = {
        {"more than 128 files", ManyFiles(200, 1), 128, "image is full\n"},
        {"more than 2544 sectors", ManyFiles(11, 250), 10,
         "file is too long to fit in the image *trd_free=44 < size=250\n"},
        {"data cut short", cut, 1, nullptr},
        {"headers cut short", headers_cut, 0, nullptr},
        {"a wrong signature", Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'X', 1}, 0, "Wrong signature=SINCLAIX. \n"},
        {"the signature in small letters", lower, 1, ""},
        {"an empty file", Bytes{}, 0, "Wrong signature=. \n"},
    };
    std::string scl = scratch_.Path("h.scl"), trd = scratch_.Path("h.trd");
    for (const HostileCase &c : kCases) {
        SCOPED_TRACE(c.why);
        WriteAll(scl, c.scl);
        testing::internal::CaptureStdout();
        ConvertSclToTrd(scl.c_str(), trd.c_str());
        std::string out = testing::internal::GetCapturedStdout();
        if (c.out) EXPECT_EQ(out, c.out);
        else EXPECT_EQ(out, "SCL file " + scl + " is cut short.\n");
        Bytes image = ReadAll(trd);
        ASSERT_EQ(image.size(), size_t(kTrdImageSize));
        EXPECT_EQ(image[2048 + 228], c.files);
        EXPECT_EQ(image[2048 + 231], 0x10);
        int listed = 0;
        while (listed < 128 && image[size_t(listed) * 16] != 0) listed++;
        EXPECT_EQ(listed, c.files);
    }
}

TEST_F(Drives, TheConvertedImageGoesBesideTheSclUnlessThatNameIsTaken) {
    std::string scl = scratch_.Path("GAME.SCL"), beside = scratch_.Path("GAME.trd");
    WriteAll(scl, MakeScl({{"game", 'C', 4, 9}}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(AttachDiskFile(0, scl.c_str(), 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_STREQ(Drive(0).image_path, beside.c_str());
    EXPECT_EQ(ReadAll(beside).size(), size_t(kTrdImageSize));

    // GAME.trd is the user's now: a second conversion goes to the private directory.
    Bytes users = ReadAll(beside);
    users[5000] ^= 0xFF;
    WriteAll(beside, users);
    Log().clear();
    EXPECT_EQ(AttachDiskFile(1, scl.c_str(), 1), 0);
    EXPECT_EQ(ReadAll(beside), users);
    std::string fallback = Drive(1).image_path;
    EXPECT_NE(fallback, beside);
    EXPECT_EQ(fallback.substr(fallback.size() - 20), "/SCL_DiskB_Image.trd");
    struct stat st;
    ASSERT_EQ(stat(fallback.substr(0, fallback.size() - 20).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "MessageBoxInfo " + scl + " is converted into " + fallback +
                                 ", which is removed when the emulator ends unless the disk is written to.");
    Bytes converted = ReadAll(fallback);
    ASSERT_EQ(converted.size(), size_t(kTrdImageSize));
    EXPECT_EQ(Bytes(converted.begin(), converted.begin() + 4), (Bytes{'g', 'a', 'm', 'e'}));

    // Never written: removed at the end, directory and all.
    RemoveTemporaryImages();
    EXPECT_FALSE(Exists(fallback));
    EXPECT_FALSE(Exists(fallback.substr(0, fallback.size() - 20)));
}

TEST_F(Drives, AConvertedImageTheProgramWroteToIsKeptAndNamed) {
    std::string scl = scratch_.Path("w.scl"), beside = scratch_.Path("w.trd");
    WriteAll(scl, MakeScl({{"w", 'C', 1, 9}}));
    WriteAll(beside, Bytes{1});
    ASSERT_EQ(AttachDiskFile(2, scl.c_str(), 0), 0);
    std::string fallback = Drive(2).image_path;
    OutPortTRDOS(0xFF, 0x3E); // drive C
    OutPortTRDOS(0x5F, 1);
    OutPortTRDOS(0x1F, 0xA0);
    for (int i = 0; i < 256; i++) OutPortTRDOS(0x7F, 0x42);
    testing::internal::CaptureStdout();
    RemoveTemporaryImages();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              fallback + " holds what was written to the disk converted for drive C; it is kept.\n");
    EXPECT_EQ(ReadAll(fallback)[0], 0x42);
    unlink(fallback.c_str());
    rmdir(fallback.substr(0, fallback.size() - 20).c_str());
}

TEST_F(Drives, TheDialogSortsChosenFilesByTheirEnding) {
    std::string trd = scratch_.Path("Game.TRD");
    WriteAll(trd, MakeTrd({}));
    struct {
        std::string path;
        const char *warning;
        bool keep_open;
        const char *box; // the last recorded line, or null for none
    } const kCases[] = {
        {scratch_.Dir() + "/", "Directory selected !", false, nullptr},
        {"a.b", "Unknown file type !", false, nullptr},
        {scratch_.Path("notes.txt"), "Unknown file type !", false, nullptr},
        {scratch_.Path("x.fdi"), nullptr, true, "MessageBoxErr .FDI support not completed yet."},
        {trd, nullptr, false, nullptr},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        Log().clear();
        bool keep_open = false;
        const char *warning = DiskFileChosen(3, c.path.c_str(), &keep_open);
        EXPECT_STREQ(warning, c.warning);
        EXPECT_EQ(keep_open, c.keep_open);
        if (c.box) {
            EXPECT_EQ(Log().back(), c.box);
        }
    }
    EXPECT_STREQ(Drive(3).image_path, trd.c_str());
    EXPECT_EQ(Log().back(), "SetTextFieldText ddn " + trd);
}

TEST_F(Drives, TheDialogsFirstOpeningRecreatesAVanishedImage) {
    std::string path = scratch_.Path("gone.trd");
    WriteAll(path, MakeTrd({}));
    ASSERT_EQ(SelectTRDFile(0, path.c_str(), 0), 0);
    unlink(path.c_str());
    Log().clear();
    DiskDialogFirstShown();
    EXPECT_EQ(ReadAll(path), Bytes(size_t(kTrdImageSize), 0));
    EXPECT_NE(std::find(Log().begin(), Log().end(), "MessageBoxInfo " + path + " - No such file. Creating it."),
              Log().end());
    EXPECT_EQ(Log().back(), "SetTextFieldText ddn none");
}

} // namespace
