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
           bool sdl_fails = false)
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
        args.push_back(TRAILS_BINARY);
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
