// Sound in the real game, through SDL's disk audio driver: the mixed samples
// go to a file instead of a sound card, at about the pace a card would take
// them. The device is opened only when a sound starts (and the disk driver
// starts its file afresh at each opening), so a file that does not exist
// means no sound was ever started.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_pictures.h"

namespace {

using namespace colors;

// The device's format, as the game asks for it: 48 kHz stereo floats, 256
// frames a buffer.
constexpr std::size_t frame_bytes = 2 * sizeof(float);
constexpr std::size_t buffer_bytes = 256 * frame_bytes;
// The disk driver's file grows in steps of its stdio buffer.
constexpr std::size_t file_step = 4096;

// A folder of the test's own, SDL told to use `driver` (the disk driver
// writing to `sound_file()` unless another is named), and XDG_STATE_HOME
// there so that runs are recorded inside it. The environment is restored
// on destruction.
struct SoundSetup {
    std::string path;
    std::string old_driver, old_file, old_state;
    bool had_driver, had_file, had_state;

    explicit SoundSetup(const char* driver = "disk")
    {
        char name[] = "/tmp/trails-e2e-sound-XXXXXX";
        path = mkdtemp(name);
        keep("SDL_AUDIODRIVER", old_driver, had_driver);
        keep("SDL_DISKAUDIOFILE", old_file, had_file);
        keep("XDG_STATE_HOME", old_state, had_state);
        if (driver != nullptr) {
            setenv("SDL_AUDIODRIVER", driver, 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        setenv("SDL_DISKAUDIOFILE", sound_file().c_str(), 1);
        setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~SoundSetup()
    {
        put_back("SDL_AUDIODRIVER", old_driver, had_driver);
        put_back("SDL_DISKAUDIOFILE", old_file, had_file);
        put_back("XDG_STATE_HOME", old_state, had_state);
        std::system(("rm -rf '" + path + "'").c_str());
    }
    static void keep(const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = had ? v : "";
    }
    static void put_back(const char* name, const std::string& value, bool had)
    {
        if (had) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Another file for the next run's sound.
    void next_sound_file(const std::string& name)
    {
        setenv("SDL_DISKAUDIOFILE", (path + "/" + name).c_str(), 1);
    }
    std::string sound_file(const std::string& name = "sound.raw") const { return path + "/" + name; }
    std::string record_file() const { return path + "/run.trails"; }
};

bool exists(const std::string& path)
{
    struct stat s {};
    return stat(path.c_str(), &s) == 0;
}

long size_of(const std::string& path)
{
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

std::vector<float> samples_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Where each sound starts: the byte offset of every non-zero sample that
// follows at least `gap_frames` silent stereo frames (or the file's start).
std::vector<std::size_t> onsets(const std::vector<float>& samples, std::size_t gap_frames = 4800)
{
    std::vector<std::size_t> starts;
    std::size_t silent = gap_frames;
    for (std::size_t frame = 0; frame * 2 + 1 < samples.size(); ++frame) {
        bool sounding = samples[frame * 2] != 0.0f || samples[frame * 2 + 1] != 0.0f;
        if (sounding && silent >= gap_frames) {
            starts.push_back(frame * frame_bytes);
        }
        silent = sounding ? 0 : silent + 1;
    }
    return starts;
}

// Where `length` samples of `a` from `from_a` and of `b` from `from_b` first
// differ: `length` when they are the same.
std::size_t first_difference(const std::vector<float>& a, std::size_t from_a, const std::vector<float>& b,
                             std::size_t from_b, std::size_t length)
{
    const auto ends = std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(from_a),
                                    a.begin() + static_cast<std::ptrdiff_t>(from_a + length),
                                    b.begin() + static_cast<std::ptrdiff_t>(from_b));
    return static_cast<std::size_t>(ends.first - a.begin()) - from_a;
}

// Everything the disk driver writes over a run, whatever the number of
// openings: the driver starts its file afresh each time the game opens the
// device, so the file is a named pipe here, read throughout by a thread of
// the test's own (a writer waits for no one while a reader holds the pipe
// open, and each opening's samples follow the last's).
class SoundStream {
public:
    explicit SoundStream(std::string path) : path_(std::move(path))
    {
        if (mkfifo(path_.c_str(), 0600) != 0) {
            return;
        }
        fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                ssize_t n = read(fd_, buffer, sizeof buffer);
                if (n > 0) {
                    bytes_.insert(bytes_.end(), buffer, buffer + n);
                } else if (ending_) {
                    return;  // the game has ended and the pipe is empty
                } else {
                    // No writer (between openings), or nothing written yet.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
    }
    ~SoundStream()
    {
        ending_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ready() const { return fd_ >= 0; }
    // Every sample written, once the game has ended: what is still in the
    // pipe is read first.
    std::vector<float> samples()
    {
        ending_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
        std::vector<float> s(bytes_.size() / sizeof(float));
        std::memcpy(s.data(), bytes_.data(), s.size() * sizeof(float));
        return s;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> ending_{false};
    // Written by the reader only, and read once it has stopped.
    std::vector<char> bytes_;
    std::thread reader_;
};

float peak_of(const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float v : samples) {
        p = std::max(p, std::fabs(v));
    }
    return p;
}

bool crashed(const Picture& p)
{
    return p.count(red) > 0;
}

bool survival_screen(const Picture& p)
{
    return p.text_at(0, 0).rfind("Good work! Your score is ", 0) == 0;
}

bool table_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("player ", 0) == 0;
}

// One player straight up into the border: nothing sounds before the crash
// (no device is even opened); the crash's sound is under way by the time its
// picture shows, in the first buffer the device plays, placed by where it
// happened, and below full scale.
TEST(Sound, ACrashSoundsWithItsPicture)
{
    SoundSetup setup;
    VirtualDisplay display;
    GameRun game(display.name(), "1\n0\n0\n", false, "", {}, {"--record", setup.record_file()});
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    EXPECT_FALSE(exists(setup.sound_file())) << "a device was opened before any sound";

    window.press(XK_Up);
    Picture crash = window.wait_for(crashed, 10000, 5);
    ASSERT_TRUE(crashed(crash));
    const long size_at_crash = size_of(setup.sound_file());
    EXPECT_GE(size_at_crash, 0) << "no sound had started when the crash was shown";

    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 5000)));
    window.press(XK_Escape);
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_code(), 0);
    EXPECT_EQ(game.errors(), "");

    std::vector<float> samples = samples_of(setup.sound_file());
    std::vector<std::size_t> starts = onsets(samples);
    ASSERT_FALSE(starts.empty()) << "the file holds no sound";
    EXPECT_LE(starts[0], static_cast<std::size_t>(std::max(size_at_crash, 0L)) + buffer_bytes + file_step);
    EXPECT_LT(starts[0], 2 * buffer_bytes) << "the sound waited for a later buffer";
    EXPECT_LE(peak_of(samples), 0.56f);
    EXPECT_GT(peak_of(samples), 0.2f);
}

// The run ends while a device is being closed through a sound server slow
// to close it (the preload holds each close): the game never shuts SDL's
// audio down under the close. Shut down during a close, SDL closed the
// device a second time and waited for its thread forever. A close that
// ends within the run's end's wait is waited for, then SDL's audio is shut
// down; one that does not is left to the process's end.
struct SlowClose {
    const char* name;
    const char* hold_ms;
    std::vector<std::string> seen;  // the preload's lines once the game has exited
};

void PrintTo(const SlowClose& c, std::ostream* out)
{
    *out << c.name;
}

class EndDuringAClose : public testing::TestWithParam<SlowClose> {};

TEST_P(EndDuringAClose, NeverShutsSoundDownUnderIt)
{
    SoundSetup setup;
    const std::string log = setup.path + "/audio.log";
    VirtualDisplay display;
    GameRun game(display.name(), "1\n0\n0\n", false, "/usr/bin/env", {},
                 {"LD_PRELOAD=" SLOW_CLOSE_PRELOAD, "TRAILS_AUDIO_LOG=" + log,
                  std::string("TRAILS_CLOSE_HOLD_MS=") + GetParam().hold_ms, TRAILS_BINARY});
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    window.press(XK_Up);
    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
    // The crash's sound dies away and the device is closed soon after.
    auto lines = [&log] {
        std::ifstream in(log);
        std::vector<std::string> seen;
        for (std::string line; std::getline(in, line);) {
            seen.push_back(line);
        }
        return seen;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lines().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(lines(), std::vector<std::string>{"close begins"});
    window.press(XK_Escape);
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_code(), 0);
    EXPECT_EQ(game.errors(), "");
    EXPECT_EQ(lines(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Sound, EndDuringAClose,
    testing::Values(SlowClose{"CloseOfTwoSeconds", "2000", {"close begins", "close ends", "shut down"}},
                    SlowClose{"CloseThatNeverEnds", "600000", {"close begins"}}),
    [](const testing::TestParamInfo<SlowClose>& info) { return std::string(info.param.name); });

// Sound off from the start: --mute.
TEST(Sound, MuteLeavesNoSound)
{
    {
        SoundSetup setup;
        VirtualDisplay display;
        GameRun game(display.name(), "1\n0\n0\n", false, "", {}, {"--mute"});
        GameWindow window(display.name());
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
        window.press(XK_Up);
        ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
        window.press(XK_Escape);
        ASSERT_TRUE(game.wait_exit(10000));
        EXPECT_EQ(game.exit_code(), 0);
        EXPECT_FALSE(exists(setup.sound_file())) << "--mute";
    }
    // M in play turns sound off, so the crash is silent; M on the result
    // screen turns it on again with a tick.
    {
        SoundSetup setup;
        VirtualDisplay display;
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
        window.press(XK_m);
        window.press(XK_Up);
        ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
        EXPECT_FALSE(exists(setup.sound_file())) << "M in play";
        window.press(XK_m);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!exists(setup.sound_file()) && std::chrono::steady_clock::now() < deadline) {
            sleep_ms(20);
        }
        EXPECT_TRUE(exists(setup.sound_file())) << "M on the result screen";
        window.press(XK_Escape);
        ASSERT_TRUE(game.wait_exit(10000));
        EXPECT_EQ(game.exit_code(), 0);
    }
}

// Two of three players crash a moment apart; the run's replay sounds the
// same sounds with the same samples. --verify opens no device.
TEST(Sound, AReplaySoundsAsTheRunDid)
{
    SoundSetup setup;
    std::vector<float> live, replayed;
    {
        SoundStream stream(setup.sound_file());
        ASSERT_TRUE(stream.ready());
        VirtualDisplay display;
        GameRun game(display.name(), "3\n0\n0\n", false, "", {}, {"--record", setup.record_file()});
        GameWindow window(display.name());
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
        // Player 1 runs left into the border, 80 pixels away. Player 2 sets
        // off left 1.46 s later, timed by the X server rather than by this
        // test, and runs into player 1's starting point, 80 pixels away: its
        // crash comes about 1.5 s after the first, well after the first
        // sound (0.35 s) has died away and the device has closed (0.15 s to
        // 0.25 s later), so it opens the device again, on a busy machine
        // too, and the stream holds the two openings one after the other.
        // (A crash just as the device closes would open a second device
        // while the first finishes, and the disk driver's two writers would
        // interleave their buffers in the one file.)
        window.press_after(XK_Left, 0, 40);
        window.press_after(XK_a, 1460, 40);
        ASSERT_TRUE(table_shown(window.wait_for(table_shown, 10000)));
        window.press(XK_Escape);
        ASSERT_TRUE(game.wait_exit(10000));
        ASSERT_EQ(game.exit_code(), 0);
        live = stream.samples();
    }
    setup.next_sound_file("replay.raw");
    {
        SoundStream stream(setup.sound_file("replay.raw"));
        ASSERT_TRUE(stream.ready());
        VirtualDisplay display;
        GameRun replay(display.name(), "", false, "", {}, {"--replay", setup.record_file()});
        ASSERT_TRUE(replay.wait_exit(30000));
        EXPECT_EQ(replay.exit_code(), 0);
        EXPECT_EQ(replay.errors(), "");
        replayed = stream.samples();
    }
    // The second sound starts soon after the first has ended: a tenth of
    // the usual silence between them tells them apart.
    std::vector<std::size_t> live_starts = onsets(live, 480);
    std::vector<std::size_t> replay_starts = onsets(replayed, 480);
    ASSERT_EQ(live_starts.size(), 2u) << "player 1's crash, then player 2's with the game's end";
    ASSERT_EQ(replay_starts.size(), live_starts.size())
        << "sounds start at bytes " << testing::PrintToString(live_starts) << " of the run's stream and "
        << testing::PrintToString(replay_starts) << " of the replay's";
    const std::size_t first_length = 48000 / 4 * 2;  // a quarter of a second
    // The first sound opened the device: it starts the stream in both, in
    // the first buffer (or the second, when the device's thread wrote one
    // while the device was still paused, on its way to being started).
    EXPECT_LT(live_starts[0], 2 * buffer_bytes);
    EXPECT_LT(replay_starts[0], 2 * buffer_bytes);
    // How far apart the two start in the streams says nothing reliable: the
    // disk driver paces its buffers by sleeping, longer on a busy machine,
    // and the device may close and open again between them. That the
    // replay's frames are the run's is what --verify checks below.
    // And the second sound is the same sound: player 2's crash, where it
    // happened, with the game's end.
    const std::size_t second = live_starts[1] / sizeof(float), replay_second = replay_starts[1] / sizeof(float);
    ASSERT_GE(live.size(), second + first_length);
    ASSERT_GE(replayed.size(), replay_second + first_length);
    EXPECT_EQ(first_difference(live, second, replayed, replay_second, first_length), first_length)
        << "the second sound differs (sounds start at bytes " << testing::PrintToString(live_starts) << " and "
        << testing::PrintToString(replay_starts) << ")";
    // The first crash on its own is the same sound, sample for sample.
    const std::size_t first = live_starts[0] / sizeof(float), replay_first = replay_starts[0] / sizeof(float);
    ASSERT_GE(live.size(), first + first_length);
    ASSERT_GE(replayed.size(), replay_first + first_length);
    EXPECT_EQ(first_difference(live, first, replayed, replay_first, first_length), first_length);

    setup.next_sound_file("verify.raw");
    GameRun verify("", "", false, "", {}, {"--verify", setup.record_file()});
    ASSERT_TRUE(verify.wait_exit(30000));
    EXPECT_EQ(verify.exit_code(), 0);
    EXPECT_FALSE(exists(setup.sound_file("verify.raw")));
}

// No sound possible: SDL told to use a driver that does not exist, or left
// to choose on a machine without a sound server or card. The game plays,
// ends with status 0 and says nothing about sound.
TEST(Sound, WithoutSoundTheGamePlaysSilently)
{
    for (const char* driver : {"no-such-driver", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(driver == nullptr ? "unset" : driver);
        SoundSetup setup(driver);
        if (driver == nullptr && (std::getenv("PULSE_SERVER") != nullptr || exists("/dev/snd"))) {
            continue;  // this machine may well have sound
        }
        VirtualDisplay display;
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
        window.press(XK_Up);
        ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
        window.press(XK_Escape);
        ASSERT_TRUE(game.wait_exit(10000));
        EXPECT_EQ(game.exit_code(), 0);
        EXPECT_EQ(game.errors(), "");
    }
}

// SIGTERM with a device open and sounding (and SDL's threads running) still
// ends the run as the game's own handler says.
TEST(Sound, SigtermWithSoundPlayingEndsWithStatus143)
{
    SoundSetup setup;
    VirtualDisplay display;
    GameRun game(display.name(), "1\n0\n0\n");
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    window.press(XK_Up);
    ASSERT_TRUE(crashed(window.wait_for(crashed, 10000, 5)));
    ASSERT_TRUE(exists(setup.sound_file()));
    kill(game.pid(), SIGTERM);
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_code(), 143);
    EXPECT_EQ(game.errors(), "");
}

}  // namespace
