// Safe reading and saving of the user's files; see file_io.h. Reading goes
// through O_NONBLOCK so that a FIFO or a tty given as an image cannot hang
// the open, and through fstat so that only a regular file is read. Saving
// writes beside the target and renames, so a failure at any step leaves the
// old file as it was.
#include "core/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE *OpenRegularFile(const char *path, long long *size) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
        return nullptr;
    }
    if (size) *size = (long long)st.st_size;
    return f;
}

int ReadRegularFile(const char *path, std::vector<uint8_t> &data, size_t max_size) {
    data.clear();
    long long size = 0;
    FILE *f = OpenRegularFile(path, &size);
    if (!f) return -1;
    if (size < 0 || (unsigned long long)size > max_size) {
        fclose(f);
        errno = EFBIG;
        return -1;
    }
    data.resize(size_t(size));
    size_t got = size ? fread(data.data(), 1, data.size(), f) : 0;
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        data.clear();
        errno = EIO;
        return -1;
    }
    data.resize(got); // a file that shrank since fstat reads as what is left
    return 0;
}

namespace {

// Follows a chain of symbolic links to the name that will be replaced, so a
// link kept in a dotfiles repository stays a link.
bool ResolveTarget(const char *path, char *out, size_t out_size) {
    char current[4096];
    if (snprintf(current, sizeof current, "%s", path) >= int(sizeof current)) return false;
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (snprintf(out, out_size, "%s", current) >= int(out_size)) return false;
            return true;
        }
        char link[4096];
        ssize_t n = readlink(current, link, sizeof link - 1);
        if (n < 0) return false;
        link[n] = 0;
        char next[4096];
        const char *slash = strrchr(current, '/');
        if (link[0] == '/' || !slash) {
            if (snprintf(next, sizeof next, "%s", link) >= int(sizeof next)) return false;
        } else {
            int dir_len = int(slash - current) + 1;
            if (snprintf(next, sizeof next, "%.*s%s", dir_len, current, link) >= int(sizeof next))
                return false;
        }
        memcpy(current, next, sizeof current);
    }
    errno = ELOOP;
    return false;
}

} // namespace

int SafeFileCreate(SafeFile &f, const char *path) {
    f = SafeFile();
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    if (!ResolveTarget(path, f.target, sizeof f.target)) {
        if (errno == 0) errno = ENAMETOOLONG;
        return -1;
    }
    struct stat st;
    if (stat(f.target, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = EINVAL;
            return -1;
        }
        if (access(f.target, W_OK) != 0) {
            errno = EACCES;
            return -1;
        }
        f.mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        f.mode = 0644 & ~mask;
    }
    const char *slash = strrchr(f.target, '/');
    int dir_len = slash ? int(slash - f.target) + 1 : 0;
    const char *base = f.target + dir_len;
    if (snprintf(f.temp, sizeof f.temp, "%.*s.%s.morvelin-XXXXXX", dir_len, f.target, base) >=
        int(sizeof f.temp)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = mkstemp(f.temp);
    if (fd < 0) {
        f.temp[0] = 0;
        return -1;
    }
    f.stream = fdopen(fd, "wb");
    if (!f.stream) {
        int e = errno;
        close(fd);
        unlink(f.temp);
        f.temp[0] = 0;
        errno = e;
        return -1;
    }
    return 0;
}

int SafeFileCommit(SafeFile &f) {
    if (!f.stream) {
        errno = EBADF;
        return -1;
    }
    bool ok = !ferror(f.stream) && fflush(f.stream) == 0;
    int e = ok ? 0 : (errno ? errno : EIO);
    if (ok && fchmod(fileno(f.stream), f.mode) != 0) ok = false, e = errno;
    if (ok && fsync(fileno(f.stream)) != 0) ok = false, e = errno;
    if (fclose(f.stream) != 0 && ok) ok = false, e = errno;
    f.stream = nullptr;
    if (ok && rename(f.temp, f.target) != 0) ok = false, e = errno;
    if (!ok) {
        unlink(f.temp);
        f.temp[0] = 0;
        errno = e ? e : EIO;
        return -1;
    }
    f.temp[0] = 0;
    return 0;
}

void SafeFileAbort(SafeFile &f) {
    if (f.stream) fclose(f.stream);
    f.stream = nullptr;
    if (f.temp[0]) unlink(f.temp);
    f.temp[0] = 0;
}
