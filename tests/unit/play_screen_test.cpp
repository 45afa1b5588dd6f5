#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "allegro_fixture.h"
#include "app/main_loop.h"
#include "app/play_screen.h"
#include "headless_display.h"
#include "play/text_page.h"
#include "play/controls.h"
#include "app/help_screen.h"
#include "play/map_generation.h"
#include "play/text_page.h"

namespace {

// A run of two players on an empty map, played through the play screen on
// the one loop with the headless display: each turn presents one picture,
// and the presents' hook plays the players' part.
class PlayScreen : public testing::Test {
protected:
    void SetUp() override
    {
        headless::reset();
        headless::release_all();
        settings.player_count = 2;
        settings.obstacle_density = 0;
        start_run(run->state, 1);
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }

    // Plays until the run ends.
    void play()
    {
        ScreenStack stack;
        push_screen(stack, make_play_screen(run, {}));
        run_screens(stack);
    }

    static std::uint8_t at(const std::vector<std::uint8_t>& frame, int x, int y) { return frame[y * 320 + x]; }

    std::shared_ptr<PlayRun> run = std::make_shared<PlayRun>();
    GameSettings& settings = run->state.settings;
    Players& players = run->state.players;
};

TEST_F(PlayScreen, EscHeldFromTheStartPresentsOneFrameThenEnds)
{
    headless::hold_key("ESC");
    play();

    EXPECT_EQ(headless::frames_presented(), 1);
    EXPECT_EQ(settings.quit, 1);
    const auto& frame = headless::last_frame();
    EXPECT_EQ(at(frame, 0, 0), 3);
    EXPECT_EQ(at(frame, 319, 239), 3);
    EXPECT_EQ(at(frame, 106, 120), 14);
    EXPECT_EQ(at(frame, 213, 120), 2);
}

TEST_F(PlayScreen, KeysReadAtAFramesEndSteerTheNextFrame)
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
    play();

    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(at(frames[0], 107, 120), 0);  // nobody moves in the first frame
    EXPECT_EQ(at(frames[1], 107, 120), 14);
    EXPECT_EQ(at(frames[3], 109, 120), 14);
    EXPECT_EQ(at(frames[3], 110, 120), 0);
    EXPECT_EQ(players[1].x, 213);  // player 2 never pressed a key
}

TEST_F(PlayScreen, CloseButtonEndsTheRunLikeEsc)
{
    headless::on_present([](int n) {
        if (n == 3) {
            headless::press_close_button();
        }
    });
    play();

    EXPECT_EQ(headless::frames_presented(), 3);
    EXPECT_EQ(settings.quit, 1);
}

TEST_F(PlayScreen, PlayersSteeringAtEachOtherBothGoOutAndTheGameEnds)
{
    // Player 1 right from 106, player 2 left from 213: adjacent after 53
    // moves, then each runs into the other's head in the same frame.
    int last_look = 0;
    headless::on_present([&](int n) {
        if (n == 1) {
            headless::hold_key("RGHT");
            headless::hold_key("AC01");
        }
        last_look += run->phase == PlayRun::Phase::last_look ? 1 : 0;
        if (run->phase == PlayRun::Phase::result) {
            headless::hold_key("ESC");
        }
    });
    play();

    EXPECT_EQ(players[0].place, 2);
    EXPECT_EQ(players[1].place, 1);
    EXPECT_EQ(players[0].x, 159);
    EXPECT_EQ(players[1].x, 160);
    EXPECT_EQ(players[0].score, 0);
    EXPECT_EQ(players[1].score, 1);
    // The last picture stays half a second, the frame that ended the game
    // and 14 more turns, before the result screen.
    EXPECT_EQ(last_look, 15);
    // Esc on the result screen ends the run without a new game.
    EXPECT_EQ(settings.quit, 1);
    EXPECT_EQ(settings.new_game, 1);
    EXPECT_EQ(at(headless::last_frame(), 0, 0), 0);
}

