// Starts the real game on Xvfb again and again and ends each run at a random
// moment by a random one of the ways a desktop or a shell ends a program:
// Esc, the close button, SIGINT, SIGTERM, SIGHUP, SIGINT inherited as
// ignored (then Esc), the window destroyed by another client, the client
// killed by the server, the server ended. Until that moment random keys
// move the players, open the help screen and go on from result screens.
// Prints a count of each outcome per way; exits 1 if any outcome is not one
// that way may have, or a run was still there a second after its end.
//
// usage: endings_stress [ROUNDS [SEED]]   (200 rounds, seed from the clock)

#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Way {
    esc,
    close_button,
    sigint,
    sigterm,
    sighup,
    ignored_sigint,
    window_close,
    window_kill,
    server_ended,
};

const std::vector<std::pair<Way, const char*>> ways = {
    {Way::esc, "Esc"},
    {Way::close_button, "close button"},
    {Way::sigint, "SIGINT"},
    {Way::sigterm, "SIGTERM"},
    {Way::sighup, "SIGHUP"},
    {Way::ignored_sigint, "SIGINT ignored, then Esc"},
    {Way::window_close, "xdotool windowclose"},
    {Way::window_kill, "xdotool windowkill"},
    {Way::server_ended, "Xvfb ended"},
};

int signal_of(Way way)
{
    switch (way) {
    case Way::sigint:
        return SIGINT;
    case Way::sigterm:
        return SIGTERM;
    case Way::sighup:
        return SIGHUP;
    default:
        return 0;
    }
}

// The ways that act on the window need it to exist.
bool needs_window(Way way)
{
    return way == Way::esc || way == Way::close_button || way == Way::ignored_sigint || way == Way::window_close ||
           way == Way::window_kill;
}

// Keys of random play: every player's directions, the help key and the
// keys that go on from a result screen or the help screen. Never Esc.
const unsigned long play_keys[] = {
    XK_Up, XK_Down, XK_Left, XK_Right, XK_w,    XK_s,      XK_a,   XK_d,      XK_KP_8, XK_KP_5,
    XK_KP_4, XK_KP_6, XK_i,  XK_k,     XK_j,    XK_l,      XK_F1,  XK_space,  XK_Return,
};

// Esc, pressed again while the game does not end: by the rules of play a
// press during the pause before a result screen is forgotten.
// Returns when the last press began.
Clock::time_point press_escape(GameWindow& window, GameRun& game)
{
    Clock::time_point pressed;
    for (int tries = 0; tries < 3; ++tries) {
        pressed = Clock::now();
        window.press(XK_Escape);
        if (game.wait_exit(500)) {
            break;
        }
    }
    return pressed;
}

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// What one run ended with, in words, and whether the way may end so.
struct Outcome {
    std::string text;
    bool expected = false;
};

