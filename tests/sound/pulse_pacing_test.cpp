// The sound device as the emulation's clock: with sound on, each frame's
// blocking write to a real-time device is what paces the frames. Checked
// through ALSA's PulseAudio plugin against a null sink, which consumes at
// the sample rate, of a PulseAudio server started for the test alone. Only
// a lower bound is sound: a loaded machine can always be slower.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/frame.h"
#include "frontend/config.h"
#include "sound/audio_device.h"
#include "sound/sound.h"

extern char **environ;

namespace {

constexpr int kFrameT = 69888; // T-states of a 48K frame

std::string InPath(const char *program) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

bool Connects(const std::string &socket_path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd == -1) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// The variable's old value comes back when the test ends.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const std::string &value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    bool had_;
    std::string old_;
};

// A PulseAudio server of the test's own with a null sink at 44100 Hz: its
// socket, home and runtime directory in a scratch directory, the client
// side pointed at it, and the server killed by its pid however the test ends.
class PulseNullSink : public ::testing::Test {
  protected:
    std::string dir, log;
    pid_t server = -1;
    std::optional<ScopedEnv> pulse_server, client_config;

    void SetUp() override {
        const std::string exe = InPath("pulseaudio");
        if (exe.empty()) GTEST_SKIP() << "pulseaudio is not installed";
        char tmpl[] = "/tmp/morvelin-pulse-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/pulseaudio.log";

        // The server's environment: the scratch directory as home and
        // runtime directory, no X display and no session bus to start.
        std::vector<std::string> vars;
        for (char **e = environ; *e; e++) {
            const std::string v = *e;
            if (v.rfind("HOME=", 0) && v.rfind("XDG_RUNTIME_DIR=", 0) && v.rfind("DISPLAY=", 0) &&
                v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0))
                vars.push_back(v);
        }
        vars.push_back("HOME=" + dir);
        vars.push_back("XDG_RUNTIME_DIR=" + dir);
        vars.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent");
        std::vector<char *> envp;
        for (std::string &v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        // The client keeps its own cookie: the server lets it in without one.
        std::vector<std::string> args = {exe,
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--realtime=no",
                                         "-L",
                                         "module-native-protocol-unix auth-anonymous=1",
                                         "-L",
                                         "module-null-sink sink_name=nullsink rate=44100"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        const char *log_path = log.c_str();
        server = fork();
        ASSERT_NE(server, -1);
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // a crashed test leaves no server behind
            int out = open(log_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out != -1) {
                dup2(out, 1);
                dup2(out, 2);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }

        const std::string socket_path = dir + "/pulse/native";
        std::ofstream(dir + "/client.conf") << "autospawn = no\n";
        pulse_server.emplace("PULSE_SERVER", "unix:" + socket_path);
        client_config.emplace("PULSE_CLIENTCONFIG", dir + "/client.conf");
        for (int tries = 0; tries < 100 && !Connects(socket_path); tries++) {
            int status = 0;
            ASSERT_EQ(waitpid(server, &status, WNOHANG), 0) << "pulseaudio ended:\n" << Log();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(Connects(socket_path)) << "pulseaudio does not answer:\n" << Log();
    }

    void TearDown() override {
        SoundcardClose();
        SetSoundOn(false);
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        pulse_server.reset();
        client_config.reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::string Log() {
        std::ifstream f(log);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(PulseNullSink, BlockingWritesKeepTheFramesToRealTime) {
    const int saved_timeout = timeout;
    timeout = 19; // normal speed: a fiftieth of a second of sound a frame
    SetSOUND_TICKS_PER_FRAME();
    SetSoundFrequency(44100);
    struct Case {
        const char *device, *printed;
    } cases[] = {
        {"alsa:pulse", ""},
        // The default OSS name on a machine without OSS reaches ALSA's default device.
        {"/dev/dsp", "/dev/dsp does not exist: the sound goes to ALSA's default device.\n"},
    };
    for (const Case &c : cases) {
        if (access(c.device, F_OK) == 0) continue; // a real /dev/dsp is no fallback
        SetSoundDevice(c.device);
        testing::internal::CaptureStdout();
        int opened = SoundcardInit(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.device;
        ASSERT_EQ(opened, 0) << c.device << "\n" << Log();
        SetSoundOn(true);
        const int buffered = SoundcardBufferBytes();
        EXPECT_GT(buffered, 0);

        constexpr int kFrames = 150;
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; f++) {
            tcounter = kFrameT;
            UpdateSoundBuffer();
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        const double played = double(kFrames) * SoundTicksPerFrame(44100) / SoundFrequency();
        const double device = double(buffered) / (4.0 * SoundFrequency());
        // The sink renders ahead by up to about its latency, which follows the
        // stream's buffer: one buffer more, plus scheduling slack.
        const double margin = device + 0.05;
        printf("%s: %d frames (%.3f s of sound) written in %.3f s; device buffer %.3f s\n", c.device, kFrames,
               played, elapsed, device);
        EXPECT_GE(elapsed, played - device - margin)
            << c.device << ": writes returned before the sound could have played";
        SoundcardClose();
    }
    timeout = saved_timeout;
    SetSOUND_TICKS_PER_FRAME();
}

} // namespace