TEST_F(PlayScreen, SpaceOnAResultScreenStartsTheNextGameInTheNextPicture)
{
    settings.player_count = 1;
    create_players(players, settings);
    std::vector<std::uint8_t> after_result;
    int pressed_at = 0;
    headless::on_present([&](int n) {
        if (n == 1) {
            headless::hold_key("UP");
        }
        if (pressed_at == 0 && run->phase == PlayRun::Phase::result) {
            headless::release_all();
            headless::hold_key("SPCE");
            pressed_at = n;
        } else if (pressed_at != 0 && n == pressed_at + 1) {
            after_result = headless::last_frame();
            headless::hold_key("ESC");
        }
    });
    play();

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

TEST_F(PlayScreen, HelpPausesTheGameWithoutLosingAFrameAndTakesAFreshPress)
{
    // Player 1 runs right; F1 goes down after frame 5 and stays held while
    // the help screen shows, then is released and pressed again.
    std::vector<std::vector<std::uint8_t>> frames;
    headless::on_present([&](int n) {
        frames.push_back(headless::last_frame());
        if (n == 1) {
            headless::hold_key("RGHT");
        }
        if (n == 5) {
            headless::hold_key("FK01");
        }
        if (n == 7) {
            headless::release_key("FK01");
        }
        if (n == 8) {
            headless::hold_key("FK01");
        }
        if (n == 10) {
            headless::hold_key("ESC");
        }
    });
    play();

    ASSERT_EQ(frames.size(), 10u);
    Map help;
    draw_help(help, players, settings);
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(frames[i], pixels_of(help)) << "picture " << i + 1;
    }
    // The game's sixth frame carries on from its fifth with one more pixel
    // of trail.
    std::vector<std::uint8_t> expected = frames[4];
    expected[120 * 320 + 106 + 5] = 14;
    EXPECT_EQ(frames[8], expected);
    EXPECT_EQ(players[0].x, 106 + 6);
    // F1 still held after closing the screen does not open it again.
    EXPECT_EQ(frames[9][120 * 320 + 106 + 6], 14);
}

TEST_F(PlayScreen, LosingFocusPausesOnHelpAndEscThereEndsTheRun)
{
    headless::on_present([](int n) {
        if (n == 2) {
            headless::lose_focus();
        }
        if (n == 3) {
            headless::hold_key("ESC");
        }
    });
    play();

    EXPECT_EQ(headless::frames_presented(), 3);  // two frames and the help screen
    EXPECT_EQ(settings.quit, 1);
}

// Four players' result table as presented: player 3's blue and player 4's
// brown lines in the lighter blue and orange that read on black, the other
// lines as the rules draw them; the map, where the run's own frame draws the
// same table, keeps the trails' colours pixel for pixel.
TEST_F(PlayScreen, TheResultTableIsPresentedInColoursThatReadOnBlackAndTheMapKeepsItsOwn)
{
    settings.player_count = 4;
    start_run(run->state, 1);
    const int scores[] = {3, 1, 6, 2};
    for (int i = 0; i < 4; ++i) {
        players[i].score = scores[i];
    }
    settings.new_game = 1;
    run->started = true;
    run->phase = PlayRun::Phase::result;
    std::vector<std::uint8_t> presented;
    headless::on_present([&](int) {
        if (presented.empty()) {
            presented = headless::last_frame();
            headless::hold_key("ESC");
        }
    });
    play();
    ASSERT_EQ(settings.quit, 1);

    // The frame closed on leaving drew the table on the map as the rules do.
    const Map& map = run->state.map;
    std::set<int> map_colours;
    for (std::uint8_t v : map.pixels) {
        map_colours.insert(v);
    }
    EXPECT_EQ(map_colours, (std::set<int>{0, 14, 2, 1, 6}));
    ASSERT_EQ(presented.size(), map.pixels.size());
    const int hint_top = map_height - 12;
    std::map<std::pair<int, int>, int> turned;  // (map's, presented) -> pixels
    for (std::size_t i = 0; i < presented.size(); ++i) {
        if (static_cast<int>(i) / map_width >= hint_top) {
            continue;
        }
        ++turned[{map.pixels[i], presented[i]}];
    }
    for (const auto& [pair, count] : turned) {
        const auto [was, shown] = pair;
        EXPECT_EQ(shown, was == 1 ? 54 : was == 6 ? 42 : was) << count << " pixels of " << was;
    }
    EXPECT_GT((turned[{1, 54}]), 50) << "player 3's line";
    EXPECT_GT((turned[{6, 42}]), 50) << "player 4's line";
    EXPECT_GT((turned[{14, 14}]), 50) << "player 1's line";
}

