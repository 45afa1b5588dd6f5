#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "allegro_fixture.h"
#include "headless_display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/map_generation.h"

namespace {

// A result screen as it should look: each (text, colour) line at x 0 and the
// given rows, on black.
std::vector<std::uint8_t> screen_with(const std::vector<std::pair<std::string, int>>& lines, int spacing)
{
    MapBitmap expected;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        textout_ex(expected, font, lines[n].first.c_str(), 0, static_cast<int>(n) * spacing, lines[n].second, 0);
    }
    return pixels_of(expected);
}

class GameEnd : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        headless::release_all();
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }
    void start(int count, int density = 0)
    {
        settings = GameSettings{};
        settings.player_count = count;
        settings.obstacle_density = density;
        settings.obstacle_size = 40;
        create_players(players, settings);
        clear_bitmap(map);
        create_map(map, settings);
    }
    // The first wait of a result screen gets a tap of Space.
    void continue_with_space()
    {
        headless::on_wait([](int) { headless::tap_key("SPCE"); });
    }

    MapBitmap map;
    GameSettings settings;
    Players players{};
};

TEST_F(GameEnd, OnePlayerScoresEveryFrameAndTotalsCarryOver)
{
    start(1);
    continue_with_space();
    const int game_lengths[] = {300, 200};
    const char* screens[] = {"Good work! Your score is 300", "Good work! Your score is 500"};

    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        for (int frame = 1; frame < game_lengths[game]; ++frame) {
            check_game_end(map, players, settings);
        }
        EXPECT_EQ(headless::frames_presented(), 0);
        EXPECT_EQ(settings.new_game, 0);

        players[0].place = 1;  // out in this frame
        std::vector<std::vector<std::uint8_t>> shown;
        headless::on_present([&](int) { shown.push_back(headless::last_frame()); });
        check_game_end(map, players, settings);

        EXPECT_EQ(players[0].score, game == 0 ? 300 : 500);
        EXPECT_EQ(settings.new_game, 1);
        ASSERT_EQ(shown.size(), 2u);
        // The crash mark first, then the score alone in player 1's colour.
        EXPECT_EQ(shown[0][120 * 320 + 160], 4);
        EXPECT_EQ(shown[1], screen_with({{screens[game], 14}}, 0));

        headless::release_all();
        start_new_game(map, players, settings);
        headless::reset();
        continue_with_space();
    }
}

struct TableCase {
    int count;
    std::vector<int> scores_before;
    std::vector<int> places;  // 0: the one left in play
    std::vector<int> scores_after;
    std::vector<int> line_order;  // player numbers, top to bottom
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.count << " players, places " << testing::PrintToString(c.places);
}

class PointsTable : public GameEnd, public testing::WithParamInterface<TableCase> {};

TEST_P(PointsTable, PlacesPointsAndTheRankedLines)
{
    const TableCase& c = GetParam();
    start(c.count);
    for (int i = 0; i < c.count; ++i) {
        players[i].score = c.scores_before[i];
        players[i].place = c.places[i];
    }
    settings.players_left = 1;
    continue_with_space();

    check_game_end(map, players, settings);

    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(players[i].score, c.scores_after[i]) << "player " << i + 1;
        int slot = c.line_order[i] - 1;
        lines.push_back({"player " + std::to_string(slot + 1) + " has " + std::to_string(c.scores_after[slot]) +
                             " points",
                         players[slot].color});
    }
    EXPECT_EQ(headless::last_frame(), screen_with(lines, 32));
    EXPECT_EQ(settings.new_game, 1);
    EXPECT_EQ(headless::paused_ms(), 500 + 50);  // the look for the crash, one wait
}

INSTANTIATE_TEST_SUITE_P(
    Games, PointsTable,
    testing::Values(
        // Two players: the first crash ends it, 1 point and 0.
        TableCase{2, {0, 0}, {0, 2}, {1, 0}, {1, 2}},
        TableCase{3, {0, 0, 0}, {3, 0, 2}, {0, 2, 1}, {2, 3, 1}},
        TableCase{4, {0, 0, 0, 0}, {3, 0, 4, 2}, {1, 3, 0, 2}, {2, 4, 1, 3}},
        // Equal totals keep player order: 2, 4, 4, 2 lists 2, 3, 1, 4.
        TableCase{4, {1, 1, 2, 2}, {3, 0, 2, 4}, {2, 4, 4, 2}, {2, 3, 1, 4}},
        // Totals of earlier games count; one point reads "1 points".
        TableCase{3, {5, 0, 7}, {0, 3, 2}, {7, 0, 8}, {3, 1, 2}}));

