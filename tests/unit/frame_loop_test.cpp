#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allegro_fixture.h"
#include "app/frame_loop.h"
#include "headless_display.h"
#include "play/text_page.h"
#include "play/controls.h"
#include "app/help_screen.h"
#include "play/map_generation.h"
#include "play/text_page.h"

namespace {

class FrameLoop : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        headless::release_all();
        settings.player_count = 2;
        settings.obstacle_density = 0;
        create_players(players, settings);
        create_map(map, settings);
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }

    static std::uint8_t at(const std::vector<std::uint8_t>& frame, int x, int y) { return frame[y * 320 + x]; }

    Map map;
    GameSettings settings;
    Players players{};
};

TEST_F(FrameLoop, EscHeldFromTheStartPresentsOneFrameThenEnds)
{
    headless::hold_key("ESC");
    run_frame_loop(map, players, settings);

    EXPECT_EQ(headless::frames_presented(), 1);
    EXPECT_EQ(settings.quit, 1);
    const auto& frame = headless::last_frame();
    EXPECT_EQ(at(frame, 0, 0), 3);
    EXPECT_EQ(at(frame, 319, 239), 3);
    EXPECT_EQ(at(frame, 106, 120), 14);
    EXPECT_EQ(at(frame, 213, 120), 2);
}

TEST_F(FrameLoop, KeysReadAtAFramesEndSteerTheNextFrame)
{
    std::vector<std::vector<std::uint8_t>> frames;
    headless::on_present([&](int n) {
        frames.push_back(headless::last_frame());
        if (n == 1) {
            headless::hold_key("RGHT");
        }
        if (n == 4) {
            headless::hold_key("ESC");
        }
    });
    run_frame_loop(map, players, settings);

    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(at(frames[0], 107, 120), 0);  // nobody moves in the first frame
    EXPECT_EQ(at(frames[1], 107, 120), 14);
    EXPECT_EQ(at(frames[3], 109, 120), 14);
    EXPECT_EQ(at(frames[3], 110, 120), 0);
    EXPECT_EQ(players[1].x, 213);  // player 2 never pressed a key
}

TEST_F(FrameLoop, CloseButtonEndsTheRunLikeEsc)
{
    headless::on_present([](int n) {
        if (n == 3) {
            headless::press_close_button();
        }
    });
    run_frame_loop(map, players, settings);

    EXPECT_EQ(headless::frames_presented(), 3);
    EXPECT_EQ(settings.quit, 1);
}

TEST_F(FrameLoop, PlayersSteeringAtEachOtherBothGoOutAndTheGameEnds)
{
    // Player 1 right from 106, player 2 left from 213: adjacent after 53
    // moves, then each runs into the other's head in the same frame.
    headless::on_present([](int n) {
        if (n == 1) {
            headless::hold_key("RGHT");
            headless::hold_key("AC01");
        }
    });
    headless::on_wait([](int ms) {
        if (ms == 50) {
            headless::hold_key("ESC");  // on the result screen
        }
    });
    run_frame_loop(map, players, settings);

    EXPECT_EQ(players[0].place, 2);
    EXPECT_EQ(players[1].place, 1);
    EXPECT_EQ(players[0].x, 159);
    EXPECT_EQ(players[1].x, 160);
    EXPECT_EQ(players[0].score, 0);
    EXPECT_EQ(players[1].score, 1);
    // Esc on the result screen ends the run without a new game.
    EXPECT_EQ(settings.quit, 1);
    EXPECT_EQ(settings.new_game, 1);
    EXPECT_EQ(at(headless::last_frame(), 0, 0), 0);
}

TEST_F(FrameLoop, SpaceOnAResultScreenStartsTheNextGameInTheSameFrame)
{
    settings.player_count = 1;
    create_players(players, settings);
    std::vector<std::uint8_t> after_result;
    int result_frame = 0;
    headless::on_present([&](int n) {
        if (n == 1) {
            headless::hold_key("UP");
        }
        if (result_frame != 0 && n == result_frame + 1) {
            after_result = headless::last_frame();
            headless::hold_key("ESC");
        }
    });
    headless::on_wait([&](int ms) {
        if (ms == 50) {
            headless::release_all();
            headless::hold_key("SPCE");
            result_frame = headless::frames_presented() + 1;  // the result screen once more
        }
    });
    run_frame_loop(map, players, settings);

    // Up from row 120: row 1 after 119 moves, out in the frame after, 121 frames.
    EXPECT_EQ(players[0].score, 121 + 1);
    EXPECT_EQ(players[0].place, 0);
    EXPECT_EQ(players[0].y, 120);
    // The first frame of the new game: border, the head back at its start.
    ASSERT_FALSE(after_result.empty());
    MapBitmap expected;
    rect(expected, 0, 0, 319, 239, 3);
    putpixel(expected, 160, 120, 14);
    EXPECT_EQ(after_result, pixels_of(expected));
}

