// The capture device of the real-tape input: an OSS character device set up
// through its ioctls, a FIFO or regular file of raw PCM, or ALSA capture.
// Every read can be cut short from another thread through an eventfd, which
// is how the capture workers are paused between two reads; nothing here
// knows about the workers or the tape.
// Not here: any conversion of the samples (the caller reads them as they
// come), resampling, or a mixer.
#include "sound/capture.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/msgbox.h"

namespace {

constexpr char kAlsaPrefix[] = "alsa:";
constexpr int kAlsaMostFds = 8; // poll descriptors of a PCM we take

snd_pcm_t *Pcm(void *p) { return static_cast<snd_pcm_t *>(p); }

// ALSA's own diagnostics repeat what the step messages already say.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

void FailedOpen(const char *path, const CaptureFormat &f) {
    perror(path);
    char text[400];
    snprintf(text, sizeof text, "Unable open %s for reading. %s failed.", path, f.setup);
    MessageBoxErr(text);
}

long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Milliseconds left of a timeout begun at `start`; -1 for none.
int LeftMs(int timeout_ms, long long start) {
    if (timeout_ms < 0) return -1;
    long long left = start + timeout_ms - NowMs();
    return left > 0 ? int(left) : 0;
}

} // namespace

int CaptureFragment(const CaptureFormat &f) {
    int n = 7;
    if (f.rate > 8000) n++;
    if (f.rate > 16000) n++;
    if (f.rate > 32000) n++;
    if (f.bits > 8) n++;
    if (f.channels > 1) n++;
    return 0x80000 + n;
}

CaptureDevice::~CaptureDevice() {
    Close();
    if (wake_ != -1) close(wake_);
}

int CaptureDevice::Open(const char *path, const CaptureFormat &format) {
    Close();
    if (wake_ == -1) wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    frame_bytes_ = (format.bits > 8 ? 2 : 1) * (format.channels > 1 ? 2 : 1);
    struct stat st;
    const bool exists = stat(path, &st) == 0;
    int result;
    if (exists && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) {
        result = OpenFd(path, format, S_ISFIFO(st.st_mode));
        if (result == 0) backend_ = Backend::Raw;
        regular_ = result == 0 && S_ISREG(st.st_mode);
    } else if (exists) {
        result = OpenFd(path, format, false);
        if (result == 0) result = SetUpOss(path, format);
        if (result == 0) backend_ = Backend::Oss;
    } else {
        result = OpenAlsa(path, format);
        if (result == 0) backend_ = Backend::Alsa;
    }
    return result;
}

// First a non-blocking open to see that the device is there (an OSS device
// busy elsewhere would block), then the open for reading. A FIFO keeps its
// first descriptor, made blocking: a blocking open would wait for a writer.
int CaptureDevice::OpenFd(const char *path, const CaptureFormat &f, bool fifo) {
    int probe = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe == -1) {
        FailedOpen(path, f);
        return -1;
    }
    if (fifo) {
        if (fcntl(probe, F_SETFL, fcntl(probe, F_GETFL) & ~O_NONBLOCK) == -1) {
            FailedOpen(path, f);
            close(probe);
            return -1;
        }
        fd_ = probe;
        return 0;
    }
    close(probe);
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ == -1) {
        FailedOpen(path, f);
        return -1;
    }
    return 0;
}

int CaptureDevice::SetUpOss(const char *path, const CaptureFormat &f) {
    auto fail = [&](const char *error) {
        perror(error);
        close(fd_);
        fd_ = -1;
        return -1;
    };
    int v = f.bits;
    if (ioctl(fd_, SNDCTL_DSP_SAMPLESIZE, &v) == -1 || v != f.bits) {
        printf("Unable set samplesize = %d. %s failed.\n", f.bits, f.setup);
        return fail("SNDCTL_DSP_SAMPLESIZE");
    }
    v = f.channels > 1 ? 1 : 0;
    if (ioctl(fd_, SNDCTL_DSP_STEREO, &v) == -1) {
        printf("Unable to set stereo. %s failed.\n", f.setup);
        return fail(path);
    }
    v = f.rate;
    if (ioctl(fd_, SNDCTL_DSP_SPEED, &v) == -1) {
        printf("Unable to set audio speed = %d. %s failed.\n", f.rate, f.setup);
        return fail(path);
    }
    if (f.set_format) {
        v = AFMT_U16_LE;
        if (ioctl(fd_, SNDCTL_DSP_SETFMT, &v) == -1) {
            printf("Unable to set audio format. %s failed.\n", f.setup);
            return fail("SNDCTL_DSP_SETFMT");
        }
    }
    if (f.set_fragment) {
        v = CaptureFragment(f);
        if (ioctl(fd_, SNDCTL_DSP_SETFRAGMENT, &v) == -1) return fail("SNDCTL_DSP_SETFRAGMENT");
    }
    return 0;
}

