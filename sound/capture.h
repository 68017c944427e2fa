// The capture half of the audio device layer: a recording read from the
// device the real-tape input names. As for playback, the path decides the
// backend:
//   - an OSS character device (/dev/dsp): opened for reading and set up with
//     the OSS ioctls, each failure with the message of its step;
//   - a FIFO or a regular file: raw PCM in the requested format, read as it
//     is (so a recording made with sox or arecord can be fed in);
//   - anything else: ALSA capture, the PCM after an "alsa:" prefix or
//     "default" (a missing /dev/dsp records through ALSA's default device).
// Reads wait for the whole amount, like a blocking OSS read, but come back
// early at the end of a file, on an error, after a timeout, or when another
// thread interrupts them (so a worker can be paused between two reads).
// Ways in: CaptureDevice::Open, Read, Interrupt, Close.
#pragma once
#include <cstdint>

// What one set-up asks of the device.
struct CaptureFormat {
    const char *setup; // the set-up's name in its messages ("RecordingInit", ...)
    int bits;          // 8 (unsigned) or 16 (unsigned little-endian)
    int channels;      // 1 or 2
    int rate;          // samples a second
    bool set_format;   // the last step sets AFMT_U16_LE
    bool set_fragment; // the last step asks for fragments (OssFragment's rule for capture)
};

// The OSS fragment request of a capture format: 8 fragments of 2^n bytes,
// n from 7 up by one above 8,000, 16,000 and 32,000 samples a second, for
// 16-bit samples and for stereo.
int CaptureFragment(const CaptureFormat &format);

class CaptureDevice {
  public:
    CaptureDevice() = default;
    CaptureDevice(const CaptureDevice &) = delete;
    CaptureDevice &operator=(const CaptureDevice &) = delete;
    ~CaptureDevice();

    // Opens `path` for reading in `format`: 0, or -1 after the step's
    // message. An open that fails shows "Unable open %s for reading. %s
    // failed." in an error box as well.
    int Open(const char *path, const CaptureFormat &format);
    void Close();
    bool IsOpen() const { return backend_ != Backend::None; }

    // Reads up to `bytes` (whole sample frames): returns how many came, 0 on
    // a failure. *ended is set when the input is at its end or failed (a
    // caller that got nothing should wait before it reads again).
    // timeout_ms < 0 waits for as long as it takes.
    int Read(void *buffer, int bytes, int timeout_ms, bool *ended);

    // Makes a Read in progress, or the next one, come back at once; safe
    // from any thread. ClearInterrupt ends that state.
    void Interrupt();
    void ClearInterrupt();

  private:
    enum class Backend { None, Oss, Raw, Alsa };
    int OpenFd(const char *path, const CaptureFormat &format, bool fifo);
    int SetUpOss(const char *path, const CaptureFormat &format);
    int OpenAlsa(const char *path, const CaptureFormat &format);
    bool WaitReadable(int timeout_ms);
    int ReadFd(uint8_t *p, int bytes, int timeout_ms, bool *ended);
    int ReadAlsa(uint8_t *p, int bytes, int timeout_ms, bool *ended);

    Backend backend_ = Backend::None;
    int fd_ = -1;
    void *pcm_ = nullptr;  // snd_pcm_t of the ALSA backend
    int wake_ = -1;        // eventfd that Interrupt signals
    int frame_bytes_ = 1;  // bytes of one sample frame
    bool regular_ = false; // a regular file: reads never wait (nor can they be interrupted)
};