Outcome judge(Way way, GameRun& game, bool ended, const std::string& display, bool had_window)
{
    if (!ended) {
        return {"still running 1 s after", false};
    }
    const std::string err = game.errors();
    const std::string lost = "trails: the display " + display + " was lost\n";
    if (game.killed_by() != 0) {
        std::string text = "killed by signal " + std::to_string(game.killed_by());
        if (game.core_dumped()) {
            return {text + ", core dumped", false};
        }
        // A signal before the game has taken it over (during start-up, no
        // window yet) ends the process the default way; a shell shows it
        // as 128 + N all the same.
        bool early = !had_window && game.killed_by() == signal_of(way) && err.empty();
        return {text + (early ? " (during start-up)" : ""), early};
    }
    std::string text = "exit " + std::to_string(game.exit_code());
    if (err == lost) {
        text += ", \"trails: the display :N was lost\"";
    } else if (!err.empty()) {
        text += ", \"" + first_line(err) + "\"";
        if (err.find('\n') + 1 < err.size()) {
            text += " and more";
        }
    }
    const int code = game.exit_code();
    switch (way) {
    case Way::esc:
    case Way::close_button:
    case Way::ignored_sigint:
    case Way::window_close:
        return {text, code == 0 && err.empty()};
    case Way::sigint:
    case Way::sigterm:
    case Way::sighup:
        return {text, code == 128 + signal_of(way) && err.empty()};
    case Way::window_kill:
        return {text, code == 1 && err == lost};
    case Way::server_ended:
        // Before the game connected, it cannot start the display at all.
        return {text, code == 1 && (err == lost || (!had_window && err.rfind("trails: cannot start the display", 0) == 0))};
    }
    return {text, false};
}

}  // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                   : static_cast<unsigned>(std::time(nullptr));
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    // Whatever the game keeps between runs goes to a folder of our own.
    char home[] = "/tmp/trails-stress-XXXXXX";
    if (mkdtemp(home) != nullptr) {
        setenv("HOME", home, 1);
        setenv("XDG_DATA_HOME", home, 1);
        setenv("XDG_STATE_HOME", home, 1);
    }
    std::printf("%d rounds, seed %u\n", rounds, seed);
    std::map<std::string, std::map<std::string, int>> counts;
    std::map<std::string, double> slowest_end;
    int unexpected = 0;
    const auto all_start = Clock::now();

    for (int round = 0; round < rounds; ++round) {
        const auto [way, way_name] = ways[static_cast<std::size_t>(below(static_cast<int>(ways.size())))];
        const int players = 1 + below(4);
        const std::string answers =
            std::to_string(players) + "\n" + std::to_string(below(31)) + "\n" + std::to_string(below(101)) + "\n";

        auto display = std::make_unique<VirtualDisplay>();
        const std::string display_name = display->name();
        const bool ignore_sigint = way == Way::ignored_sigint;
        GameRun game(display_name, answers, false, "", [ignore_sigint] {
            if (ignore_sigint) {
                signal(SIGINT, SIG_IGN);
            }
        });
        const auto started = Clock::now();
        // The moment of the end: up to four seconds after the start, or
        // after the window appears for the ways that need it.
        auto moment = started + std::chrono::milliseconds(below(4000));

        std::optional<GameWindow> window;
        try {
            if (needs_window(way)) {
                window.emplace(display_name);
                moment = std::max(moment, Clock::now() + std::chrono::milliseconds(below(2000)));
            } else {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now()).count();
                if (left > 0) {
                    window.emplace(display_name, static_cast<int>(left));
                }
            }
        } catch (const std::runtime_error&) {
            // No window yet at the moment: the end comes during start-up.
        }
        if (needs_window(way) && !window) {
            std::printf("round %d: no window appeared\n", round);
            ++unexpected;
            continue;
        }
        const bool had_window = window.has_value();

        while (Clock::now() < moment && window) {
            unsigned long k = play_keys[below(sizeof play_keys / sizeof play_keys[0])];
            window->press(k, 40 + below(120));
            sleep_ms(below(150));
        }
        std::this_thread::sleep_until(moment);

        auto acted = Clock::now();
        switch (way) {
        case Way::esc:
            acted = press_escape(*window, game);
            break;
        case Way::close_button:
            window->click_close_button();
            break;
        case Way::sigint:
        case Way::sigterm:
        case Way::sighup:
            kill(game.pid(), signal_of(way));
            break;
        case Way::ignored_sigint:
            kill(game.pid(), SIGINT);
            sleep_ms(200);
            if (game.wait_exit(0)) {
                break;  // judged below: it should not have ended
            }
            acted = press_escape(*window, game);
            break;
        case Way::window_close:
        case Way::window_kill: {
            std::string line = "DISPLAY=" + display_name + " xdotool " +
                               (way == Way::window_close ? "windowclose " : "windowkill ") +
                               std::to_string(window->window()) + " 2>/dev/null";
            if (std::system(line.c_str()) != 0) {
                std::printf("round %d: %s failed\n", round, line.c_str());
            }
            break;
        }
        case Way::server_ended:
            window.reset();  // the stress program's own connection goes first
            display->stop();
            break;
        }
        if (way != Way::esc && way != Way::ignored_sigint) {
            acted = Clock::now();
        }
        const bool ended = game.wait_exit(1000);
        const double end_s = std::chrono::duration<double>(Clock::now() - acted).count();

        Outcome outcome = judge(way, game, ended, display_name, had_window);
        counts[way_name][outcome.text + (outcome.expected ? "" : "   <-- NOT EXPECTED")]++;
        if (ended) {
            slowest_end[way_name] = std::max(slowest_end[way_name], end_s);
        }
        if (!outcome.expected) {
            ++unexpected;
            std::printf("round %d (%s, %d players, after %.2f s): %s\n%s", round, way_name, players,
                        std::chrono::duration<double>(acted - started).count(), outcome.text.c_str(),
                        game.errors().c_str());
        }
        window.reset();
    }

    std::printf("\n%-26s %6s  %s\n", "way", "runs", "outcomes (slowest end after the act)");
    for (const auto& [way, way_name] : ways) {
        (void)way;
        auto it = counts.find(way_name);
        if (it == counts.end()) {
            continue;
        }
        int runs = 0;
        for (const auto& [text, n] : it->second) {
            runs += n;
        }
        std::printf("%-26s %6d  (slowest %.0f ms)\n", way_name, runs, slowest_end[way_name] * 1000);
        for (const auto& [text, n] : it->second) {
            std::printf("%-26s %6d    %s\n", "", n, text.c_str());
        }
    }
    std::printf("\n%d rounds in %.0f s, %d with an outcome not expected\n", rounds,
                std::chrono::duration<double>(Clock::now() - all_start).count(), unexpected);
    return unexpected == 0 ? 0 : 1;
}
