// The ways a desktop or a shell ends the game from outside: signals, the
// window destroyed by another program, the X connection lost, a standard
// output that has gone away. Each comes during play, on the help screen and
// on a result screen, and each must leave the process gone within a second
// with the status a shell expects, no core, and at most its one line on
// standard error.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "game_pictures.h"

namespace {

using namespace colors;

enum class Screen { play, help, result };

enum class Way {
    sigint,
    sigterm,
    sighup,
    sigint_ignored,  // started with SIGINT ignored, as a shell starts a background job
    window_close,    // xdotool windowclose: another client destroys the window
    window_kill,     // xdotool windowkill: the server closes the game's connection
    server_ended,    // the Xvfb process ends
    stdout_gone,     // standard output a pipe whose reader has gone (trails | head -1)
    stdout_closed,   // standard output not open at all (trails >&-)
};

struct Ending {
    Way way;
    const char* name;
    int status;
    bool display_lost_line;  // the one line on standard error
};

const Ending endings[] = {
    {Way::sigint, "Sigint", 128 + SIGINT, false},
    {Way::sigterm, "Sigterm", 128 + SIGTERM, false},
    {Way::sighup, "Sighup", 128 + SIGHUP, false},
    {Way::sigint_ignored, "IgnoredSigintThenEsc", 0, false},
    {Way::window_close, "WindowClose", 0, false},
    {Way::window_kill, "WindowKill", 1, true},
    {Way::server_ended, "ServerEnded", 1, true},
    {Way::stdout_gone, "StdoutReaderGoneThenEsc", 0, false},
    {Way::stdout_closed, "StdoutClosedThenEsc", 0, false},
};

const char* screen_name(Screen s)
{
    switch (s) {
    case Screen::play:
        return "Play";
    case Screen::help:
        return "Help";
    case Screen::result:
        return "Result";
    }
    return "";
}

// Test names and failure messages name the cases.
void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.name;
}

void PrintTo(Screen screen, std::ostream* os)
{
    *os << screen_name(screen);
}

// What the shell would have set up before starting the game; runs in the
// child between fork and exec.
void set_up_child(Way way)
{
    switch (way) {
    case Way::sigint_ignored:
        signal(SIGINT, SIG_IGN);
        break;
    case Way::stdout_gone: {
        int p[2];
        if (pipe(p) == 0) {
            dup2(p[1], STDOUT_FILENO);
            close(p[0]);
            close(p[1]);
        }
        break;
    }
    case Way::stdout_closed:
        close(STDOUT_FILENO);
        break;
    default:
        break;
    }
}

bool help_shown(const Picture& p)
{
    return p.text_at(8, 8) == "TRAILS - paused";
}

bool table_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("player ", 0) == 0;
}

// Yellow pixels: player 1's head and trail.
int yellow_count(GameWindow& window)
{
    return window.screenshot().count(yellow);
}

// Brings a three-player game without obstacles to the screen.
void reach(Screen screen, GameWindow& window)
{
    switch (screen) {
    case Screen::play: {
        // Player 1 runs up: four seconds before the border.
        window.press(XK_Up);
        Picture moving = window.wait_for([](const Picture& p) { return p.count(yellow) >= 4; });
        ASSERT_GE(moving.count(yellow), 4);
        break;
    }
    case Screen::help:
        window.press(XK_F1);
        ASSERT_TRUE(help_shown(window.wait_for(help_shown)));
        break;
    case Screen::result:
        // Players 1 and 2 run head-on and both crash; player 3 wins.
        window.key_down(XK_Right);
        window.key_down(XK_a);
        sleep_ms(120);
        window.key_up(XK_Right);
        window.key_up(XK_a);
        ASSERT_TRUE(table_shown(window.wait_for(table_shown, 10000)));
        break;
    }
}

void run_xdotool(const std::string& display, const char* command, unsigned long window)
{
    std::string line = "DISPLAY=" + display + " xdotool " + command + " " + std::to_string(window);
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

class RunEndings : public testing::TestWithParam<std::tuple<Ending, Screen>> {};

TEST_P(RunEndings, EndAsAShellExpects)
{
    const auto [ending, screen] = GetParam();
    VirtualDisplay display;
    GameRun game(display.name(), "3\n0\n0\n", false, "", [way = ending.way] { set_up_child(way); });
    auto window = std::make_unique<GameWindow>(display.name());
    ASSERT_TRUE(border_drawn(window->wait_for(border_drawn)));
    reach(screen, *window);
    if (testing::Test::HasFatalFailure()) {
        return;
    }

    switch (ending.way) {
    case Way::sigint:
        kill(game.pid(), SIGINT);
        break;
    case Way::sigterm:
        kill(game.pid(), SIGTERM);
        break;
    case Way::sighup:
        kill(game.pid(), SIGHUP);
        break;
    case Way::sigint_ignored: {
        int before = yellow_count(*window);
        kill(game.pid(), SIGINT);
        sleep_ms(300);
        ASSERT_FALSE(game.wait_exit(0)) << "a SIGINT inherited as ignored ended the game";
        if (screen == Screen::play) {
            EXPECT_GT(yellow_count(*window), before) << "player 1 stopped moving";
        } else {
            EXPECT_TRUE(screen == Screen::help ? help_shown(window->screenshot()) : table_shown(window->screenshot()));
        }
        window->press(XK_Escape);
        break;
    }
    case Way::window_close:
        run_xdotool(display.name(), "windowclose", window->window());
        break;
    case Way::window_kill:
        run_xdotool(display.name(), "windowkill", window->window());
        break;
    case Way::server_ended:
        // The test's own connection goes first: Xlib would end the test too.
        window.reset();
        display.stop();
        break;
    case Way::stdout_gone:
    case Way::stdout_closed:
        window->press(XK_Escape);
        break;
    }

    ASSERT_TRUE(game.wait_exit(1000)) << "still running a second later";
    // A core is only dumped by a death by signal.
    EXPECT_EQ(game.killed_by(), 0);
    EXPECT_FALSE(game.core_dumped());
    EXPECT_EQ(game.exit_code(), ending.status);
    if (ending.display_lost_line) {
        EXPECT_EQ(game.errors(), "trails: the display " + display.name() + " was lost\n");
    } else {
        EXPECT_EQ(game.errors(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllScreens, RunEndings,
                         testing::Combine(testing::ValuesIn(endings),
                                          testing::Values(Screen::play, Screen::help, Screen::result)),
                         [](const testing::TestParamInfo<RunEndings::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "On" +
                                    screen_name(std::get<1>(info.param));
                         });

}  // namespace
