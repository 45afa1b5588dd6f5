// Game controllers in the real game: virtual pads plugged in, pressed and
// pulled out by a script that a preloaded test library plays inside the
// game's own SDL, each step sent once the screen shows what it waits for.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game_pictures.h"

namespace {

using namespace colors;

// The game with the pad library preloaded, its script and its log in a
// folder of their own.
class PadRun {
public:
    PadRun(const std::string& display, const std::string& answers, const std::vector<std::string>& script,
           bool sdl_fails = false, const std::vector<std::string>& game_args = {})
    {
        char folder[] = "/tmp/trails-pads-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
        }
        folder_ = folder;
        script_ = folder_ + "/script";
        log_ = folder_ + "/log";
        add(script);
        std::vector<std::string> args{"LD_PRELOAD=" PAD_PRELOAD, "TRAILS_PAD_SCRIPT=" + script_,
                                      "TRAILS_PAD_LOG=" + log_};
        if (sdl_fails) {
            args.push_back("TRAILS_PAD_INIT_FAILS=1");
        }
        // The start screen's settings file stays in the folder too.
        args.push_back("HOME=" + folder_);
        args.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
        args.push_back(TRAILS_BINARY);
        args.insert(args.end(), game_args.begin(), game_args.end());
        game = std::make_unique<GameRun>(display, answers, false, "/usr/bin/env", std::function<void()>{}, args);
    }
    ~PadRun()
    {
        game.reset();
        std::filesystem::remove_all(folder_);
    }

    // Appends lines to the script; the game applies them at its next poll.
    void add(const std::vector<std::string>& lines)
    {
        std::ofstream out(script_, std::ios::app);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
    }

    // Whether the log shows `line` within the timeout.
    bool logged(const std::string& line, int timeout_ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            std::ifstream in(log_);
            std::string seen;
            while (std::getline(in, seen)) {
                if (seen == line) {
                    return true;
                }
            }
            sleep_ms(10);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // A press of `button` of pad `pad` (down, then up), sent once the game
    // has taken it in.
    bool tap(int pad, const std::string& button)
    {
        const std::string prefix = "button " + std::to_string(pad) + " " + button;
        return send({prefix + " down", prefix + " up"});
    }

    // Appends lines, and returns once the game has applied them and then
    // taken in its pads `polls` more times: what they do is on screen by
    // then, or never will be.
    bool send(const std::vector<std::string>& lines, int polls = 3)
    {
        const std::string mark = "# mark " + std::to_string(++marks_);
        std::vector<std::string> all = lines;
        all.push_back("polls " + std::to_string(polls));
        all.push_back(mark);
        add(all);
        return logged(mark);
    }

    std::unique_ptr<GameRun> game;

private:
    std::string folder_, script_, log_;
    int marks_ = 0;
};

bool help_shown(const Picture& p)
{
    return p.text_at(8, 8) == "TRAILS - paused";
}

bool survival_screen(const Picture& p)
{
    return p.text_at(0, 0).rfind("Good work! Your score is ", 0) == 0;
}

// Waits until the trail of `color` has grown `pixels` beyond `before`, and
// says which way it grew.
std::string grows(GameWindow& window, const Picture& before, int color, int pixels = 4)
{
    const int want = before.count(color) + pixels;
    Picture after = window.wait_for([&](const Picture& p) { return p.count(color) >= want; }, 8000);
    if (after.count(color) < want) {
        return "not at all";
    }
    return growth(before, after, color);
}

TEST(Pads, PadsSteerTheirSeatsPlayersAndComeAndGoDuringPlay)
{
    VirtualDisplay display;
    PadRun run(display.name(), "3\n0\n0\n", {"attach First Pad"});
    GameWindow window(display.name());
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));
    ASSERT_TRUE(run.logged("attach First Pad"));

    // The first pad steers player 1; nobody else moves.
    run.add({"button 1 dpup down"});
    ASSERT_EQ(grows(window, start, yellow), "up");
    run.add({"button 1 dpup up", "button 1 dpright down"});
    Picture before = window.screenshot();
    ASSERT_EQ(grows(window, before, yellow), "right");
    EXPECT_EQ(window.screenshot().count(green), 1);

    // A second pad plugged in now steers player 2 at once.
    ASSERT_TRUE(run.send({"attach Second Pad", "button 2 dpdown down"}, 1));
    before = window.screenshot();
    EXPECT_EQ(grows(window, before, green), "down");
    EXPECT_EQ(window.screenshot().count(blue), 1);

    // The first pad pulled out while held right: player 1 goes straight on.
    ASSERT_TRUE(run.send({"detach 1"}));
    before = window.screenshot();
    EXPECT_EQ(grows(window, before, yellow, 10), "right");

    // A pad plugged in now takes the free seat, player 1's.
    ASSERT_TRUE(run.send({"attach Third Pad", "button 3 dpdown down"}, 1));
    before = window.screenshot();
    EXPECT_EQ(grows(window, before, yellow), "down");

    expect_clean_exit(window, *run.game);
}

