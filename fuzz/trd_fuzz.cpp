// A TRD image of any size and content attached to drive A and worked by
// the controller: the input's first bytes choose the commands (seek, read
// one sector or a track, read address, write a sector). Reads give the
// image's own bytes or report RECORD NOT FOUND; writes land at the sector's
// offset and never make the file longer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/betadisk.h"
#include "disk/drives.h"
#include "fuzz/fuzz_input.h"

static std::string trd_path;
static int64_t fake_ms = 0;
static int64_t FakeNow() { return fake_ms; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("trd");
    trd_path = FuzzPath("f.trd");
    FdcSetClock(FakeNow);
    return 0;
}

static std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> d;
    FILE *f = fopen(trd_path.c_str(), "rb");
    if (!f) return d;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    return d;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2 * size_t(kTrdImageSize)) return 0;
    FuzzWrite(trd_path, data, size);
    DrivesReset();
    FdcReset();
    if (SelectTRDFile(0, trd_path.c_str(), 0) != 0) abort();
    std::vector<uint8_t> image(data, data + size);
    for (size_t k = 0; k + 3 <= size && k < 24; k += 3) {
        uint8_t op = data[k], track = data[k + 1], sector = data[k + 2];
        fake_ms += 1000;
        OutPortTRDOS(0xFF, uint8_t(0x2C | ((op & 0x10) ? 0x10 : 0))); // drive A, either side
        int side = (op & 0x10) ? 0 : 1;
        OutPortTRDOS(0x7F, track);
        OutPortTRDOS(0x1F, 0x18);
        OutPortTRDOS(0x5F, sector);
        size_t track_at = (size_t(track) * 2 + size_t(side)) * 16 * 256;
        switch (op & 3) {
        case 0: { // one sector
            OutPortTRDOS(0x1F, 0x80);
            size_t at = track_at + (size_t(sector) - 1) * 256;
            bool there = sector >= 1 && sector <= 16 && at + 256 <= image.size();
            for (int i = 0; i < 256; i++) {
                uint8_t b = InPortTRDOS(0x7F);
                if (there && b != image[at + size_t(i)]) abort();
            }
            if (!there && (InPortTRDOS(0x1F) & 0x10) == 0) abort();
            break;
        }
        case 1: // the whole track
            OutPortTRDOS(0x1F, 0x90);
            for (int i = 0; i < 4200; i++) InPortTRDOS(0x7F);
            break;
        case 2: // read address
            OutPortTRDOS(0x1F, 0xC0);
            if (InPortTRDOS(0x7F) != track) abort();
            break;
        case 3: { // write a sector
            OutPortTRDOS(0x1F, 0xA0);
            size_t at = track_at + (size_t(sector) - 1) * 256;
            bool there = sector >= 1 && sector <= 16 && at + 256 <= image.size();
            for (int i = 0; i < 256; i++) OutPortTRDOS(0x7F, uint8_t(op + i));
            if (there)
                for (int i = 0; i < 256; i++) image[at + size_t(i)] = uint8_t(op + i);
            break;
        }
        }
    }
    if (ReadBack() != image) abort();
    return 0;
}