TEST_F(PlayScreen, TheResultScreenIsLeftByAFreshSpaceEnterOrEscOnly)
{
    struct Case {
        const char* key;
        bool next_game;  // else the run ends
    };
    for (const Case c : {Case{"SPCE", true}, Case{"RTRN", true}, Case{"KPEN", true}, Case{"ESC", false}}) {
        SCOPED_TRACE(c.key);
        headless::reset();
        headless::release_all();
        run = std::make_shared<PlayRun>();
        run->state.settings.player_count = 2;
        start_run(run->state, 1);
        // Other keys, and the auto-repeat of one held, do nothing there;
        // the continue key tapped at the third picture does.
        int shown = 0;
        int pictures = 0;
        headless::on_present([&](int n) {
            if (n == 1) {
                headless::hold_key("RGHT");
                headless::hold_key("AC01");
            }
            if (run->phase == PlayRun::Phase::result) {
                ++shown;
                headless::tap_key("UP");
                headless::tap_key("FK01");
                headless::hold_key("AC08");
                if (shown == 3) {
                    headless::tap_key(c.key);
                }
            } else if (shown > 0 && ++pictures == 2) {
                headless::hold_key("ESC");
            }
        });
        ScreenStack stack;
        push_screen(stack, make_play_screen(run, {}));
        run_screens(stack);
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(run->state.settings.new_game == 0, c.next_game);
        EXPECT_EQ(run->state.players[1].score, 1);
    }
}

TEST_F(PlayScreen, OnlyTheSeveralPlayerResultForgetsKeysPressedBeforeIt)
{
    // One player: Space held since the crash leaves the result at once.
    settings.player_count = 1;
    start_run(run->state, 1);
    int result_pictures = 0;
    headless::on_present([&](int n) {
        if (n == 1) {
            headless::hold_key("UP");
            headless::hold_key("SPCE");
        }
        if (run->phase == PlayRun::Phase::result || run->phase == PlayRun::Phase::leaving_result) {
            ++result_pictures;
        } else if (result_pictures > 0) {
            headless::hold_key("ESC");
        }
    });
    play();
    EXPECT_EQ(result_pictures, 1);
    EXPECT_EQ(run->state.players[0].score, 121 + 1);

    // Several players: Space held and Enter tapped during the last look
    // count for nothing; Space must be pressed again.
    headless::reset();
    headless::release_all();
    run = std::make_shared<PlayRun>();
    run->state.settings.player_count = 2;
    start_run(run->state, 1);
    result_pictures = 0;
    bool next_game = false;
    headless::on_present([&](int n) {
        if (n == 1) {
            headless::hold_key("RGHT");
            headless::hold_key("AC01");
        }
        if (run->phase == PlayRun::Phase::last_look) {
            headless::hold_key("SPCE");
            headless::tap_key("RTRN");
        } else if (run->phase == PlayRun::Phase::result) {
            if (++result_pictures == 2) {
                headless::release_key("SPCE");
                headless::hold_key("SPCE");
            }
        } else if (result_pictures > 0 && !next_game) {
            next_game = true;
            headless::hold_key("ESC");
        }
    });
    ScreenStack stack;
    push_screen(stack, make_play_screen(run, {}));
    run_screens(stack);
    EXPECT_EQ(result_pictures, 2);
    EXPECT_TRUE(next_game);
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
