// Replays of real runs: a run played in the window with real key presses is
// verified from its last-run file, its report compared with the result
// screens, and replayed in the window picture for picture; the viewer's keys;
// files that cannot be read.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_pictures.h"

#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

using namespace colors;

// A state folder of the test's own, in place of the user's.
struct StateFolder {
    std::string path;
    StateFolder()
    {
        char name[] = "/tmp/trails-e2e-state-XXXXXX";
        path = mkdtemp(name);
        setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~StateFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string last_run() const { return path + "/trails/last-run.trails"; }
    std::string runs() const { return path + "/trails/runs"; }

    // The run the last-run link points at, as "runs/NAME".
    std::string last_run_target() const
    {
        char target[512] = {};
        ssize_t n = readlink(last_run().c_str(), target, sizeof target - 1);
        return n < 0 ? "" : std::string(target, static_cast<std::size_t>(n));
    }

    // The title of the window that replays the last run: it names the run's file.
    std::string replay_title() const { return "trails - replay of " + last_run_target().substr(5); }

    // The names in runs/, sorted.
    std::vector<std::string> run_names() const
    {
        std::vector<std::string> names;
        FILE* ls = popen(("ls -A '" + runs() + "' 2>/dev/null").c_str(), "r");
        char line[512];
        while (ls != nullptr && std::fgets(line, sizeof line, ls) != nullptr) {
            names.emplace_back(line, std::strlen(line) - 1);
        }
        if (ls != nullptr) {
            pclose(ls);
        }
        return names;
    }

    // A script that starts the game with `args`, for GameRun to run.
    std::string launcher(const std::string& name, const std::vector<std::string>& args) const
    {
        std::string script = path + "/" + name;
        std::ofstream out(script);
        out << "#!/bin/sh\nexec '" << TRAILS_BINARY << "'";
        for (const std::string& a : args) {
            out << " '" << a << "'";
        }
        out << "\n";
        out.close();
        chmod(script.c_str(), 0755);
        return script;
    }
};

const std::string viewer_keys_line = "Esc ends the replay, Space pauses, Tab held plays fast, F1 shows the keys.\n";

// The window's _NET_WM_NAME, the name modern desktops show.
std::string utf8_name(GameWindow& window)
{
    Display* dpy = window.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(dpy, window.window(), XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool table_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("player ", 0) == 0;
}

TEST(Replays, APlayedRunVerifiesAsItsResultScreensAndReplaysPictureForPicture)
{
    StateFolder state;
    VirtualDisplay display;
    std::vector<Picture> played;
    {
        GameRun game(display.name(), "3\n10\n40\n");
        GameWindow window(display.name());
        // The first map, everybody standing.
        played.push_back(window.wait_for(border_drawn));
        // Player 1 runs up until it crashes; the others stand, so the picture
        // holds still.
        window.press(XK_Up);
        played.push_back(window.wait_for([](const Picture& p) { return p.count(red) > 0; }, 10000));
        // Player 2 too: player 3 wins.
        window.press(XK_w);
        // The table as it stays, with the hint that only play shows under it.
        Picture table = window.wait_for([](const Picture& p) { return table_shown(p) && p.count(15) > 0; }, 10000);
        EXPECT_EQ(table.text_at(8, 228, 35), "Space or Enter: next game, Esc: end");
        for (int y = 228; y < 236; ++y) {
            for (int x = 8; x < 8 + 35 * 8; ++x) {
                table.index[static_cast<std::size_t>(y) * table.w + x] = black;
            }
        }
        played.push_back(table);
        window.press(XK_space);
        played.push_back(window.wait_for(border_drawn));
        sleep_ms(1000);
        expect_clean_exit(window, game);
    }
    for (const Picture& p : played) {
        ASSERT_EQ(p.w, 320);
    }
    ASSERT_TRUE(border_drawn(played[0]) && table_shown(played[2]) && border_drawn(played[3]));

    // --verify: one line for the game, one for the run; the totals are the
    // table's.
    GameRun verify("", "", false, state.launcher("verify", {"--verify", state.last_run()}));
    ASSERT_TRUE(verify.wait_exit(10000));
    EXPECT_EQ(verify.exit_code(), 0) << verify.output() << verify.errors();
    EXPECT_EQ(verify.errors(), "");
    std::vector<std::string> lines = lines_of(verify.output());
    ASSERT_EQ(lines.size(), 2u) << verify.output();
    EXPECT_EQ(lines[0].rfind("game 1 (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("player 1 3rd, 0 points, total 0; player 2 2nd, 1 points, total 1; "
                            "player 3 1st, 2 points, total 2"),
              std::string::npos)
        << lines[0];
    for (int n = 0; n < 3; ++n) {
        // "player 3 has 2 points" on the screen; "player 3 1st, 2 points, total 2" in the report.
        std::string shown = played[2].text_at(0, 32 * n);
        std::string number = shown.substr(7, 1);
        std::string total = shown.substr(13, shown.find(" points") - 13);
        EXPECT_NE(lines[0].find("player " + number + " "), std::string::npos);
        EXPECT_NE(lines[0].find(", total " + total), std::string::npos) << shown;
        EXPECT_NE(lines[1].find(shown), std::string::npos) << shown;
    }
    EXPECT_NE(lines[1].find("1 game, "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("ended with Esc"), std::string::npos) << lines[1];

    // --replay-last: the same pictures, in order. Keys of the players pressed
    // meanwhile change nothing.
    GameRun replay(display.name(), "", false, state.launcher("replay", {"--replay-last"}));
    GameWindow window(display.name(), 10000, state.replay_title().c_str());
    for (std::size_t i = 0; i < played.size(); ++i) {
        SCOPED_TRACE(i);
        const Picture& want = played[i];
        // A picture of the run stands in the replay as many frames as it
        // stood in the run: the first two only as long as this test took to
        // answer them there.
        Picture seen = window.wait_for_exactly(want, 15000);
        EXPECT_TRUE(seen.index == want.index) << "saved as replay_played_" << i << ".pnm and replay_seen_" << i
                                              << ".pnm";
        if (seen.index != want.index) {
            want.save("replay_played_" + std::to_string(i) + ".pnm");
            seen.save("replay_seen_" + std::to_string(i) + ".pnm");
        }
        if (i == 1) {
            window.press(XK_Left);
            window.press(XK_a);
            window.press(XK_KP_6);
        }
    }
    ASSERT_TRUE(replay.wait_exit(10000));
    EXPECT_EQ(replay.exit_code(), 0) << replay.errors();
}

TEST(Replays, ViewerKeysPauseShowTheKeysAndEnd)
{
    StateFolder state;
    VirtualDisplay display;
    {
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        window.wait_for(border_drawn);
        window.press(XK_Up);
        window.wait_for([](const Picture& p) { return p.text_at(0, 0).rfind("Good work!", 0) == 0; }, 10000);
        expect_clean_exit(window, game);
    }
    GameRun replay(display.name(), "", false, state.launcher("replay", {"--replay", state.last_run()}));
    // The title says it is a replay, and of which run.
    ASSERT_EQ(state.last_run_target().rfind("runs/run-", 0), 0u) << state.last_run_target();
    GameWindow window(display.name(), 10000, state.replay_title().c_str());
    EXPECT_EQ(utf8_name(window), state.replay_title());
    window.wait_for(border_drawn);
    // The viewer's keys are printed once, with the replay showing.
    EXPECT_EQ(replay.output(), viewer_keys_line);

    window.press(XK_F1);
    Picture help = window.wait_for([](const Picture& p) { return p.text_at(8, 8) == "TRAILS - replay, paused"; });
    EXPECT_EQ(help.text_at(8, 8), "TRAILS - replay, paused");
    EXPECT_EQ(help.text_at(8, 8 + 12 * 4), "Esc          end the replay");
    EXPECT_EQ(help.text_at(8, 8 + 12 * 6), "Tab (held)   four times as fast");
    window.press(XK_F1);
    Picture back = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(back));

    // Space pauses: the picture stands still under its notice.
    window.press(XK_space);
    // The notice's line reaches no further than its own 22 characters: the
    // border runs down the right edge.
    auto paused = [](const Picture& p) { return p.text_at(8, 228, 22) == "paused - Space goes on"; };
    Picture first = window.wait_for(paused);
    ASSERT_TRUE(paused(first));
    sleep_ms(500);
    EXPECT_TRUE(window.screenshot().index == first.index);

    window.press(XK_Escape);
    ASSERT_TRUE(replay.wait_exit(5000));
    EXPECT_EQ(replay.exit_code(), 0);
}

bool survival_screen(const Picture& p)
{
    return p.text_at(0, 0).rfind("Good work!", 0) == 0;
}

TEST(Replays, AKilledRunKeepsItsFinishedGames)
{
    StateFolder state;
    VirtualDisplay display;
    GameRun game(display.name(), "1\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(border_drawn);
    window.press(XK_Up);
    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
    window.press(XK_space);
    window.wait_for(border_drawn);
    window.press(XK_Left);
    sleep_ms(500);
    kill(game.pid(), SIGKILL);
    game.wait_exit(5000);

    // A run that never ended is not the last run; its own file keeps its
    // finished game, and nothing half-written is left beside it.
    std::vector<std::string> runs = state.run_names();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rfind("run-", 0), 0u) << runs[0];
    EXPECT_EQ(state.last_run_target(), "");
    GameRun verify("", "", false, state.launcher("verify", {"--verify", state.runs() + "/" + runs[0]}));
    ASSERT_TRUE(verify.wait_exit(10000));
    EXPECT_EQ(verify.exit_code(), 0) << verify.errors();
    std::vector<std::string> lines = lines_of(verify.output());
    ASSERT_EQ(lines.size(), 2u) << verify.output();
    EXPECT_EQ(lines[0].rfind("game 1 (", 0), 0u);
    EXPECT_NE(lines[1].find("1 game, "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("cut short after its last saved game"), std::string::npos) << lines[1];
}

TEST(Replays, HoldingTabPlaysFourTimesAsFast)
{
    StateFolder state;
    VirtualDisplay display;
    {
        // Three seconds standing, then up into the border: about 210 frames.
        GameRun game(display.name(), "1\n0\n0\n");
        GameWindow window(display.name());
        window.wait_for(border_drawn);
        sleep_ms(3000);
        window.press(XK_Up);
        window.wait_for(survival_screen, 10000);
        expect_clean_exit(window, game);
    }
    GameRun verify("", "", false, state.launcher("verify", {"--verify", state.last_run()}));
    ASSERT_TRUE(verify.wait_exit(10000));
    const std::string report = verify.output();
    const int frames = std::stoi(report.substr(report.find('(') + 1));
    ASSERT_GT(frames, 150) << report;

    GameRun replay(display.name(), "", false, state.launcher("replay", {"--replay-last"}));
    GameWindow window(display.name(), 10000, state.replay_title().c_str());
    auto start = std::chrono::steady_clock::now();
    window.key_down(XK_Tab);
    bool ended = replay.wait_exit(20000);
    window.key_up(XK_Tab);
    ASSERT_TRUE(ended);
    EXPECT_EQ(replay.exit_code(), 0);
    // At 30 frames a second it takes frames / 30 s, the last look of half a
    // second and the result screen's two; four times as fast, a quarter of
    // the frames' time and half a second of result screen.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double normal = frames / 30.0 + 2.5;
    EXPECT_LT(seconds, frames / 120.0 + 1.0 + 1.5) << "at normal speed: " << normal << " s";
}

TEST(Replays, AFolderThatCannotBeWrittenCostsOneWarningLine)
{
    StateFolder state;
    // The state folder is a file: nothing can be made under it.
    const std::string blocked = state.path + "/blocked";
    std::ofstream(blocked) << "x";
    setenv("XDG_STATE_HOME", blocked.c_str(), 1);
    VirtualDisplay display;
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name());
    window.wait_for(border_drawn);
    // Both players crash into each other: a game ends, a save is tried.
    window.press(XK_Right);
    window.press(XK_a);
    window.wait_for(table_shown, 10000);
    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "trails: the run was not recorded: cannot create " + blocked + "/trails: Not a directory\n");
}

TEST(Replays, AFileThatCannotBeReadGetsOneLineAndStatusTwo)
{
    StateFolder state;
    const std::string text = state.path + "/notes.txt";
    std::ofstream(text) << "hello\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--verify", state.path}, "trails: " + state.path + ": is a directory\n"},
        {{"--verify", text}, "trails: " + text + ": not a replay\n"},
        {{"--replay", text}, "trails: " + text + ": not a replay\n"},
        {{"--replay-last"}, "trails: no run has ended yet\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // No display: neither needs one to refuse.
        GameRun run("", "", false, state.launcher("run", c.args));
        ASSERT_TRUE(run.wait_exit(5000));
        EXPECT_EQ(run.exit_code(), 2);
        EXPECT_EQ(run.errors(), c.error);
        EXPECT_EQ(run.output(), "");
    }
}

