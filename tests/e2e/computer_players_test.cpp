// Computer players in the real game: one against a person steering, who
// starts first; four that play by themselves. Each run is recorded and must
// verify, the computers' moves being keys like any others.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game_pictures.h"
#include "replay/replay_file.h"

#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

using namespace colors;

// A folder of the test's own for the recorded runs.
struct RunFolder {
    std::string path;
    RunFolder()
    {
        char name[] = "/tmp/trails-e2e-computers-XXXXXX";
        path = mkdtemp(name);
    }
    ~RunFolder() { std::system(("rm -rf '" + path + "'").c_str()); }

    // A script that runs `trails --verify FILE`, for GameRun to run.
    std::string verifier(const std::string& file) const
    {
        std::string script = path + "/verify";
        std::ofstream out(script);
        out << "#!/bin/sh\nexec '" << TRAILS_BINARY << "' --verify '" << file << "'\n";
        out.close();
        chmod(script.c_str(), 0755);
        return script;
    }
};

bool table_shown(const Picture& p)
{
    return p.text_at(0, 0).rfind("player ", 0) == 0;
}

// The run recorded in `file` checked by `trails --verify`.
void expect_verifies(const RunFolder& folder, const std::string& file)
{
    GameRun verify("", "", false, folder.verifier(file));
    ASSERT_TRUE(verify.wait_exit(30000));
    EXPECT_EQ(verify.exit_code(), 0) << verify.output() << verify.errors();
    EXPECT_NE(verify.output().find("game 1 ("), std::string::npos) << verify.output();
}

// The first frame of a recorded game in which one of `mask`'s keys is held;
// -1 if none is.
long first_frame_holding(const RecordedGame& game, ControlKeys mask)
{
    if (game.keys_at_start & mask) {
        return 0;
    }
    ControlKeys keys = game.keys_at_start;
    for (const KeyChange& change : game.changes) {
        keys ^= ControlKeys{1} << change.key;
        if (keys & mask) {
            return change.frame;
        }
    }
    return -1;
}

constexpr ControlKeys player_1_keys = ControlKeys{0xF} << 1;
constexpr ControlKeys player_2_keys = ControlKeys{0xF} << 5;

TEST(ComputerPlayers, OneAgainstAPersonStartsAfterThePersonAndTheRunVerifies)
{
    RunFolder folder;
    const std::string file = folder.path + "/run.trails";
    VirtualDisplay display;
    {
        GameRun game(display.name(), "", false, "", {},
                     {"--players", "2", "--computers", "1", "--obstacles", "0", "--size", "40", "--record", file});
        GameWindow window(display.name());
        const Picture start = window.wait_for(border_drawn);
        ASSERT_TRUE(border_drawn(start));
        EXPECT_EQ(start.count(green), 1) << "the computer's head alone";
        // Player 1 goes up until the border stops it; the computer plays on.
        window.press(XK_Up);
        const Picture table = window.wait_for(table_shown, 30000);
        ASSERT_TRUE(table_shown(table)) << "no result screen";
        expect_clean_exit(window, game, true);
    }

    Replay replay;
    std::string error;
    ASSERT_TRUE(read_replay_file(file, replay, error)) << error;
    ASSERT_GE(replay.games.size(), 1u);
    const long person = first_frame_holding(replay.games[0], player_1_keys);
    const long computer = first_frame_holding(replay.games[0], player_2_keys);
    ASSERT_GE(person, 0);
    ASSERT_GE(computer, 0) << "the computer never moved";
    EXPECT_GE(computer, person) << "the computer moved before the person's first key";
    expect_verifies(folder, file);
}

// The mark of computers playing on fast, at the bottom of the picture.
bool computers_fast_marked(const Picture& p)
{
    return p.text_at(8, 228, 24) == "computers playing on: x8";
}

// A game's map is showing, not a result screen: a corner of the border is
// there (the crash marks may cover parts of it).
bool map_showing(const Picture& p)
{
    return p.at(0, 239) == cyan || p.at(319, 239) == cyan || p.at(0, 0) == cyan || p.at(319, 0) == cyan;
}