TEST(Pads, AOnAResultScreenStartsTheNextGameAndBackOpensHelp)
{
    VirtualDisplay display;
    PadRun run(display.name(), "1\n0\n0\n", {"attach First Pad"});
    GameWindow window(display.name());
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));
    ASSERT_TRUE(run.logged("attach First Pad"));
    // A press counts once the game has looked at its pads after the plugging in.
    ASSERT_TRUE(run.send({}));

    // Back opens the help screen and closes it again.
    ASSERT_TRUE(run.send({"button 1 back down", "button 1 back up"}));
    ASSERT_TRUE(help_shown(window.wait_for(help_shown)));
    int color = 0;
    EXPECT_EQ(window.screenshot().text_at(8, 8 + 12 * 8, 40, &color), "          pad: First Pad");
    EXPECT_EQ(color, yellow);
    ASSERT_TRUE(run.send({"button 1 back down", "button 1 back up"}));
    EXPECT_TRUE(border_drawn(window.wait_for(border_drawn)));

    // Up into the border, then A on the result screen.
    run.add({"button 1 dpup down"});
    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
    ASSERT_TRUE(run.send({"button 1 dpup up", "button 1 a down", "button 1 a up"}));
    Picture next = window.wait_for([](const Picture& p) { return border_drawn(p) && p.count(yellow) == 1; });
    EXPECT_TRUE(border_drawn(next));
    EXPECT_EQ(next.count(yellow), 1);

    expect_clean_exit(window, *run.game);
}

// While another window has the keyboard focus, the game stands paused and
// the pads press nothing; with the focus back, Back goes on with the game.
TEST(Pads, PadsPressNothingWhileAnotherWindowHasTheFocus)
{
    VirtualDisplay display;
    PadRun run(display.name(), "1\n0\n0\n", {"attach First Pad"});
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    ASSERT_TRUE(run.logged("attach First Pad"));

    window.focus_other_window();
    ASSERT_TRUE(help_shown(window.wait_for(help_shown)));
    // Back, A and Start would each leave the help screen.
    ASSERT_TRUE(run.tap(1, "back"));
    ASSERT_TRUE(run.tap(1, "a"));
    ASSERT_TRUE(run.tap(1, "start"));
    EXPECT_TRUE(help_shown(window.screenshot())) << "a pad pressed without the focus";

    window.focus_back();
    ASSERT_TRUE(run.tap(1, "back"));
    EXPECT_TRUE(border_drawn(window.wait_for(border_drawn)));
    expect_clean_exit(window, *run.game);
}

// A line of a menu page (the 8x8 font, lines 12 pixels apart from y = 8).
std::string page_line(const Picture& p, int n, int* color = nullptr)
{
    return p.text_at(8, 8 + 12 * n, 39, color);
}

std::function<bool(const Picture&)> line_is(int n, const std::string& text)
{
    return [=](const Picture& p) { return page_line(p, n) == text; };
}

std::function<bool(const Picture&)> line_starts(int n, const std::string& text)
{
    return [=](const Picture& p) { return page_line(p, n).rfind(text, 0) == 0; };
}

// From the start screen, the pad alone: its D-pad down to "change keys"
// and A, then Right there gives it to player 2; in the run it steers
// player 2 and player 1 stands.
TEST(Pads, TheKeysScreenMovesAPadToAnotherPlayer)
{
    VirtualDisplay display;
    PadRun run(display.name(), "", {"attach First Pad"}, false, {"--menu", "--players", "2", "--obstacles", "0"});
    GameWindow window(display.name());
    // A pad's press counts once the game has taken the pad in: the start
    // screen names it under player 1.
    auto pad_named = [](const Picture& p) {
        for (int y = 8; y < 232; ++y) {
            if (p.text_at(8, y, 39) == "            pad: First Pad") {
                return page_line(p, 2).rfind("> number of players", 0) == 0;
            }
        }
        return false;
    };
    ASSERT_TRUE(pad_named(window.wait_for(pad_named)));

    // Down to "change keys" (line 8), one line a press.
    for (int n = 3; n <= 8; ++n) {
        ASSERT_TRUE(run.tap(1, "dpdown"));
        ASSERT_TRUE(line_starts(n, "> ")(window.wait_for(line_starts(n, "> ")))) << "line " << n;
    }
    ASSERT_TRUE(run.tap(1, "a"));
    Picture keys = window.wait_for(line_is(15, "player 1 pad: First Pad"));
    int color = -1;
    ASSERT_EQ(page_line(keys, 15, &color), "player 1 pad: First Pad");
    EXPECT_EQ(color, yellow);
    EXPECT_EQ(page_line(keys, 0), "TRAILS - keys");

    ASSERT_TRUE(run.tap(1, "dpright"));
    keys = window.wait_for(line_is(15, "player 2 pad: First Pad"));
    ASSERT_EQ(page_line(keys, 15, &color), "player 2 pad: First Pad");
    EXPECT_EQ(color, green);
    EXPECT_EQ(page_line(keys, 3).rfind("> player 2", 0), 0u) << "the selection follows the pad";

    // Esc on the keyboard back to the start screen, up to the first line, A.
    window.press(XK_Escape);
    ASSERT_TRUE(line_starts(8, "> change keys")(window.wait_for(line_starts(8, "> change keys"))));
    for (int n = 7; n >= 2; --n) {
        ASSERT_TRUE(run.tap(1, "dpup"));
        ASSERT_TRUE(line_starts(n, "> ")(window.wait_for(line_starts(n, "> ")))) << "line " << n;
    }
    ASSERT_TRUE(run.tap(1, "a"));
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));

    run.add({"button 1 dpup down"});
    EXPECT_EQ(grows(window, start, green), "up");
    EXPECT_EQ(window.screenshot().count(yellow), 1) << "player 1 moved";

    window.press(XK_Escape);
    ASSERT_TRUE(line_starts(2, "> number of players")(window.wait_for(line_starts(2, "> number of players"))));
    expect_clean_exit(window, *run.game);
}