int CaptureDevice::OpenAlsa(const char *path, const CaptureFormat &f) {
    static bool quiet = false;
    if (!quiet) snd_lib_error_set_handler(QuietAlsa);
    quiet = true;
    const char *name = "default";
    if (strncmp(path, kAlsaPrefix, sizeof kAlsaPrefix - 1) == 0 && path[sizeof kAlsaPrefix - 1])
        name = path + sizeof kAlsaPrefix - 1;
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        fprintf(stderr, "%s: %s\n", name, snd_strerror(err));
        char text[400];
        snprintf(text, sizeof text, "Unable open %s for reading. %s failed.", path, f.setup);
        MessageBoxErr(text);
        return -1;
    }
    auto fail = [&](const char *label, int e) {
        fprintf(stderr, "%s: %s\n", label, snd_strerror(e));
        snd_pcm_close(pcm);
        return -1;
    };
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw,
                                            f.bits > 8 ? SND_PCM_FORMAT_U16_LE : SND_PCM_FORMAT_U8)) < 0) {
        printf("Unable set samplesize = %d. %s failed.\n", f.bits, f.setup);
        return fail("SNDCTL_DSP_SAMPLESIZE", err);
    }
    if ((err = snd_pcm_hw_params_set_channels(pcm, hw, unsigned(f.channels))) < 0) {
        printf("Unable to set stereo. %s failed.\n", f.setup);
        return fail(name, err);
    }
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_rate(pcm, hw, unsigned(f.rate), 0)) < 0) {
        printf("Unable to set audio speed = %d. %s failed.\n", f.rate, f.setup);
        return fail(name, err);
    }
    // The OSS fragments in frames: the same latency as on OSS.
    snd_pcm_uframes_t period = snd_pcm_uframes_t((1 << (CaptureFragment(f) & 0xFFFF)) / frame_bytes_);
    snd_pcm_uframes_t buffer = 8 * period;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 ||
        (err = snd_pcm_hw_params(pcm, hw)) < 0 || (err = snd_pcm_prepare(pcm)) < 0 ||
        (err = snd_pcm_start(pcm)) < 0)
        return fail("SNDCTL_DSP_SETFRAGMENT", err);
    pcm_ = pcm;
    return 0;
}

void CaptureDevice::Close() {
    if (fd_ != -1) close(fd_);
    fd_ = -1;
    if (pcm_) snd_pcm_close(Pcm(pcm_));
    pcm_ = nullptr;
    backend_ = Backend::None;
    regular_ = false;
}

void CaptureDevice::Interrupt() {
    if (wake_ == -1) return;
    const uint64_t one = 1;
    ssize_t r = write(wake_, &one, sizeof one);
    (void)r;
}

void CaptureDevice::ClearInterrupt() {
    if (wake_ == -1) return;
    uint64_t v;
    ssize_t r = read(wake_, &v, sizeof v);
    (void)r;
}

int CaptureDevice::Read(void *buffer, int bytes, int timeout_ms, bool *ended) {
    *ended = false;
    bytes -= bytes % frame_bytes_;
    if (bytes <= 0) return 0;
    int got = 0;
    switch (backend_) {
    case Backend::Oss:
    case Backend::Raw: got = ReadFd(static_cast<uint8_t *>(buffer), bytes, timeout_ms, ended); break;
    case Backend::Alsa: got = ReadAlsa(static_cast<uint8_t *>(buffer), bytes, timeout_ms, ended); break;
    default: *ended = true; return 0;
    }
    return got - got % frame_bytes_; // a part of a frame is no sample
}

int CaptureDevice::ReadFd(uint8_t *p, int bytes, int timeout_ms, bool *ended) {
    int got = 0;
    if (regular_) { // a regular file never waits: read it straight
        while (got < bytes) {
            ssize_t n = read(fd_, p + got, size_t(bytes - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *ended = true;
                break;
            }
            got += int(n);
        }
        return got;
    }
    const long long start = timeout_ms < 0 ? 0 : NowMs();
    while (got < bytes) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int r = poll(fds, wake_ == -1 ? 1 : 2, LeftMs(timeout_ms, start));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (fds[1].revents & POLLIN)) break; // a timeout, a failure or an interrupt
        ssize_t n = read(fd_, p + got, size_t(bytes - got));
        if (n > 0) {
            got += int(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else { // the end of the file, a FIFO without a writer, or an error
            *ended = true;
            break;
        }
    }
    return got;
}

int CaptureDevice::ReadAlsa(uint8_t *p, int bytes, int timeout_ms, bool *ended) {
    snd_pcm_t *pcm = Pcm(pcm_);
    const long long start = NowMs();
    int got = 0;
    bool recovered = false;
    while (got < bytes) {
        snd_pcm_sframes_t r = snd_pcm_readi(pcm, p + got, snd_pcm_uframes_t((bytes - got) / frame_bytes_));
        if (r > 0) {
            got += int(r) * frame_bytes_;
            continue;
        }
        if (r == -EAGAIN || r == 0) {
            pollfd fds[kAlsaMostFds + 1];
            int n = snd_pcm_poll_descriptors(pcm, fds, kAlsaMostFds);
            if (n < 0) n = 0;
            fds[n] = {wake_, POLLIN, 0};
            int w = poll(fds, nfds_t(n + 1), LeftMs(timeout_ms, start));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0 || (fds[n].revents & POLLIN)) break;
            continue;
        }
        // An overrun (nobody read for a while) restarts the stream once.
        if (recovered || snd_pcm_recover(pcm, int(r), 1) < 0 || snd_pcm_start(pcm) < 0) {
            *ended = true;
            break;
        }
        recovered = true;
    }
    return got;
}