// Once the one person is out, the two computers play on fast, marked so
// on the picture, to the game's end; the run verifies, its frames being
// frames. In another run a key pressed then brings back the usual speed,
// without the mark, for the rest of that game.
TEST(ComputerPlayers, ComputersLeftAlonePlayOnFastUntilAKeyIsPressed)
{
    RunFolder folder;
    const std::string file = folder.path + "/run.trails";
    VirtualDisplay display;
    for (const bool press_a_key : {false, true}) {
        SCOPED_TRACE(press_a_key ? "a key pressed" : "left alone");
        GameRun game(display.name(), "", false, "", {},
                     {"--players", "3", "--computers", "2", "--obstacles", "20", "--size", "40",
                      "--record", file});
        GameWindow window(display.name());
        const Picture start = window.wait_for(border_drawn);
        ASSERT_TRUE(border_drawn(start));
        EXPECT_FALSE(computers_fast_marked(start));
        // Player 1 goes up, the computers start with it, and player 1 turns
        // back onto its own trail: out at once. The computers among
        // obstacles, so that their game ends within a minute or so even at
        // the usual speed.
        window.press(XK_Up);
        // Down only once the picture shows player 1 gone up from (80, 120),
        // or already out (on an obstacle above its start: the maps differ
        // run to run), and only when it is not out yet: a key pressed once
        // the computers play on alone rightly brings back the usual speed.
        auto player_1_out = [](const Picture& p) {
            for (int y = 0; y <= 126; ++y) {
                for (int x = 72; x <= 88; ++x) {
                    if (p.at(x, y) == red) {
                        return true;
                    }
                }
            }
            return false;
        };
        auto gone_up = [&](const Picture& p) { return p.at(80, 118) == yellow || player_1_out(p); };
        const Picture up = window.wait_for(gone_up, 5000);
        if (!gone_up(up)) {
            up.save("player_1_up.pnm");
        }
        ASSERT_TRUE(gone_up(up)) << "player 1 did not go up (saved as player_1_up.pnm)";
        if (!player_1_out(up)) {
            window.press(XK_Down);
        }
        const Picture fast = window.wait_for(computers_fast_marked, 30000);
        if (!computers_fast_marked(fast)) {
            fast.save("computers_fast.pnm");
        }
        ASSERT_TRUE(computers_fast_marked(fast)) << "no mark once the person was out (saved as computers_fast.pnm)";
        EXPECT_TRUE(map_showing(fast)) << "the game goes on under the mark";
        if (!press_a_key) {
            const Picture table = window.wait_for(table_shown, 60000);
            ASSERT_TRUE(table_shown(table)) << "no result screen";
            EXPECT_FALSE(computers_fast_marked(table));
            expect_clean_exit(window, game, true);
            expect_verifies(folder, file);
            continue;
        }
        // A key once the computers have played on fast for a while: the
        // picture has changed under the mark.
        auto moved_on = [&fast](const Picture& p) { return computers_fast_marked(p) && p.index != fast.index; };
        ASSERT_TRUE(moved_on(window.wait_for(moved_on, 5000))) << "the computers did not play on under the mark";
        window.press(XK_Down);
        const Picture slow =
            window.wait_for([](const Picture& p) { return map_showing(p) && !computers_fast_marked(p); }, 5000);
        EXPECT_FALSE(computers_fast_marked(slow)) << "the mark stayed after a key";
        EXPECT_TRUE(map_showing(slow)) << "the game had ended before the key was taken";
        expect_clean_exit(window, game, true);
    }
}

TEST(ComputerPlayers, FourComputersPlayByThemselvesToAResultScreen)
{
    RunFolder folder;
    const std::string file = folder.path + "/run.trails";
    VirtualDisplay display;
    {
        // A crowded map and easy computers, so that a game ends soon.
        GameRun game(display.name(), "", false, "", {},
                     {"--players", "4", "--computers", "4", "--level", "easy", "--obstacles", "40", "--size", "60",
                      "--record", file});
        GameWindow window(display.name());
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
        const Picture table = window.wait_for(table_shown, 90000);
        ASSERT_TRUE(table_shown(table)) << "no result screen without a key";
        // The close button: a key pressed just as the result screen shows
        // can be forgotten with the keys held before it.
        expect_clean_exit(window, game, true);
    }
    Replay replay;
    std::string error;
    ASSERT_TRUE(read_replay_file(file, replay, error)) << error;
    ASSERT_GE(replay.games.size(), 1u);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_GE(first_frame_holding(replay.games[0], ControlKeys{0xF} << (1 + 4 * slot)), 0)
            << "player " << slot + 1 << " never steered";
    }
    expect_verifies(folder, file);
}

}  // namespace