// The player whose line a pad's name stands under (the start screen puts
// it 9 pixels below, the help screen 12), or "" when the pad is not named.
std::string pad_owner(const Picture& p, const std::string& pad)
{
    for (int y = 20; y < 232; ++y) {
        if (p.text_at(8, y, 39) == "            pad: " + pad || p.text_at(8, y, 39) == "          pad: " + pad) {
            for (int above : {9, 12}) {
                const std::string owner = p.text_at(8, y - above, 39);
                const std::size_t at = owner.find("player ");
                if (at != std::string::npos) {
                    return owner.substr(at, 8);
                }
            }
            return "?";
        }
    }
    return "";
}

// Two players, one pad: the pad goes to a person, never to a computer's
// seat. Player 1 made a computer on the start screen gives its pad to
// player 2; the help screen names it there too, and in the run the pad
// steers player 2.
TEST(Pads, APadGoesToAPersonNotToAComputer)
{
    VirtualDisplay display;
    PadRun run(display.name(), "", {"attach First Pad"}, false, {"--menu", "--players", "2", "--obstacles", "0"});
    GameWindow window(display.name());
    auto owner_is = [](const std::string& owner) {
        return [=](const Picture& p) { return pad_owner(p, "First Pad") == owner; };
    };
    ASSERT_EQ(pad_owner(window.wait_for(owner_is("player 1")), "First Pad"), "player 1");

    // Down to player 1's line (line 10, under "test keys"), Right: a computer.
    for (int n = 3; n <= 9; ++n) {
        window.press(XK_Down);
        ASSERT_TRUE(line_starts(n, "> ")(window.wait_for(line_starts(n, "> ")))) << "line " << n;
    }
    window.press(XK_Down);
    ASSERT_TRUE(line_starts(10, "> player 1")(window.wait_for(line_starts(10, "> player 1"))));
    window.press(XK_Right);
    Picture start = window.wait_for([&](const Picture& p) {
        return page_line(p, 10) == "> player 1  computer (normal)" && owner_is("player 2")(p);
    });
    EXPECT_EQ(page_line(start, 10), "> player 1  computer (normal)");
    EXPECT_EQ(pad_owner(start, "First Pad"), "player 2");

    window.press(XK_F1);
    Picture help = window.wait_for([](const Picture& p) { return page_line(p, 0) == "TRAILS - help"; });
    ASSERT_EQ(page_line(help, 0), "TRAILS - help");
    EXPECT_EQ(pad_owner(help, "First Pad"), "player 2") << "the help screen and the start screen disagree";
    window.press(XK_F1);
    ASSERT_TRUE(line_starts(10, "> player 1")(window.wait_for(line_starts(10, "> player 1"))));

    window.press(XK_Return);
    Picture map = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(map));
    run.add({"button 1 dpup down"});
    EXPECT_EQ(grows(window, map, green), "up");
    window.press(XK_Escape);
    ASSERT_TRUE(line_starts(10, "> player 1")(window.wait_for(line_starts(10, "> player 1"))));
    expect_clean_exit(window, *run.game);
}

TEST(Pads, SigtermWithSdlStartedStillEndsTheRunAsAShellExpects)
{
    VirtualDisplay display;
    PadRun run(display.name(), "2\n0\n0\n", {"attach First Pad", "button 1 dpleft down"});
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    ASSERT_TRUE(run.logged("started"));
    ASSERT_TRUE(run.send({}));

    kill(run.game->pid(), SIGTERM);
    ASSERT_TRUE(run.game->wait_exit(5000));
    EXPECT_EQ(run.game->killed_by(), 0);
    EXPECT_EQ(run.game->exit_code(), 128 + SIGTERM);
}

// Where SDL cannot start, the keyboard plays as ever and nothing is said.
TEST(Pads, WithoutPadSupportTheKeyboardPlaysAndNothingIsWritten)
{
    VirtualDisplay display;
    PadRun run(display.name(), "1\n0\n0\n", {}, true);
    GameWindow window(display.name());
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));
    window.press(XK_Left);
    EXPECT_EQ(grows(window, start, yellow), "left");
    expect_clean_exit(window, *run.game);
    EXPECT_EQ(run.game->errors(), "");
    EXPECT_EQ(run.game->output().find("pad"), std::string::npos) << run.game->output();
}

}  // namespace
