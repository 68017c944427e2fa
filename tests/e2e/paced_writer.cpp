// Writes a file into a FIFO (or any file) at a fixed byte rate, as a tape
// recorder feeds a sound card: a chunk at a time on a schedule of the
// monotonic clock, so the rate holds over the whole file whatever each
// write costs.
// usage: e2e-paced-writer BYTES_PER_SECOND CHUNK_BYTES INPUT OUTPUT
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: e2e-paced-writer BYTES_PER_SECOND CHUNK_BYTES INPUT OUTPUT\n");
        return 2;
    }
    const long rate = atol(argv[1]), chunk = atol(argv[2]);
    if (rate <= 0 || chunk <= 0) return 2;
    FILE *in = fopen(argv[3], "rb");
    if (!in) {
        perror(argv[3]);
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    const int out = open(argv[4], O_WRONLY);
    if (out == -1) {
        perror(argv[4]);
        return 1;
    }
    std::vector<char> buf(static_cast<size_t>(chunk));
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long long sent = 0;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), in)) > 0) {
        for (size_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return 1;
            done += size_t(w);
        }
        sent += (long long)n;
        // The next chunk is due when the bytes sent so far have had their time.
        const long long due_ns = sent * 1000000000LL / rate;
        timespec due = start;
        due.tv_sec += time_t(due_ns / 1000000000LL);
        due.tv_nsec += long(due_ns % 1000000000LL);
        if (due.tv_nsec >= 1000000000L) {
            due.tv_nsec -= 1000000000L;
            due.tv_sec++;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
    }
    close(out);
    fclose(in);
    return 0;
}
