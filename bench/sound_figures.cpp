#include "sound_figures.h"

// Before the X headers, whose macros (None, Bool) the test library's headers
// would otherwise meet.
#include "game_pictures.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double now_s()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The device's format, as the game asks for it and as parec is told to
// record: 48 kHz stereo floats.
constexpr std::size_t frame_bytes = 2 * sizeof(float);

// A sample that sounds: above the server's conversion to its 16-bit sink and
// back, which turns silence into silence.
bool sounding(float v)
{
    return std::fabs(v) > 2.0f / 32768.0f;
}

// Follows the sound as it leaves the game, on a thread of its own: how many
// bytes had arrived when (and, for the disk file, how often it was started
// afresh, as the driver does at each opening of the device).
class SoundTap {
public:
    struct Mark {
        double at = 0;
        int generation = 0;
        std::size_t bytes = 0;
    };

    virtual ~SoundTap() = default;

    Mark latest()
    {
        std::lock_guard<std::mutex> held(lock_);
        return marks_.empty() ? Mark{} : marks_.back();
    }

    // When the first sounding sample after `from` arrived: steady_clock
    // seconds, or a negative number if none has yet.
    virtual double onset_after(const Mark& from) = 0;

protected:
    void note(int generation, std::size_t bytes)
    {
        std::lock_guard<std::mutex> held(lock_);
        if (marks_.empty() || marks_.back().generation != generation || marks_.back().bytes != bytes) {
            marks_.push_back({now_s(), generation, bytes});
        }
    }
    std::mutex lock_;
    std::vector<Mark> marks_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// The disk driver's file, its size polled every millisecond.
class DiskTap : public SoundTap {
public:
    explicit DiskTap(std::string path) : path_(std::move(path))
    {
        thread_ = std::thread([this] {
            long last = -1;
            int generation = 0;
            while (!ending_) {
                struct stat st {};
                long size = stat(path_.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
                if (size >= 0 && size < last) {
                    ++generation;  // the device was opened again: the file starts afresh
                }
                if (size >= 0) {
                    note(generation, static_cast<std::size_t>(size));
                    generation_ = generation;
                }
                last = size;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~DiskTap() override
    {
        ending_ = true;
        thread_.join();
    }

    double onset_after(const Mark& from) override
    {
        const int generation = generation_;
        std::ifstream in(path_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> s(bytes.size() / sizeof(float));
        std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
        std::size_t start = generation == from.generation ? from.bytes / frame_bytes : 0;
        for (std::size_t frame = start; frame * 2 + 1 < s.size(); ++frame) {
            if (sounding(s[frame * 2]) || sounding(s[frame * 2 + 1])) {
                std::size_t needed = (frame + 1) * frame_bytes;
                std::lock_guard<std::mutex> held(lock_);
                for (const Mark& m : marks_) {
                    if (m.generation == generation && m.bytes >= needed) {
                        return m.at;
                    }
                }
                return -1;
            }
        }
        return -1;
    }

private:
    std::string path_;
    std::atomic<int> generation_{0};
};

// `parec` recording the null sink's monitor, read as it arrives. The sink
// runs on its own clock whether or not anything plays into it: the monitor
// delivers 5 ms of silence every 5 ms between the game's streams, and, while
// the game's stream (of 256 frames) is open, 64 frames every 1.3 ms, the
// sink's latency then. The reading thread finds the sounding samples itself,
// as each piece arrives, and keeps only where they start: it must never wait
// for the thread asking about them, or the recording's own arrival would be
// late (copying a whole recording of half a minute to look for the sound held
// the reader back by up to 70 ms, which then counted as the game's).
class ServerTap : public SoundTap {
public:
    ServerTap()
    {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("parec", "parec", "-d", "null.monitor", "--raw", "--format=float32le", "--channels=2",
                   "--rate=48000", "--latency-msec=5", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
        thread_ = std::thread([this] { read_recording(); });
    }
    ~ServerTap() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    double onset_after(const Mark& from) override
    {
        std::lock_guard<std::mutex> held(lock_);
        const std::size_t first = from.bytes / frame_bytes;
        for (const Heard& h : heard_) {
            if (h.frame >= first) {
                return h.at;
            }
        }
        return -1;
    }

private:
    // The first sounding sample frame of a piece of the recording, and when
    // that piece arrived.
    struct Heard {
        std::size_t frame = 0;
        double at = 0;
    };

    void read_recording()
    {
        char buffer[65536];
        // Bytes of a sample frame split between two reads.
        std::vector<char> pending;
        std::size_t frames_before = 0;
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            const double at = now_s();
            pending.insert(pending.end(), buffer, buffer + n);
            const std::size_t frames = pending.size() / frame_bytes;
            for (std::size_t f = 0; f < frames; ++f) {
                float sample[2];
                std::memcpy(sample, pending.data() + f * frame_bytes, frame_bytes);
                if (sounding(sample[0]) || sounding(sample[1])) {
                    std::lock_guard<std::mutex> held(lock_);
                    heard_.push_back({frames_before + f, at});
                    break;
                }
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frames * frame_bytes));
            frames_before += frames;
            note(0, frames_before * frame_bytes);
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::vector<Heard> heard_;
};

bool crashed(const Picture& p)
{
    return p.count(colors::red) > 0;
}

bool game_ready(const Picture& p)
{
    return border_drawn(p) && p.count(colors::yellow) == 1 && !crashed(p);
}

bool result_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("Good work!", 0) == 0;
}

// Keeps a variable of this process's environment as it was, to be put back.
class KeptVariable {
public:
    explicit KeptVariable(const char* name) : name_(name)
    {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        value_ = had_ ? v : "";
    }
    ~KeptVariable()
    {
        if (had_) {
            setenv(name_, value_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string value_;
    bool had_;
};

int threads_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return 0;
}

}  // namespace

PulseServer::PulseServer()
{
    char name[] = "/tmp/trails-bench-pulse-XXXXXX";
    folder_ = mkdtemp(name);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    had_runtime_ = runtime != nullptr;
    old_runtime_ = had_runtime_ ? runtime : "";
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
        // The server keeps its cookie and settings in the folder too.
        setenv("HOME", folder_.c_str(), 1);
        int log = open((folder_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
               "--load=module-null-sink sink_name=null", "--load=module-native-protocol-unix",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Up once its socket is there.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    struct stat st {};
    while (stat((folder_ + "/pulse/native").c_str(), &st) != 0) {
        if (Clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
            error_ = "the PulseAudio server did not start (is pulseaudio installed?)";
            return;
        }
        sleep_ms(10);
    }
    recorder_ = fork();
    if (recorder_ == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("parec", "parec", "-d", "null.monitor", "--raw", "--latency-msec=5", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The sink's lead from before the recorder asked its latency runs out
    // within the null sink's 2 s.
    sleep_ms(2500);
}

PulseServer::~PulseServer()
{
    if (recorder_ > 0) {
        kill(recorder_, SIGTERM);
        waitpid(recorder_, nullptr, 0);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (had_runtime_) {
        setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(folder_);
}

std::vector<double> crash_onsets(SoundPath path, int crashes, std::string& error)
{
    std::vector<double> ms;
    KeptVariable driver("SDL_AUDIODRIVER"), file("SDL_DISKAUDIOFILE");
    char name[] = "/tmp/trails-bench-sound-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::unique_ptr<SoundTap> tap;
    if (path == SoundPath::disk) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (folder + "/sound.raw").c_str(), 1);
        tap = std::make_unique<DiskTap>(folder + "/sound.raw");
    } else {
        unsetenv("SDL_AUDIODRIVER");
        tap = std::make_unique<ServerTap>();
    }
    {
        VirtualDisplay display(400, 300);
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        Display* dpy = window.display();
        int damage_event = 0, damage_error = 0;
        XDamageQueryExtension(dpy, &damage_event, &damage_error);
        for (int i = 0; i < crashes && error.empty(); ++i) {
            if (!game_ready(window.wait_for(game_ready, 10000))) {
                error = "no game to play";
                break;
            }
            Damage damage = XDamageCreate(dpy, window.window(), XDamageReportNonEmpty);
            XSync(dpy, False);
            window.press(XK_Up);
            // Each picture as it arrives, until one shows the crash; the
            // sound's progress is marked at every picture before it.
            SoundTap::Mark before = tap->latest();
            double crash_at = -1;
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (crash_at < 0 && Clock::now() < deadline) {
                pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
                poll(&pfd, 1, 5);
                bool damaged = false;
                double at = 0;
                while (XPending(dpy) > 0) {
                    XEvent ev;
                    XNextEvent(dpy, &ev);
                    if (ev.type == damage_event + XDamageNotify && !damaged) {
                        at = now_s();
                        damaged = true;
                    }
                }
                if (!damaged) {
                    continue;
                }
                XDamageSubtract(dpy, damage, None, None);
                if (crashed(window.screenshot())) {
                    crash_at = at;
                } else {
                    before = tap->latest();
                }
            }
            XDamageDestroy(dpy, damage);
            XSync(dpy, False);
            if (crash_at < 0) {
                error = "no crash was seen";
                break;
            }
            double onset = -1;
            const auto heard_by = Clock::now() + std::chrono::seconds(2);
            while ((onset = tap->onset_after(before)) < 0 && Clock::now() < heard_by) {
                sleep_ms(20);
            }
            if (onset < 0) {
                error = "a crash made no sound";
                break;
            }
            ms.push_back((onset - crash_at) * 1000.0);
            if (!result_shown(window.wait_for(result_shown, 10000))) {
                error = "no result screen";
                break;
            }
            window.press(XK_space);
        }
        window.press(XK_Escape);
        game.wait_exit(5000);
    }
    tap.reset();
    std::filesystem::remove_all(folder);
    return ms;
}

ProcessCost sound_cost(bool sounding, int& threads)
{
    KeptVariable driver("SDL_AUDIODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(border_drawn);
    sleep_ms(500);
    threads = threads_of(game.pid());
    double next_press = 0;
    bool key_held = false;
    ProcessCost c = measure_process_cost(game.pid(), 10.0, [&](double t) {
        if (sounding && t >= next_press) {
            if (!key_held) {
                window.key_down(XK_m);
                key_held = true;
                next_press += 0.05;
            } else {
                window.key_up(XK_m);
                key_held = false;
                next_press += 0.45;
            }
        }
        threads = std::max(threads, threads_of(game.pid()));
        sleep_ms(10);
    });
    if (key_held) {
        window.key_up(XK_m);
    }
    window.press(XK_Escape);
    game.wait_exit(5000);
    return c;
}
