/*
 * Checks how a game ends, is scored and gives way to the next, with places and players_left set by
 * hand instead of played out. The fixture prepares settings, players and map; check_game_end then
 * adds the points and raises settings.new_game, and the picture from draw_result_screen is
 * compared pixel by pixel with an expected one. start_new_game closes the cycle: it resets places
 * and new_game but leaves the scores, so totals run on.
 */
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
        // The library draws the expected text, so the result does not lean on the game's own
        // draw_text. With spacing 32, three lines land on rows 0, 32 and 64.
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
        // Default settings drop what an earlier start() left, such as players_left, so a test may
        // call this in a loop. They must be filled before create_players and create_map, which
        // both take them.
        settings = GameSettings{};
        settings.player_count = count;
        settings.obstacle_density = density;
        settings.obstacle_size = 40;
        create_players(players, settings);
        clear_map(map);
        create_map(map, settings);
    }
    Map map;
    GameSettings settings;
    Players players{};
};

TEST_F(GameEnd, OnePlayerScoresEveryFrameAndTotalsCarryOver)
{
    start(1);
    const int game_lengths[] = {300, 200};
    const char* screens[] = {"Good work! Your score is 300", "Good work! Your score is 500"};

    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        // Counts from 1, so the first game makes 299 calls here; the call that ends it is the
        // 300th and scores as well. The second adds 199 + 1 to the 300 carried over, giving 500.
        for (int frame = 1; frame < game_lengths[game]; ++frame) {
            EXPECT_FALSE(check_game_end(players, settings));
        }
        EXPECT_EQ(settings.new_game, 0);

        players[0].place = 1;  // out in this frame
        EXPECT_TRUE(check_game_end(players, settings));

        EXPECT_EQ(players[0].score, game == 0 ? 300 : 500);
        EXPECT_EQ(settings.new_game, 1);
        // The score alone in player 1's colour.
        Map page;
        draw_result_screen(page, players, settings);
        EXPECT_EQ(pixels_of(page), screen_with({{screens[game], 14}}, 0));

        start_new_game(map, players, settings);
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

// GameEnd is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in that base a second time.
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

    EXPECT_TRUE(check_game_end(players, settings));

    std::vector<std::pair<std::string, int>> lines;
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(players[i].score, c.scores_after[i]) << "player " << i + 1;
        // line_order counts players from 1 and runs in screen order, so slot is unrelated to i,
        // which walks the players for the score check.
        int slot = c.line_order[i] - 1;
        lines.push_back({"player " + std::to_string(slot + 1) + " has " + std::to_string(c.scores_after[slot]) +
                             " points",
                         players[slot].color});
    }
    Map page;
    draw_result_screen(page, players, settings);
    EXPECT_EQ(pixels_of(page), screen_with(lines, 32));
    EXPECT_EQ(settings.new_game, 1);
}

// A player gains count minus place, and the one with place 0 gains count - 1. In the three-player
// game with places 3, 0, 2 that is 3 - 3 = 0, 3 - 1 = 2 and 3 - 2 = 1.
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
    // -1 is the value a new game starts with, so it must not be taken for "one or none left".
    for (int left : {-1, 2, 3}) {
        start(4);
        settings.players_left = left;
        EXPECT_FALSE(check_game_end(players, settings));
        EXPECT_EQ(settings.new_game, 0);
    }
}

TEST_F(GameEnd, LastTwoOutInOneFrameStillEndTheGame)
{
    start(2);
    // Nobody keeps place 0 here, so the winner is the one with place 1: 2 - 1 = 1 point against 2
    // - 2 = 0.
    players[0].place = 2;
    players[1].place = 1;
    settings.players_left = 0;

    EXPECT_TRUE(check_game_end(players, settings));

    EXPECT_EQ(players[0].score, 0);
    EXPECT_EQ(players[1].score, 1);
    EXPECT_EQ(settings.new_game, 1);
    Map page;
    draw_result_screen(page, players, settings);
    EXPECT_EQ(pixels_of(page), screen_with({{"player 2 has 1 points", 2}, {"player 1 has 0 points", 14}}, 32));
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
    // Leftover text that would show up in the final pixel comparison if start_new_game drew over
    // the old map without clearing it.
    draw_text(map, "player 2 has 9 points", 0, 0, 2);

    seed_map_random(settings.map_random, 21);
    start_new_game(map, players, settings);

    EXPECT_EQ(settings.player_count, 3);
    EXPECT_EQ(settings.obstacle_density, 10);
    EXPECT_EQ(settings.obstacle_size, 40);
    EXPECT_EQ(settings.players_left, -1);
    EXPECT_EQ(settings.new_game, 0);
    EXPECT_EQ(settings.quit, 0);
    // Three players stand at even steps across the 320-pixel map: 320 / (3 + 1) = 80.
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
    Map fresh;
    // The first draw advanced the generator, so it needs the same seed again to place the same
    // obstacles.
    seed_map_random(settings.map_random, 21);
    create_map(fresh, settings);
    EXPECT_EQ(pixels_of(map), pixels_of(fresh));
}

}  // namespace
