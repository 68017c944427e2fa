// Runs a piece of a test as an ordinary user. Root writes through read-only
// modes, so a check that a read-only file is refused means nothing as root:
// there the piece runs in a child process that has become nobody (65534).
// The child's message boxes and other seam calls come back as log lines.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

constexpr uid_t kNobody = 65534;

// True when f ran to its end; log receives what the seam was asked meanwhile.
inline bool AsUnprivilegedUser(const std::function<void()> &f, std::vector<std::string> &log) {
    log.clear();
    int out[2];
    if (pipe(out) != 0) return false;
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                               setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(99);
        UiLog().clear();
        f();
        fflush(stdout);
        for (const std::string &line : UiLog()) {
            std::string l = line + "\n";
            if (write(out[1], l.data(), l.size()) != ssize_t(l.size())) _exit(98);
        }
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        log.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