TEST_F(FrameLoop, HelpPausesTheGameWithoutLosingAFrameAndTakesAFreshPress)
{
    // Player 1 runs right; F1 goes down after frame 5 and stays held while
    // the help screen opens, then is released and pressed again.
    std::vector<std::vector<std::uint8_t>> frames;
    headless::on_present([&](int n) {
        frames.push_back(headless::last_frame());
        if (n == 1) {
            headless::hold_key("RGHT");
        }
        if (n == 5) {
            headless::hold_key("FK01");
        }
        if (n == 9) {
            headless::hold_key("ESC");
        }
    });
    int pauses = 0;  // waits on the help screen
    headless::on_wait([&](int) {
        ++pauses;
        if (pauses == 2) {
            headless::release_key("FK01");
        }
        if (pauses == 3) {
            headless::hold_key("FK01");
        }
    });
    run_frame_loop(map, players, settings);

    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(pauses, 3);
    Map help;
    draw_help(help, players, settings);
    EXPECT_EQ(frames[5], pixels_of(help));
    // Frame 7 carries on from frame 5 with one more pixel of trail.
    std::vector<std::uint8_t> expected = frames[4];
    expected[120 * 320 + 106 + 5] = 14;
    EXPECT_EQ(frames[6], expected);
    EXPECT_EQ(players[0].x, 106 + 7);
    // F1 still held after closing the screen does not open it again.
    EXPECT_EQ(frames[7][120 * 320 + 106 + 6], 14);
}

TEST_F(FrameLoop, LosingFocusPausesOnHelpAndEscThereEndsTheRun)
{
    headless::on_present([](int n) {
        if (n == 2) {
            headless::lose_focus();
        }
    });
    headless::on_wait([](int) { headless::hold_key("ESC"); });
    run_frame_loop(map, players, settings);

    EXPECT_EQ(headless::frames_presented(), 3);  // two frames and the help screen
    EXPECT_EQ(settings.quit, 1);
}

TEST(HelpScreen, ListsOnlyThePlayersInTheGameInTheirColours)
{
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        GameSettings settings;
        settings.player_count = count;
        Players players{};
        create_players(players, settings);
        Map page;
        draw_help(page, players, settings);
        auto pixels = pixels_of(page);
        // Texts show each player's colour as text_color gives it.
        const int colors[] = {14, 2, 1, 6};
        for (int i = 0; i < 4; ++i) {
            long n = std::count(pixels.begin(), pixels.end(), text_color(colors[i]));
            EXPECT_EQ(n > 0, i < count) << "player " << i + 1;
        }
    }
}

TEST(HelpScreen, NamesComputerPlayersWithTheirLevel)
{
    GameSettings settings;
    settings.player_count = 3;
    Players players{};
    create_players(players, settings);
    ComputerTeam team = make_computer_team(3, 2, ComputerLevel::hard, 1);
    Map page;
    draw_help(page, players, settings, &team);
    // The players' lines follow the title, three lines of rules and "Keys:"
    // with two empty lines between: lines 7 to 9, 12 pixels apart.
    const char* expected[] = {nullptr, "player 2  computer (hard)", "player 3  computer (hard)"};
    for (int i = 1; i < 3; ++i) {
        MapBitmap line;
        const int y = 8 + 12 * (7 + i);
        textout_ex(line, font, expected[i], 8, y, text_color(players[i].color), 0);
        for (int row = y; row < y + 8; ++row) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(get_pixel(page, x, row), getpixel(line.bmp, x, row)) << expected[i] << " at " << x << "," << row;
            }
        }
    }
    // Player 1 is a person: its keys, not a computer.
    MapBitmap line;
    textout_ex(line, font, "player 1  computer (hard)", 8, 8 + 12 * 7, text_color(players[0].color), 0);
    bool same = true;
    for (int x = 0; x < 320; ++x) {
        for (int row = 8 + 12 * 7; row < 16 + 12 * 7; ++row) {
            same = same && get_pixel(page, x, row) == getpixel(line.bmp, x, row);
        }
    }
    EXPECT_FALSE(same);
}

}  // namespace
