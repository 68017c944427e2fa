// Reading only regular files without blocking, and saving without ever
// losing the old file.
#include "core/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ScratchDir {
    std::string path;
    ScratchDir() {
        char tmpl[] = "/tmp/morvelin-fileio.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~ScratchDir() { system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const char *name) const { return path + "/" + name; }
    // Names in the directory, to see that no temporary is left.
    int Entries() const {
        int n = 0;
        DIR *d = opendir(path.c_str());
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
        closedir(d);
        return n;
    }
};

void WriteText(const std::string &path, const char *text, mode_t mode = 0644) {
    FILE *f = fopen(path.c_str(), "w");
    fputs(text, f);
    fclose(f);
    chmod(path.c_str(), mode);
}

std::string ReadText(const std::string &path) {
    std::vector<uint8_t> data;
    EXPECT_EQ(ReadRegularFile(path.c_str(), data, 1 << 20), 0) << path;
    return std::string(data.begin(), data.end());
}

int Save(const std::string &path, const char *text) {
    SafeFile f;
    if (SafeFileCreate(f, path.c_str()) != 0) return -1;
    fputs(text, f.stream);
    return SafeFileCommit(f);
}

} // namespace

TEST(FileIo, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    ScratchDir dir;
    WriteText(dir / "tape.tap", "abc");
    symlink((dir / "tape.tap").c_str(), (dir / "link.tap").c_str());
    mkfifo((dir / "fifo.tap").c_str(), 0600); // no writer: a blocking open would hang here
    symlink("/dev/zero", (dir / "zero.tap").c_str());
    struct Case {
        std::string path;
        bool opens;
        int error;
        const char *why;
    } cases[] = {
        {dir / "tape.tap", true, 0, "a regular file"},
        {dir / "link.tap", true, 0, "a link to a regular file"},
        {dir / "fifo.tap", false, EINVAL, "a FIFO neither blocks nor opens"},
        {dir / "zero.tap", false, EINVAL, "a device through a link"},
        {dir.path, false, EINVAL, "a directory"},
        {dir / "missing.tap", false, ENOENT, "no such file"},
    };
    for (const Case &c : cases) {
        long long size = -1;
        errno = 0;
        FILE *f = OpenRegularFile(c.path.c_str(), &size);
        EXPECT_EQ(f != nullptr, c.opens) << c.why;
        if (f) {
            EXPECT_EQ(size, 3) << c.why;
            EXPECT_EQ(fgetc(f), 'a') << c.why;
            fclose(f);
        } else {
            EXPECT_EQ(errno, c.error) << c.why;
        }
    }
}

TEST(FileIo, ReadingStopsAtTheLimit) {
    ScratchDir dir;
    WriteText(dir / "f", "0123456789");
    std::vector<uint8_t> data;
    EXPECT_EQ(ReadRegularFile((dir / "f").c_str(), data, 10), 0);
    EXPECT_EQ(data.size(), 10u);
    EXPECT_EQ(ReadRegularFile((dir / "f").c_str(), data, 9), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(data.empty());
}

TEST(FileIo, ASaveReplacesTheFileKeepingItsModeAndLeavesNoTemporary) {
    ScratchDir dir;
    WriteText(dir / "old.z80", "old", 0600);
    ASSERT_EQ(Save(dir / "old.z80", "new"), 0);
    EXPECT_EQ(ReadText(dir / "old.z80"), "new");
    struct stat st;
    stat((dir / "old.z80").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private file stays private";

    mode_t mask = umask(022);
    ASSERT_EQ(Save(dir / "fresh.z80", "x"), 0);
    umask(mask);
    stat((dir / "fresh.z80").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file: 0644 under the umask";
    EXPECT_EQ(dir.Entries(), 2) << "no temporary left";
}

TEST(FileIo, ASaveWritesThroughALinkAndAnAbortKeepsTheOldFile) {
    ScratchDir dir;
    mkdir((dir / "dotfiles").c_str(), 0700);
    WriteText(dir / "dotfiles/morvelin", "old");
    symlink("dotfiles/morvelin", (dir / ".morvelin").c_str()); // relative, as users make them
    ASSERT_EQ(Save(dir / ".morvelin", "new"), 0);
    struct stat st;
    ASSERT_EQ(lstat((dir / ".morvelin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    EXPECT_EQ(ReadText(dir / "dotfiles/morvelin"), "new");

    SafeFile f;
    ASSERT_EQ(SafeFileCreate(f, (dir / "dotfiles/morvelin").c_str()), 0);
    EXPECT_NE(strstr(f.temp, "/dotfiles/.morvelin.morvelin-"), nullptr) << f.temp;
    fputs("half", f.stream);
    SafeFileAbort(f);
    EXPECT_EQ(ReadText(dir / "dotfiles/morvelin"), "new");
    EXPECT_EQ(dir.Entries(), 2);
}

TEST(FileIo, ACommitThatCannotBeCompletedKeepsTheOldFile) {
    ScratchDir dir;
    WriteText(dir / "keep", "old");
    SafeFile f;
    ASSERT_EQ(SafeFileCreate(f, (dir / "keep").c_str()), 0);
    fputs("new", f.stream);
    unlink(f.temp); // the directory lost the temporary: the rename must fail
    EXPECT_EQ(SafeFileCommit(f), -1);
    EXPECT_EQ(ReadText(dir / "keep"), "old");
}

TEST(FileIo, AnOrdinaryUserCannotReplaceAReadOnlyFile) {
    // Root writes through any mode, so the refusal is checked as nobody.
    ScratchDir dir;
    chmod(dir.path.c_str(), 0777);
    WriteText(dir / "locked.z80", "old", 0444);
    chown((dir / "locked.z80").c_str(), 65534, 65534);
    pid_t child = fork();
    if (child == 0) {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        SafeFile f;
        int r = SafeFileCreate(f, (dir / "locked.z80").c_str());
        _exit(r == -1 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become an ordinary user here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(dir / "locked.z80"), "old");
    EXPECT_EQ(dir.Entries(), 1);
}
