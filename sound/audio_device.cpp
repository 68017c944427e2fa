// The sound output device behind one set of OSS-like steps: open
// non-blocking, reopen blocking unless the capture needs non-blocking, set
// 16-bit stereo and the rate, ask for eight fragments of about 93 ms in all.
// Three backends share them: OSS through its ioctls, a FIFO or regular file
// that receives the raw samples (a FIFO's pipe is sized like the fragments,
// so its reader paces the writes), and ALSA with the same buffer size.
// Every failure prints the message of its step, as on OSS.
#include "sound/audio_device.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/speed_calc.h"
#include "core/msgbox.h"
#include "sound/sound.h"
#include "tape/tape.h"

namespace {

enum class Backend { None, Oss, Raw, Alsa };

// The open device and the settings it is opened with.
struct AudioDevice {
    char name[SOUND_DEVICE_NAME_SIZE] = {};           // the output device (audio_name)
    char recording_name[SOUND_DEVICE_NAME_SIZE] = {}; // the real-tape input's capture device
    int rate = 44100;                                 // device rate: 11025, 22050 or 44100 Hz
    // Samples a frame at 44100, 22050 and 11025 Hz.
    int ticks_per_frame = 882, ticks_per_frame_2 = 441, ticks_per_frame_4 = 220;

