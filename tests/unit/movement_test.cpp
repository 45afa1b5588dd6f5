/*
 * Plays rounds frame by frame on a small map and checks when a player advances, when it goes out
 * and which pixels it leaves behind. A test sets directions, and often positions and wall pixels,
 * by hand, then runs the move step, in most cases followed by the draw step. Moving reads the
 * pixel ahead of a player, and drawing writes the heads and trails that later moves run into, so
 * the outcome depends on what was drawn before.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "play/controls.h"
#include "play/movement.h"

namespace {

// A cleared 320x240 map, no border, and players placed by hand.
class Movement : public testing::Test {
protected:
    void start(int count)
    {
        // create_players takes the number of players from the settings, so the count has to be
        // stored first.
        settings.player_count = count;
        create_players(players, settings);
    }
    // Sets position and direction only; the finishing place is untouched, so a test can mark a
    // player out before or after calling this.
    void place(int slot, int x, int y, int dx, int dy)
    {
        players[slot].x = x;
        players[slot].y = y;
        players[slot].dx = dx;
        players[slot].dy = dy;
    }
    // One frame's play: moves, then drawing.
    void frame()
    {
        // Moving everyone before drawing anyone means each player is tested against the map as the
        // previous frame left it, not against heads that moved in this one.
        move_players(map, players, settings);
        draw_players(map, players, settings);
    }

    Map map;
    GameSettings settings;
    Players players{};
};

TEST_F(Movement, MovingPlayerLeavesATrailOnePixelPerFrame)
{
    start(1);
    frame();  // first frame: nobody has a direction yet
    EXPECT_EQ(players[0].moving, 0);
    EXPECT_EQ(get_pixel(map, 160, 120), 14);

    players[0].dx = 1;
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(players[0].x, 165);
    EXPECT_EQ(players[0].moving, 1);
    // The trail includes the starting pixel 160 only because the first frame drew it while the
    // player stood still.
    for (int x = 160; x <= 165; ++x) {
        EXPECT_EQ(get_pixel(map, x, 120), 14) << x;
    }
    EXPECT_EQ(get_pixel(map, 166, 120), 0);
}

TEST_F(Movement, AnyNonZeroPixelAheadPutsThePlayerOutWhereItStands)
{
    for (int blocker : {1, 3, 4, 255}) {
        SCOPED_TRACE(blocker);
        clear_map(map);
        settings = GameSettings{};
        start(1);
        place(0, 100, 100, 0, -1);
        put_pixel(map, 100, 99, blocker);

        move_players(map, players, settings);

        EXPECT_EQ(players[0].place, 1);
        EXPECT_EQ(settings.players_left, 0);
        EXPECT_EQ(std::make_pair(players[0].x, players[0].y), std::make_pair(100, 100));
        EXPECT_EQ(players[0].dx, 0);
        EXPECT_EQ(players[0].dy, 0);
        // A second move must neither hand out another place nor move the player; the moving flag
        // drops to 0.
        move_players(map, players, settings);
        EXPECT_EQ(players[0].moving, 0);
        EXPECT_EQ(players[0].place, 1);
    }
}

TEST_F(Movement, SteppingOffTheMapIsACrashEvenWithoutAWall)
{
    start(4);
    // The four steps lead to x -1, x 320, y -1 and y 240, each one pixel outside the map.
    place(0, 0, 50, -1, 0);
    place(1, 319, 50, 1, 0);
    place(2, 50, 0, 0, -1);
    place(3, 50, 239, 0, 1);

    move_players(map, players, settings);

    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(players[i].place, 0) << i;
    }
}

TEST_F(Movement, CrashesInOneFrameArePlacedInSlotOrder)
{
    start(3);
    put_pixel(map, 80, 119, 3);
    put_pixel(map, 160, 119, 3);
    for (int i = 0; i < 3; ++i) {
        players[i].dy = -1;
    }
    move_players(map, players, settings);

    // A crash earns the number of players still in play: slot 0 goes out of three and gets 3, slot
    // 1 out of two and gets 2, leaving one.
    EXPECT_EQ(players[0].place, 3);
    EXPECT_EQ(players[1].place, 2);
    EXPECT_EQ(players[2].place, 0);
    EXPECT_EQ(settings.players_left, 1);
    EXPECT_EQ(players[2].y, 119);
}

TEST_F(Movement, LastTwoCrashingTogetherLeaveNobodyInPlay)
{
    start(2);
    place(0, 100, 100, 1, 0);
    place(1, 101, 100, -1, 0);
    // The heads must be on the map first; without this, both pixels ahead would be empty and the
    // players would swap positions unharmed.
    draw_players(map, players, settings);

    move_players(map, players, settings);

    // Each ran into the other's head.
    EXPECT_EQ(players[0].place, 2);
    EXPECT_EQ(players[1].place, 1);
    EXPECT_EQ(settings.players_left, 0);
}

TEST_F(Movement, TwoPlayersEnteringOnePixelBothGoOnAndTheHigherSlotShows)
{
    start(2);
    place(0, 99, 100, 1, 0);
    place(1, 101, 100, -1, 0);
    frame();
    EXPECT_EQ(players[0].place, 0);
    EXPECT_EQ(players[1].place, 0);
    EXPECT_EQ(get_pixel(map, 100, 100), 2);

    // Turning apart, both go on from the shared pixel.
    players[0].dx = 0;
    players[0].dy = -1;
    players[1].dx = 0;
    players[1].dy = 1;
    frame();
    EXPECT_EQ(players[0].place, 0);
    EXPECT_EQ(players[1].place, 0);

    // Facing each other across one pixel: both enter it, then both crash.
    clear_map(map);
    settings = GameSettings{};
    start(2);
    place(0, 49, 50, 1, 0);
    place(1, 51, 50, -1, 0);
    // Draws pixels 49 and 51. In the first frame both players enter the empty 50, in the second
    // each meets the other's starting pixel.
    draw_players(map, players, settings);
    frame();
    frame();
    EXPECT_EQ(players[0].place, 2);
    EXPECT_EQ(players[1].place, 1);
}

TEST_F(Movement, StandingPlayersAreNeverTestedAndOthersCrashIntoThem)
{
    start(2);
    put_pixel(map, 106, 119, 3);  // above a standing player: harmless
    place(1, 108, 120, -1, 0);
    frame();
    EXPECT_EQ(players[0].place, 0);
    EXPECT_EQ(players[1].place, 0);
    frame();  // player 2 runs into player 1's head
    EXPECT_EQ(players[1].place, 2);
    EXPECT_EQ(players[0].place, 0);
    EXPECT_EQ(settings.players_left, 1);
}

TEST_F(Movement, TurningBackCrashesIntoTheOwnTrail)
{
    start(1);
    // Draws the head at 160, the pixel the player hits when it turns back from 161.
    frame();
    players[0].dx = 1;
    frame();
    players[0].dx = -1;
    frame();
    EXPECT_EQ(players[0].place, 1);
    EXPECT_EQ(players[0].x, 161);
}

TEST_F(Movement, APlayerOutStaysOutWhateverItsKeysSay)
{
    start(2);
    place(0, 10, 10, 0, -1);
    put_pixel(map, 10, 9, 3);
    frame();
    ASSERT_EQ(players[0].place, 2);
    for (int i = 0; i < 3; ++i) {
        players[0].dx = 1;  // as read_controls would write for a held key
        frame();
        EXPECT_EQ(players[0].place, 2);
        EXPECT_EQ(players[0].x, 10);
        EXPECT_EQ(players[0].dx, 0);
        EXPECT_EQ(get_pixel(map, 10, 10), crash_color);
    }
}

TEST_F(Movement, CrashMarkIsTheRadiusThreeDiscCutAtTheEdges)
{
    start(2);
    // A non-zero place is enough for draw_players to draw the crash mark, so no crash is played
    // here.
    players[0].place = 2;
    place(0, 100, 100, 0, 0);
    players[1].place = 1;
    place(1, 1, 0, 0, 0);
    draw_players(map, players, settings);

    // Row offsets and half-widths of the disc around its centre.
    const int half_width[7] = {1, 2, 3, 3, 3, 2, 1};
    std::set<std::pair<int, int>> expected;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -half_width[dy + 3]; dx <= half_width[dy + 3]; ++dx) {
            expected.insert({100 + dx, 100 + dy});
            // The second centre is (1, 0), so columns left of 0 and rows above 0 drop out; the
            // rows left hold 5, 5, 4 and 3 pixels, 17 in all.
            if (1 + dx >= 0 && dy >= 0) {
                expected.insert({1 + dx, dy});
            }
        }
    }
    // 37 pixels in the open, 17 of the disc centred on the top edge.
    ASSERT_EQ(expected.size(), 37u + 17u);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            int want = expected.count({x, y}) ? crash_color : 0;
            ASSERT_EQ(get_pixel(map, x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
