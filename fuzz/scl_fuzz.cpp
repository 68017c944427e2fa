// The SCL conversion over arbitrary bytes: whatever the archive says, the
// image is a whole 655360-byte TRD whose catalogue, free-space count and
// file positions agree, and every file it lists holds the archive's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/drives.h"
#include "fuzz/fuzz_input.h"

static std::string scl_path, trd_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    FuzzSetUp("scl");
    scl_path = FuzzPath("f.scl");
    trd_path = FuzzPath("f.trd");
    return 0;
}

static std::vector<uint8_t> ReadBack(const std::string &path) {
    std::vector<uint8_t> d;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return d;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    return d;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzWrite(scl_path, data, size);
    ConvertSclToTrd(scl_path.c_str(), trd_path.c_str());
    std::vector<uint8_t> t = ReadBack(trd_path);
    if (t.size() != size_t(kTrdImageSize)) abort();
    const uint8_t *info = &t[2048];
    int files = info[228], free_sectors = info[229] | info[230] << 8;
    if (files > 128 || info[231] != 0x10 || info[227] != 0x16) abort();
    int used = 0, sector = 0, track = 1;
    size_t in = 9 + 14 * size_t(size > 8 ? data[8] : 0); // the archive's first data byte
    for (int i = 0; i < files; i++) {
        const uint8_t *e = &t[size_t(i) * 16];
        if (memcmp(e, data + 9 + 14 * size_t(i), 14) != 0) abort();
        if (e[14] != sector || e[15] != track) abort();
        size_t length = size_t(e[13]) * 256, at = size_t(track) * 4096 + size_t(sector) * 256;
        if (in + length > size || memcmp(&t[at], data + in, length) != 0) abort();
        in += length;
        used += e[13];
        sector += e[13];
        track += sector / 16;
        sector %= 16;
    }
    if (free_sectors + used != 2544 || info[225] != sector || info[226] != track) abort();
    return 0;
}