    Backend backend = Backend::None;
    int fd = -1;              // OSS, FIFO or file; -1 for ALSA or none
    snd_pcm_t *pcm = nullptr; // the ALSA backend's PCM
    bool blocking = false;    // writes wait until the device takes everything
    int buffer_bytes = 0;     // what the device buffers before a write blocks; 0 unknown
    // The error of the last failed write: errno, or ALSA's negative code.
    int write_errno = 0, write_alsa_error = 0;
};
AudioDevice dev;

constexpr char kAlsaPrefix[] = "alsa:";

void FailedOpen(const char *path) {
    printf("Unable open %s for writing. SoundcardInit failed.\n", dev.name);
    perror(path);
}

// The ALSA error of a step, in perror's form.
void AlsaError(const char *label, int err) { fprintf(stderr, "%s: %s\n", label, snd_strerror(err)); }

// ALSA's own diagnostics repeat what the step messages already say.
void QuietAlsa(const char *, int, const char *, int, const char *, ...) {}

void CloseFd() {
    if (dev.fd != -1) close(dev.fd);
    dev.fd = -1;
}

int Oss(int keep_nonblocking) {
    dev.fd = open(dev.name, O_WRONLY | O_NONBLOCK);
    if (dev.fd == -1) {
        FailedOpen(dev.name);
        return -1;
    }
    if (!keep_nonblocking) {
        CloseFd();
        dev.fd = open(dev.name, O_WRONLY);
        if (dev.fd == -1) {
            FailedOpen(dev.name);
            return -1;
        }
    }
    int v = AFMT_S16_LE;
    if (ioctl(dev.fd, SNDCTL_DSP_SETFMT, &v) == -1) {
        perror("SNDCTL_DSP_SETFMT");
        CloseFd();
        return -1;
    }
    v = 16;
    if (ioctl(dev.fd, SNDCTL_DSP_SAMPLESIZE, &v) == -1 || v != 16) {
        printf("Unable set samplesize = %d. SoundcardInit failed.\n", 16);
        perror("SNDCTL_DSP_SAMPLESIZE");
        CloseFd();
        return -1;
    }
    v = 1;
    if (ioctl(dev.fd, SNDCTL_DSP_STEREO, &v) == -1) {
        printf("Unable to set stereo. SoundcardInit failed.\n");
        perror(dev.name);
        CloseFd();
        return -1;
    }
    v = dev.rate;
    if (ioctl(dev.fd, SNDCTL_DSP_SPEED, &v) == -1) {
        printf("Unable to set audio speed = %d. SoundcardInit failed.\n", dev.rate);
        perror(dev.name);
        CloseFd();
        return -1;
    }
    v = OssFragment(dev.rate);
    if (ioctl(dev.fd, SNDCTL_DSP_SETFRAGMENT, &v) == -1) {
        perror("SNDCTL_DSP_SETFRAGMENT");
        CloseFd();
        return -1;
    }
    audio_buf_info space;
    if (ioctl(dev.fd, SNDCTL_DSP_GETOSPACE, &space) == 0)
        dev.buffer_bytes = space.fragstotal * space.fragsize;
    return 0;
}

// A FIFO or a regular file takes the samples as they are; there is nothing
// to configure but the dev.blocking mode and, for a FIFO, the pipe's size.
int Raw(int keep_nonblocking, bool fifo) {
    dev.fd = open(dev.name, O_WRONLY | O_NONBLOCK | (fifo ? 0 : O_APPEND));
    if (dev.fd == -1) {
        FailedOpen(dev.name);
        return -1;
    }
    // A FIFO stays open (its reader would see the end otherwise): only the mode changes.
    if (!keep_nonblocking && fcntl(dev.fd, F_SETFL, fcntl(dev.fd, F_GETFL) & ~O_NONBLOCK) == -1) {
        FailedOpen(dev.name);
        CloseFd();
        return -1;
    }
    if (fifo) {
        signal(SIGPIPE, SIG_IGN); // a reader that goes away must not end the emulator
        fcntl(dev.fd, F_SETPIPE_SZ, 8 << (OssFragment(dev.rate) & 0xFFFF));
        int size = fcntl(dev.fd, F_GETPIPE_SZ);
        dev.buffer_bytes = size > 0 ? size : 0;
    }
    return 0;
}

void CloseAlsa() {
    if (dev.pcm) snd_pcm_close(dev.pcm);
    dev.pcm = nullptr;
}

int Alsa(int keep_nonblocking) {
    static bool quiet = false;
    if (!quiet) snd_lib_error_set_handler(QuietAlsa);
    quiet = true;
    const char *name = "default";
    if (strncmp(dev.name, kAlsaPrefix, sizeof kAlsaPrefix - 1) == 0 && dev.name[sizeof kAlsaPrefix - 1])
        name = dev.name + sizeof kAlsaPrefix - 1;
    int err = snd_pcm_open(&dev.pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        dev.pcm = nullptr;
        printf("Unable open %s for writing. SoundcardInit failed.\n", dev.name);
        AlsaError(name, err);
        return -1;
    }
    if (!keep_nonblocking && (err = snd_pcm_nonblock(dev.pcm, 0)) < 0) {
        printf("Unable open %s for writing. SoundcardInit failed.\n", dev.name);
        AlsaError(name, err);
        CloseAlsa();
        return -1;
    }
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(dev.pcm, hw);
    if ((err = snd_pcm_hw_params_set_access(dev.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(dev.pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) {
        AlsaError("SNDCTL_DSP_SETFMT", err);
        CloseAlsa();
        return -1;
    }
    if ((err = snd_pcm_hw_params_set_channels(dev.pcm, hw, 2)) < 0) {
        printf("Unable to set stereo. SoundcardInit failed.\n");
        AlsaError(name, err);
        CloseAlsa();
        return -1;
    }
    snd_pcm_hw_params_set_rate_resample(dev.pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_rate(dev.pcm, hw, unsigned(dev.rate), 0)) < 0) {
        printf("Unable to set audio speed = %d. SoundcardInit failed.\n", dev.rate);
        AlsaError(name, err);
        CloseAlsa();
        return -1;
    }
    // The OSS fragments in frames of 4 bytes: the same ~93 ms of latency.
    snd_pcm_uframes_t period = snd_pcm_uframes_t(1) << ((OssFragment(dev.rate) & 0xFFFF) - 2);
    snd_pcm_uframes_t buffer = 8 * period;
    int dir = 0;
    if ((err = snd_pcm_hw_params_set_period_size_near(dev.pcm, hw, &period, &dir)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(dev.pcm, hw, &buffer)) < 0 ||
        (err = snd_pcm_hw_params(dev.pcm, hw)) < 0 || (err = snd_pcm_prepare(dev.pcm)) < 0) {
        AlsaError("SNDCTL_DSP_SETFRAGMENT", err);
        CloseAlsa();
        return -1;
    }
    snd_pcm_uframes_t got = 0;
    if (snd_pcm_hw_params_get_buffer_size(hw, &got) == 0) dev.buffer_bytes = int(got * 4);
    return 0;
}

int AlsaWrite(const void *data, int bytes) {
    const char *p = static_cast<const char *>(data);
    snd_pcm_uframes_t left = snd_pcm_uframes_t(bytes / 4), done = 0;
    bool recovered = false;
    while (left > 0) {
        snd_pcm_sframes_t r = snd_pcm_writei(dev.pcm, p + done * 4, left);
        if (r == -EAGAIN) break; // non-dev.blocking and full: the rest is lost
        if (r < 0) {
            // An underrun (the emulation paused) restarts the stream once.
            if (recovered || snd_pcm_recover(dev.pcm, int(r), 1) < 0) {
                dev.write_alsa_error = int(r);
                return done ? int(done * 4) : -1;
            }
            recovered = true;
            continue;
        }
        done += snd_pcm_uframes_t(r);
        left -= snd_pcm_uframes_t(r);
        if (!dev.blocking) break;
    }
    return int(done * 4);
}

int FdWrite(const void *data, int bytes) {
    const char *p = static_cast<const char *>(data);
    int done = 0;
    while (done < bytes) {
        ssize_t r = write(dev.fd, p + done, size_t(bytes - done));
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            dev.write_errno = errno;
            return done ? done : -1;
        }
        done += int(r);
        if (!dev.blocking) break;
    }
    return done;
}

} // namespace

int OssFragment(int rate) {
    int n = 6;
    if (rate > 8000) n++;
    if (rate > 16000) n++;
    if (rate > 32000) n++;
    n++; // 16-bit samples
    n++; // stereo
    return 0x80000 + n;
}

int SoundcardInit(int keep_nonblocking) {
    SoundcardClose();
    struct stat st;
    const bool exists = stat(dev.name, &st) == 0;
    int result;
    if (exists && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) {
        result = Raw(keep_nonblocking, S_ISFIFO(st.st_mode));
        if (result == 0) dev.backend = Backend::Raw;
    } else if (exists) {
        result = Oss(keep_nonblocking);
        if (result == 0) dev.backend = Backend::Oss;
    } else {
        result = Alsa(keep_nonblocking);
        if (result == 0) dev.backend = Backend::Alsa;
        // A path that is not there (the default /dev/dsp on a current
        // desktop) reaches ALSA's default device: say where the sound went.
        if (result == 0 && strncmp(dev.name, kAlsaPrefix, sizeof kAlsaPrefix - 1) != 0)
            printf("%s does not exist: the sound goes to ALSA's default device.\n", dev.name);
    }
    if (result == 0) {
        dev.blocking = !keep_nonblocking;
    } else {
        dev.buffer_bytes = 0;
        printf("Set Sound_Device in ~/.morvelin to alsa:default, alsa:NAME, an OSS device or a FIFO.\n");
    }
    return result;
}

void SoundcardClose() {
    CloseFd();
    CloseAlsa();
    dev.backend = Backend::None;
    dev.buffer_bytes = 0;
}

int SoundcardWrite(const void *data, int bytes) {
    switch (dev.backend) {
    case Backend::Oss:
    case Backend::Raw: return FdWrite(data, bytes);
    case Backend::Alsa: return AlsaWrite(data, bytes);
    default: return -1;
    }
}

bool SoundcardWriteFrame(const void *data, int bytes) {
    if (dev.backend == Backend::None) return true;
    dev.write_errno = dev.write_alsa_error = 0;
    if (SoundcardWrite(data, bytes) >= 0) return true;
    // Every later write would fail the same way, at once: report it once
    // and let the device go, as a failed opening leaves it.
    printf("Unable to write to %s. Sound turned off.\n", dev.name);
    if (dev.write_alsa_error)
        AlsaError(dev.name, dev.write_alsa_error);
    else
        fprintf(stderr, "%s: %s\n", dev.name, strerror(dev.write_errno));
    SoundcardClose();
    SetSoundOn(false);
    return false;
}

int SoundcardBufferBytes() { return dev.buffer_bytes; }

void SetSOUND_TICKS_PER_FRAME() {
    double q = timeout / 19.0;
    auto limit = [](double ticks) {
        return ticks > MAX_SOUND_TICKS_PER_FRAME ? MAX_SOUND_TICKS_PER_FRAME : int(ticks);
    };
    dev.ticks_per_frame = limit(882 * q);
    dev.ticks_per_frame_2 = limit(441 * q);
    dev.ticks_per_frame_4 = limit(220 * q);
}

void ResetSoundTicksPerFrame() {
    const AudioDevice start;
    dev.ticks_per_frame = start.ticks_per_frame;
    dev.ticks_per_frame_2 = start.ticks_per_frame_2;
    dev.ticks_per_frame_4 = start.ticks_per_frame_4;
}

int SoundTicksPerFrame(int rate) {
    switch (rate) {
    case 22050: return dev.ticks_per_frame_2;
    case 11025: return dev.ticks_per_frame_4;
    default: return dev.ticks_per_frame;
    }
}

int SoundcardDescriptor() { return dev.fd; }

void SetSoundFrequency(int rate) { dev.rate = rate; }
int SoundFrequency() { return dev.rate; }
void SetSoundDevice(const char *name) { snprintf(dev.name, sizeof dev.name, "%s", name); }
const char *SoundDevice() { return dev.name; }
void SetRecordingDevice(const char *name) {
    snprintf(dev.recording_name, sizeof dev.recording_name, "%s", name);
}
const char *RecordingDevice() { return dev.recording_name; }

void setSNDDev(const char *text) {
    SetSoundDevice(text);
    if (!SoundOn()) return;
    SoundcardClose();
    if (SoundcardInit(DirectTapeOn()) != 0) {
        MessageBoxErr("SoundcardInit() failed. No sound.");
        SetSoundOn(false);
    }
}

void setRecDev(const char *text) { SetRecordingDevice(text); }

// No device open, the settings as at start-up, and ALSA's configuration
// forgotten, so the next open reads it again as the system is now (tests: a
// sound server started since).
void AudioDeviceReset() {
    SoundcardClose();
    dev = AudioDevice{};
    snd_config_update_free_global();
}
