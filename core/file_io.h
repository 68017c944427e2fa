// Opening the user's files the way every reader and writer of the program
// must: a reader never blocks on a FIFO or device, never reads a special file
// and never reads more than the file held when it was opened; a writer never
// destroys the old file, never claims a success it did not have, refuses a
// target the user may not write and writes through a symbolic link.
// The caller prints or shows its own message; these only report -1 and errno.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>
#include <vector>

// Opens a regular file (a link to one is followed) for reading in binary
// mode. The open itself does not block; the stream returned reads normally.
// *size (when given) receives the size fstat reported. Null and errno
// (EINVAL for anything that is not a regular file) on failure.
FILE *OpenRegularFile(const char *path, long long *size);

// Reads a whole regular file of at most max_size bytes (EFBIG when larger).
// 0 on success, -1 with errno set; data is left empty on failure.
int ReadRegularFile(const char *path, std::vector<uint8_t> &data, size_t max_size);

// A file being saved: written as a hidden temporary ".NAME.morvelin-XXXXXX"
// in the target's directory and renamed over the target by SafeFileCommit.
struct SafeFile {
    FILE *stream = nullptr;    // write the contents here (fwrite, fprintf)
    char target[4096] = "";    // the file finally replaced (a link's target)
    char temp[4096 + 32] = ""; // the temporary beside it
    mode_t mode = 0;           // the mode the result gets
};

// Creates the temporary. -1 with errno when the name does not fit, the
// directory cannot take a new file, or the target exists and the user may
// not write it (EACCES) or it is not a regular file (EINVAL).
int SafeFileCreate(SafeFile &f, const char *path);
// Flushes, syncs and closes the temporary and renames it over the target.
// -1 with errno on any failure: the temporary is removed, the target is as
// it was.
int SafeFileCommit(SafeFile &f);
// Drops the temporary; the target is untouched.
void SafeFileAbort(SafeFile &f);
