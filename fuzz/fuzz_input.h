// What the file readers' fuzz targets share: the input written as a file in
// a private scratch directory (removed at exit), standard output silenced
// (readers print on every run) and a headless machine that records nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory.h"
#include "tools/ui_headless.h"

inline std::string &FuzzDir() {
    static std::string dir;
    return dir;
}

inline std::vector<std::string> &FuzzFiles() {
    static std::vector<std::string> files;
    return files;
}

inline void FuzzSetUp(const char *tag) {
    std::string tmpl = std::string("/tmp/morvelin-") + tag + "-fuzz-XXXXXX";
    if (!mkdtemp(&tmpl[0])) abort();
    FuzzDir() = tmpl;
    if (!freopen("/dev/null", "w", stdout)) abort();
    headless_ui_record = false;
    SetXlibDrawing(0);
    FuzzFiles(); // made before the handler is registered, so it outlives it
    atexit([] {
        for (const std::string &f : FuzzFiles()) unlink(f.c_str());
        rmdir(FuzzDir().c_str());
    });
}

// The path of `name` in the scratch directory.
inline std::string FuzzPath(const char *name) {
    std::string path = FuzzDir() + "/" + name;
    FuzzFiles().push_back(path);
    return path;
}

inline void FuzzWrite(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}
