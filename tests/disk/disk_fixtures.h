// What the disk tests share: a scratch directory, TRD images and SCL
// archives built from a list of files (as TR-DOS lays them out), whole-file
// reads, a controller clock the test moves by hand, and the headless runner.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk/betadisk.h"
#include "disk/drives.h"
#include "tools/ui_headless.h"

namespace disk_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string &path, const Bytes &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A file for the catalogue: its 8-character name, type and whole sectors.
struct DiskFile {
    std::string name; // padded with spaces to 8
    char type;
    int sectors;
    uint8_t fill; // each data byte is fill + its offset, so misplaced data shows
};

inline Bytes FileData(const DiskFile &f) {
    Bytes d(size_t(f.sectors) * 256);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = uint8_t(f.fill + i + i / 256);
    return d;
}

// The 14 header bytes: name, type, start, length, length in sectors.
inline Bytes Header(const DiskFile &f) {
    Bytes h(14, ' ');
    for (size_t i = 0; i < 8 && i < f.name.size(); i++)
        h[i] = uint8_t(f.name[i]);
    h[8] = uint8_t(f.type);
    h[9] = 0x00, h[10] = 0x80;        // start 32768
    int length = f.sectors * 256 - 5; // a byte length under the sectors
    h[11] = uint8_t(length), h[12] = uint8_t(length >> 8);
    h[13] = uint8_t(f.sectors);
    return h;
}

// An SCL archive of the files, with its checksum.
inline Bytes MakeScl(const std::vector<DiskFile> &files) {
    Bytes s = {'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', uint8_t(files.size())};
    for (const DiskFile &f : files) {
        Bytes h = Header(f);
        s.insert(s.end(), h.begin(), h.end());
    }
    for (const DiskFile &f : files) {
        Bytes d = FileData(f);
        s.insert(s.end(), d.begin(), d.end());
    }
    uint32_t sum = 0;
    for (uint8_t b : s)
        sum += b;
    for (int i = 0; i < 4; i++)
        s.push_back(uint8_t(sum >> (8 * i)));
    return s;
}

// A formatted TRD image holding the files one after the other from track 1.
inline Bytes MakeTrd(const std::vector<DiskFile> &files, long size = kTrdImageSize) {
    Bytes t(size_t(kTrdImageSize), 0);
    int sector = 0, track = 1, free_sectors = 2544;
    for (size_t i = 0; i < files.size(); i++) {
        Bytes h = Header(files[i]), d = FileData(files[i]);
        memcpy(&t[i * 16], h.data(), 14);
        t[i * 16 + 14] = uint8_t(sector), t[i * 16 + 15] = uint8_t(track);
        memcpy(&t[size_t(track) * 4096 + size_t(sector) * 256], d.data(), d.size());
        sector += files[i].sectors;
        track += sector / 16;
        sector %= 16;
        free_sectors -= files[i].sectors;
    }
    uint8_t *info = &t[2048];
    info[225] = uint8_t(sector), info[226] = uint8_t(track), info[227] = 0x16;
    info[228] = uint8_t(files.size());
    info[229] = uint8_t(free_sectors), info[230] = uint8_t(free_sectors >> 8), info[231] = 0x10;
    t.resize(size_t(size));
    return t;
}

// The bytes of sector s (1-16) of cylinder c, side h in a TRD image.
inline size_t SectorAt(int c, int h, int s) { return size_t(((c * 2 + h) * 16 + s - 1) * 256); }

// The controller's clock, moved by the test.
inline int64_t &FakeMs() {
    static int64_t ms = 0;
    return ms;
}
inline int64_t FakeNow() { return FakeMs(); }

// A private scratch directory, removed with everything in it.
class Scratch {
  public:
    Scratch() {
        std::string t = testing::TempDir() + "morvelin-disk-XXXXXX";
        dir_ = mkdtemp(&t[0]) ? t : "";
    }
    ~Scratch() {
        if (!dir_.empty())
            std::system(("chmod -R u+rwX '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'").c_str());
    }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &Dir() const { return dir_; }

  private:
    std::string dir_;
};

// The drives, the controller and the recorded seam as at start-up.
inline void ResetDisk() {
    RemoveTemporaryImages();
    DrivesReset();
    FdcReset();
    FdcSetClock(FakeNow);
    FakeMs() = 100000;
    HeadlessUiLog().clear();
    headless_ui_record = true;
}

inline bool HaveTool(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct RunResult {
    int status;
    std::string out, err;
};

// The headless runner with the arguments, from the disk test root.
inline RunResult RunHeadless(const std::string &args) {
    const std::string err =
        testing::TempDir() + "headless_disk." + std::to_string(getpid()) + ".err"; // one per test process
    std::string cmd =
        "cd " MORVELIN_DISK_TESTROOT " && " MORVELIN_BUILD_DIR "/morvelin-headless " + args + " 2>" + err;
    RunResult r{-1, "", ""};
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        r.out += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    Bytes e = ReadAll(err);
    r.err.assign(e.begin(), e.end());
    remove(err.c_str());
    return r;
}

} // namespace disk_test