// Two copies of the game at once, each on a display of its own and one
// state folder: the one that ends first keeps its run too, and the last-run
// link shows the one that ended last.
TEST(Runs, TwoGamesAtOnceKeepBothRunsAndTheLastToEndIsTheLastRun)
{
    StateFolder state;
    VirtualDisplay first_display, second_display;
    GameRun first(first_display.name(), "1\n0\n0\n");
    GameRun second(second_display.name(), "2\n0\n0\n");
    GameWindow first_window(first_display.name());
    GameWindow second_window(second_display.name());
    first_window.wait_for(border_drawn);
    second_window.wait_for(border_drawn);

    first_window.press(XK_Up);
    ASSERT_TRUE(survival_screen(first_window.wait_for(survival_screen, 10000)));
    expect_clean_exit(first_window, first);
    const std::string first_run = state.last_run_target();
    ASSERT_EQ(first_run.rfind("runs/run-", 0), 0u) << first_run;

    second_window.press(XK_Right);
    second_window.press(XK_a);
    second_window.wait_for(table_shown, 10000);
    expect_clean_exit(second_window, second);
    const std::string second_run = state.last_run_target();
    ASSERT_EQ(second_run.rfind("runs/run-", 0), 0u) << second_run;
    EXPECT_NE(second_run, first_run);

    std::vector<std::string> names{first_run.substr(5), second_run.substr(5)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(state.run_names(), names);
    // Both runs are whole: the first one player's, the last run two players'.
    const struct {
        std::string file;
        bool two_players;
    } runs[] = {
        {state.path + "/trails/" + first_run, false},
        {state.last_run(), true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.file);
        GameRun verify("", "", false, state.launcher("verify", {"--verify", run.file}));
        ASSERT_TRUE(verify.wait_exit(10000));
        EXPECT_EQ(verify.exit_code(), 0) << verify.errors();
        EXPECT_EQ(verify.output().find("player 2 ") != std::string::npos, run.two_players) << verify.output();
        EXPECT_NE(verify.output().find("ended with Esc"), std::string::npos) << verify.output();
    }
}

// An explicit --record file that cannot be written is refused before a
// question is asked: one line and status 2.
TEST(Runs, ARecordFileThatCannotBeWrittenIsRefusedAtOnce)
{
    StateFolder state;
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/no/such/dir/run.trails", "trails: cannot record to /no/such/dir/run.trails: /no/such/dir does not exist\n"},
        {state.path, "trails: cannot record to " + state.path + ": is a folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // No display, and answers waiting: neither is reached.
        GameRun run("", "1\n0\n0\n", false, state.launcher("record", {"--record", c.path}));
        ASSERT_TRUE(run.wait_exit(5000));
        EXPECT_EQ(run.exit_code(), 2);
        EXPECT_EQ(run.errors(), c.error);
        EXPECT_EQ(run.output(), "");
    }
}

// With HOME naming a folder that does not exist, nothing is created there:
// the run is played, not recorded, and one line says why.
TEST(Runs, AHomeFolderThatDoesNotExistIsNotCreated)
{
    StateFolder state;
    const std::string home = state.path + "/nonexistent/dir";
    const std::string script = state.path + "/homeless";
    std::ofstream(script) << "#!/bin/sh\nunset XDG_STATE_HOME\nHOME='" << home << "' exec '" << TRAILS_BINARY
                          << "'\n";
    chmod(script.c_str(), 0755);
    VirtualDisplay display;
    GameRun game(display.name(), "1\n0\n0\n", false, script);
    GameWindow window(display.name());
    window.wait_for(border_drawn);
    window.press(XK_Up);
    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "trails: the run was not recorded: the home folder " + home + " does not exist\n");
    struct stat st {};
    EXPECT_NE(stat((state.path + "/nonexistent").c_str(), &st), 0);
}

