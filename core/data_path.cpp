// The working directory first, then the installed data directory; see
// data_path.h.
#include "core/data_path.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#ifndef MORVELIN_DATADIR
#define MORVELIN_DATADIR "/usr/local/share/morvelin"
#endif

const char *InstalledDataDir() {
    const char *env = getenv("MORVELIN_DATADIR");
    return env && *env ? env : MORVELIN_DATADIR;
}

std::string DataFilePath(const char *relative) {
    if (access(relative, F_OK) == 0) return relative;
    std::string installed = std::string(InstalledDataDir()) + "/" + relative;
    if (access(installed.c_str(), F_OK) == 0) return installed;
    return relative;
}

void PrintDataFileSearched(const char *relative) {
    char cwd[4096];
    const char *here = getcwd(cwd, sizeof cwd) ? cwd : ".";
    printf("%s was looked for in %s/ and in %s/\n", relative, here, InstalledDataDir());
}
