// One long run of the real game in a real window on Xvfb, played at random:
// four players steer, games end on result screens and go on, the help
// screen opens and closes, the window loses the keyboard focus and gets it
// back, and F11 switches fullscreen on and off. Every 10 s the game's
// resident memory is sampled; after the first minute it must stay within
// 1 MiB, in the window and in fullscreen each (fullscreen holds a picture
// of the desktop's size). At the end Esc must end the run with status 0 and nothing on
// standard error (no X error, nothing from the library).
//
// usage: long_run [SECONDS [SEED]]   (1800 s, seed from the clock)

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game's resident set in KiB, 0 once it has gone.
long rss_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Which screen a picture shows, by its text.
std::string screen_of(const Picture& p)
{
    if (p.text_at(8, 8) == "TRAILS - paused") {
        return "help";
    }
    if (p.text_at(0, 0).rfind("player ", 0) == 0) {
        return "result";
    }
    if (p.count(3) > 0) {
        return "play";  // the cyan border
    }
    return "other";
}

const unsigned long direction_keys[] = {
    XK_Up, XK_Down, XK_Left, XK_Right, XK_w, XK_s, XK_a, XK_d,
    XK_KP_8, XK_KP_5, XK_KP_4, XK_KP_6, XK_i, XK_k, XK_j, XK_l,
};

}  // namespace

int main(int argc, char* argv[])
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 1800;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                   : static_cast<unsigned>(std::time(nullptr));
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // Whatever the game keeps between runs goes to a folder of our own.
    char home[] = "/tmp/trails-long-run-XXXXXX";
    if (mkdtemp(home) != nullptr) {
        setenv("HOME", home, 1);
        setenv("XDG_DATA_HOME", home, 1);
        setenv("XDG_STATE_HOME", home, 1);
    }

    std::printf("long run: %d s, seed %u, four players, 10 obstacles of size 40 per 100x100\n", seconds, seed);
    std::fflush(stdout);
    VirtualDisplay display;
    GameRun game(display.name(), "4\n10\n40\n");
    GameWindow window(display.name());

    std::map<std::string, int> actions;
    std::map<std::string, int> screens_seen;
    // (second, KiB, fullscreen): a fullscreen window holds a larger picture
    // of the desktop's size, so each state's memory is judged on its own.
    struct Sample {
        int at;
        long kib;
        bool full;
    };
    std::vector<Sample> samples;
    bool fullscreen = false;
    bool ended_early = false;

    const auto start = Clock::now();
    auto next_sample = start;
    auto next_look = start;
    const auto end = start + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (game.wait_exit(0)) {
            ended_early = true;
            break;
        }
        if (Clock::now() >= next_sample) {
            int at = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
            XWindowAttributes attrs{};
            XGetWindowAttributes(window.display(), window.window(), &attrs);
            samples.push_back({at, rss_kib(game.pid()), attrs.width > window.width()});
            std::printf("  %5d s  %6ld KiB%s\n", at, samples.back().kib, samples.back().full ? "  fullscreen" : "");
            std::fflush(stdout);
            next_sample += std::chrono::seconds(10);
        }

        if (Clock::now() >= next_look) {
            // The picture is read back at the window's first size only.
            if (!fullscreen) {
                screens_seen[screen_of(window.screenshot())]++;
            }
            next_look += std::chrono::seconds(2);
        }

        int roll = below(1000);
        if (roll < 700) {
            // Steer: one or two players at once.
            unsigned long a = direction_keys[below(16)];
            unsigned long b = direction_keys[below(16)];
            window.key_down(a);
            if (roll < 200) {
                window.key_down(b);
            }
            sleep_ms(60 + below(100));
            window.key_up(a);
            if (roll < 200) {
                window.key_up(b);
            }
            actions["steer"]++;
        } else if (roll < 900) {
            // Go on from a result screen or the help screen (during play: nothing).
            window.press(below(2) == 0 ? XK_space : XK_Return, 60 + below(60));
            actions["Space or Enter"]++;
        } else if (roll < 950) {
            window.press(XK_F1, 60 + below(60));
            actions["F1"]++;
        } else if (roll < 980) {
            window.focus_elsewhere();
            sleep_ms(100 + below(400));
            window.focus_back();
            actions["focus lost and back"]++;
        } else {
            window.press(XK_F11, 60 + below(60));
            fullscreen = !fullscreen;
            actions["F11"]++;
        }
        sleep_ms(below(200));
    }
    if (fullscreen && !ended_early) {
        window.press(XK_F11);
        sleep_ms(500);
    }

    bool clean_end = false;
    if (!ended_early) {
        window.press(XK_Escape);
        clean_end = game.wait_exit(1000) && game.exit_code() == 0;
    }
    const std::string errors = game.errors();

    // Lowest and highest after the first minute: all samples, in the window, in fullscreen.
    struct Range {
        long lo = 0, hi = 0;
        bool any = false;
        void add(long kib)
        {
            lo = any ? std::min(lo, kib) : kib;
            hi = any ? std::max(hi, kib) : kib;
            any = true;
        }
    } all, windowed, full;
    for (const Sample& s : samples) {
        if (s.at >= 60) {
            all.add(s.kib);
            (s.full ? full : windowed).add(s.kib);
        }
    }
    const bool any = all.any;
    const long lo = all.lo, hi = all.hi;
    std::printf("\nactions:");
    for (const auto& [name, n] : actions) {
        std::printf("  %s %d", name.c_str(), n);
    }
    std::printf("\nscreens seen, one look every 2 s:");
    for (const auto& [name, n] : screens_seen) {
        std::printf("  %s %d", name.c_str(), n);
    }
    std::printf("\nresident memory: first sample %ld KiB", samples.empty() ? 0 : samples.front().kib);
    if (any) {
        std::printf(", after the first minute %ld to %ld KiB (spread %ld KiB)", lo, hi, hi - lo);
        for (const auto& [name, r] : {std::pair{"in the window", windowed}, std::pair{"in fullscreen", full}}) {
            if (r.any) {
                std::printf("\n  %s: %ld to %ld KiB (spread %ld KiB, limit 1024)", name, r.lo, r.hi, r.hi - r.lo);
            }
        }
    }
    std::printf("\nend: %s, exit status %d, standard error %s\n",
                ended_early ? "the game ended by itself" : (clean_end ? "Esc ended it" : "Esc did not end it"),
                game.exit_code(), errors.empty() ? "empty" : ("\"" + errors + "\"").c_str());

    if (!any) {
        std::printf("resident memory not judged: the run ended within its first minute\n");
    }
    const bool flat = (!windowed.any || windowed.hi - windowed.lo <= 1024) && (!full.any || full.hi - full.lo <= 1024);
    const bool pass = flat && !ended_early && clean_end && errors.empty();
    std::printf("%s\n", pass ? "long run: passed" : "long run: FAILED");
    return pass ? 0 : 1;
}