TEST_F(GameEnd, AGameWithPlayersStillInPlayDoesNotEnd)
{
    for (int left : {-1, 2, 3}) {
        start(4);
        settings.players_left = left;
        check_game_end(map, players, settings);
        EXPECT_EQ(headless::frames_presented(), 0);
        EXPECT_EQ(settings.new_game, 0);
    }
}

TEST_F(GameEnd, LastTwoOutInOneFrameStillEndTheGame)
{
    start(2);
    players[0].place = 2;
    players[1].place = 1;
    settings.players_left = 0;
    continue_with_space();

    check_game_end(map, players, settings);

    EXPECT_EQ(players[0].score, 0);
    EXPECT_EQ(players[1].score, 1);
    EXPECT_EQ(settings.new_game, 1);
    EXPECT_EQ(headless::last_frame(), screen_with({{"player 2 has 1 points", 2}, {"player 1 has 0 points", 14}}, 32));
}

TEST_F(GameEnd, WaitEndsOnAContinueKeyPressedEvenIfLetGoOrOnTheCloseButton)
{
    // A tap made before the wait looks is seen: nothing is waited for.
    for (const char* k : {"SPCE", "RTRN", "KPEN", "ESC"}) {
        SCOPED_TRACE(k);
        headless::reset();
        headless::tap_key(k);
        wait_for_continue();
        EXPECT_EQ(headless::paused_ms(), 0);
    }
    // Held since before: only where held keys count (one player).
    headless::reset();
    headless::hold_key("SPCE");
    forget_presses();
    wait_for_continue(true);
    EXPECT_EQ(headless::paused_ms(), 0);

    headless::reset();
    headless::press_close_button();
    wait_for_continue();
    EXPECT_EQ(headless::paused_ms(), 0);

    // Other keys, and the auto-repeat of one held, do not end it; the next
    // press does, taken when it comes.
    headless::reset();
    int waits = 0;
    headless::on_wait([&](int) {
        headless::tap_key("UP");
        headless::tap_key("FK01");
        headless::hold_key("AC01");
        if (++waits == 3) {
            headless::tap_key("RTRN");
        }
    });
    wait_for_continue();
    EXPECT_EQ(waits, 3);
}

TEST_F(GameEnd, OnlyTheSeveralPlayerScreenForgetsKeysHeldOrPressedBeforeIt)
{
    // One player: Space held since the crash ends the wait at once.
    start(1);
    players[0].place = 1;
    headless::hold_key("SPCE");
    check_game_end(map, players, settings);
    EXPECT_EQ(headless::paused_ms(), 500);

    // Several players: Space held and Enter tapped before the table count
    // for nothing; Space must be pressed again.
    headless::reset();
    start(2);
    players[1].place = 2;
    settings.players_left = 1;
    headless::hold_key("SPCE");
    headless::tap_key("RTRN");
    int waits = 0;
    headless::on_wait([&](int) {
        if (++waits == 2) {
            headless::release_key("SPCE");
            headless::hold_key("SPCE");
        }
    });
    check_game_end(map, players, settings);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(settings.new_game, 1);
}

TEST_F(GameEnd, NewGameKeepsAnswersAndScoresAndDrawsAFreshMap)
{
    start(3, 10);
    players[0].score = 4;
    players[1].score = 9;
    players[2].score = 1;
    players[0].place = 3;
    players[1].x = 5;
    players[2].dy = 1;
    settings.players_left = 1;
    settings.new_game = 1;
    settings.quit = 1;
    textout_ex(map, font, "player 2 has 9 points", 0, 0, 2, 0);

    seed_map_random(settings.map_random, 21);
    start_new_game(map, players, settings);

    EXPECT_EQ(settings.player_count, 3);
    EXPECT_EQ(settings.obstacle_density, 10);
    EXPECT_EQ(settings.obstacle_size, 40);
    EXPECT_EQ(settings.players_left, -1);
    EXPECT_EQ(settings.new_game, 0);
    EXPECT_EQ(settings.quit, 0);
    const int starts[] = {80, 160, 240};
    const int scores[] = {4, 9, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(players[i].score, scores[i]);
        EXPECT_EQ(players[i].place, 0);
        EXPECT_EQ(players[i].x, starts[i]);
        EXPECT_EQ(players[i].y, 120);
        EXPECT_EQ(players[i].dx, 0);
        EXPECT_EQ(players[i].dy, 0);
    }
    // Exactly the map that a cleared bitmap gets from the same draw.
    MapBitmap fresh;
    seed_map_random(settings.map_random, 21);
    create_map(fresh, settings);
    EXPECT_EQ(pixels_of(map), pixels_of(fresh));
}

}  // namespace