// A new user's first run verifies. On a new profile (an empty config
// folder, no runtime folder) with sound on, the sound server's client
// library draws from the C library's generator while it sets itself up,
// after the first map is drawn; the maps must not move with it. Two games,
// so that a map is drawn after the sound has started.
TEST(Runs, TwoGamesOnANewProfileWithSoundOnVerify)
{
    StateFolder state;
    const std::string config = state.path + "/new-config";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    const std::string script = state.path + "/new-profile";
    std::ofstream(script) << "#!/bin/sh\nunset XDG_RUNTIME_DIR SDL_AUDIODRIVER\nXDG_CONFIG_HOME='" << config
                          << "' exec '" << TRAILS_BINARY << "'\n";
    chmod(script.c_str(), 0755);
    VirtualDisplay display;
    {
        // Obstacles, so that each map takes its numbers.
        GameRun game(display.name(), "1\n20\n30\n", false, script);
        GameWindow window(display.name());
        for (int n = 0; n < 2; ++n) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
            window.press(XK_Up);
            ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 10000)));
            if (n == 0) {
                window.press(XK_space);
            }
        }
        expect_clean_exit(window, game);
        EXPECT_EQ(game.errors(), "");
    }
    GameRun verify("", "", false, state.launcher("verify", {"--verify", state.last_run()}));
    ASSERT_TRUE(verify.wait_exit(10000));
    EXPECT_EQ(verify.exit_code(), 0) << verify.output() << verify.errors();
    EXPECT_EQ(verify.errors(), "");
    std::vector<std::string> lines = lines_of(verify.output());
    ASSERT_EQ(lines.size(), 3u) << verify.output();
    EXPECT_EQ(lines[0].rfind("game 1 (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("game 2 (", 0), 0u) << lines[1];
    EXPECT_NE(lines[2].find("2 games, "), std::string::npos) << lines[2];
}

// A replay whose display cannot be opened names the display and prints no
// viewer keys, since nothing is shown.
TEST(Runs, AReplayWithoutItsDisplayNamesItAndPrintsNoKeys)
{
    StateFolder state;
    // A display number on which no server listens.
    int number = 900;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) {
        ++number;
    }
    const std::string name = ":" + std::to_string(number);
    GameRun replay(name, "", false, state.launcher("replay", {"--replay", TRAILS_GOLDEN "/one_player.trails"}));
    ASSERT_TRUE(replay.wait_exit(10000));
    EXPECT_EQ(replay.exit_code(), 1);
    EXPECT_EQ(replay.errors(), "trails: cannot start the display " + name + ": no X server answers there\n");
    EXPECT_EQ(replay.output(), "");
}

}  // namespace
