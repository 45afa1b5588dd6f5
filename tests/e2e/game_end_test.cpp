// Whole games in the real window: result screens read back from the
// screen, the next game, Esc on a result screen, and the help screen.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_pictures.h"
#include "game_test.h"

namespace {

using namespace colors;

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The number at the end of a line such as "Good work! Your score is 123".
int trailing_number(const std::string& text)
{
    std::size_t digits = text.find_last_not_of("0123456789") + 1;
    return digits < text.size() ? std::stoi(text.substr(digits)) : -1;
}

bool survival_screen(const Picture& p)
{
    return starts_with(p.text_at(0, 0), "Good work! Your score is ");
}

class GameEnds : public GameTest {};

// The last picture of a game stays half a second before the result screen;
// a window uncovered meanwhile shows it again within a few frames, not only
// when the result screen comes.
TEST_F(GameEnds, AWindowUncoveredBeforeTheResultScreenIsPaintedAgain)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));

    window.press(XK_Up);
    auto crashed = [](const Picture& p) { return p.count(red) > 0; };
    ASSERT_TRUE(crashed(window.wait_for(crashed, 8000, 5)));
    window.cover_and_uncover();
    // The bottom row of the border, far from the crash mark at the top.
    auto bottom_border = [](const Picture& p) {
        for (int x = 0; x < 320; ++x) {
            if (p.at(x, 239) != cyan) {
                return false;
            }
        }
        return true;
    };
    Picture again = window.wait_for(bottom_border, 250, 5);
    EXPECT_TRUE(bottom_border(again));
    EXPECT_TRUE(crashed(again));
    EXPECT_FALSE(survival_screen(again)) << "taken too late to tell: the result screen is already up";

    ASSERT_TRUE(survival_screen(window.wait_for(survival_screen, 3000)));
    expect_clean_exit(window, game);
}

TEST_F(GameEnds, OnePlayerScoresAddUpOverGames)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));

    // Straight up into the border: 119 moves, the crash frame, and the
    // frames before the key was seen.
    window.press(XK_Up);
    // The screen as it stays: its hint follows the score within a frame.
    auto settled = [](const Picture& p) { return survival_screen(p) && p.count(15) > 0; };
    Picture result = window.wait_for(settled, 10000);
    int color = 0;
    std::string line = result.text_at(0, 0, 40, &color);
    ASSERT_TRUE(survival_screen(result)) << line;
    EXPECT_EQ(color, yellow);
    int first = trailing_number(line);
    EXPECT_GE(first, 121);
    EXPECT_LE(first, 121 + 45);  // the key is seen within a second and a half
    // Nothing else on the screen but the hint, in white.
    EXPECT_EQ(result.count(black), 320 * 240 - result.count(yellow) - result.count(15));

    // Space: a new game, the head back on its start, the score kept.
    window.press(XK_space);
    Picture second = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(second));
    EXPECT_EQ(second.at(160, 120), yellow);
    EXPECT_EQ(second.count(yellow), 1);

    window.press(XK_Left);
    result = window.wait_for(survival_screen, 10000);
    line = result.text_at(0, 0);
    ASSERT_TRUE(survival_screen(result)) << line;
    EXPECT_GE(trailing_number(line), first + 160);  // 159 moves and the crash frame

    // Esc on the result screen ends the run.
    expect_clean_exit(window, game);
}

// The hint under a result screen, in white, 8 pixels in from the left on
// the bottom line: "" when the bottom line is empty.
std::string hint_line(const Picture& p, int* color = nullptr)
{
    return p.text_at(8, 228, 38, color);
}

// Both result screens say what to press at the bottom, on the picture
// only: the next game's map starts empty, and the run verifies.
TEST(ResultHints, ResultScreensSayWhatToPress)
{
    const struct {
        const char* answers;
        unsigned long key;
        const char* first_words;
    } cases[] = {
        {"1\n0\n0\n", XK_Up, "Good work! Your score is "},
        {"2\n0\n0\n", XK_Up, "player 2 has 1 points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers);
        char folder[] = "/tmp/trails-e2e-hint-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string file = std::string(folder) + "/run.trails";
        VirtualDisplay display;
        {
            GameRun game(display.name(), c.answers, false, "", {}, {"--record", file});
            GameWindow window(display.name());
            ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
            // Player 1 runs up into the border; a second player stands.
            window.press(c.key);
            auto result_with_hint = [&](const Picture& p) {
                return starts_with(p.text_at(0, 0), c.first_words) && !hint_line(p).empty();
            };
            Picture result = window.wait_for(result_with_hint, 15000);
            ASSERT_TRUE(starts_with(result.text_at(0, 0), c.first_words)) << result.text_at(0, 0);
            int color = -1;
            EXPECT_EQ(hint_line(result, &color), "Space or Enter: next game, Esc: end");
            EXPECT_EQ(color, 15);

            window.press(XK_space);
            Picture next = window.wait_for(border_drawn);
            ASSERT_TRUE(border_drawn(next));
            EXPECT_EQ(hint_line(next), "") << "the hint stayed on the next game's map";
            EXPECT_EQ(next.count(black), 320 * 240 - (2 * 320 + 2 * 238) - (c.answers[0] - '0'));
            expect_clean_exit(window, game);
        }
        GameRun verify("", "", false, "", {}, {"--verify", file});
        ASSERT_TRUE(verify.wait_exit(30000));
        EXPECT_EQ(verify.exit_code(), 0) << verify.output() << verify.errors();
        std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    }
}

TEST_F(GameEnds, SeveralPlayersGetARankedTableAndEnterStartsTheNextGame)
{
    ASSERT_TRUE(border_drawn(start_playing("3\n0\n0\n")));

    // Players 1 and 2 run up side by side and crash in the same frame:
    // player 1 places 3rd, player 2 2nd, player 3 wins standing still.
    window.key_down(XK_Up);
    window.key_down(XK_w);
    sleep_ms(120);
    window.key_up(XK_Up);
    window.key_up(XK_w);
    auto table_shown = [](const Picture& p) { return starts_with(p.text_at(0, 0), "player "); };
    Picture table = window.wait_for(table_shown, 10000);
    ASSERT_TRUE(table_shown(table));

    const struct {
        const char* text;
        int color;
    } lines[] = {
        // Player 3's line in the lighter blue that reads on black; the map
        // keeps the trail's blue (the run verifies).
        {"player 3 has 2 points", 54},
        {"player 2 has 1 points", green},
        {"player 1 has 0 points", yellow},
    };
    for (int n = 0; n < 3; ++n) {
        int color = 0;
        EXPECT_EQ(table.text_at(0, 32 * n, 40, &color), lines[n].text);
        EXPECT_EQ(color, lines[n].color);
    }
    // Exactly three lines.
    EXPECT_EQ(table.text_at(0, 96), "");

    window.press(XK_Return);
    Picture next = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(next));
    EXPECT_EQ(next.at(80, 120), yellow);
    EXPECT_EQ(next.at(160, 120), green);
    EXPECT_EQ(next.at(240, 120), blue);
    EXPECT_EQ(next.count(black), 320 * 240 - (2 * 320 + 2 * 238) - 3);

    // The totals carry over: the same game again doubles them.
    window.key_down(XK_Up);
    window.key_down(XK_w);
    sleep_ms(120);
    window.key_up(XK_Up);
    window.key_up(XK_w);
    table = window.wait_for(table_shown, 10000);
    EXPECT_EQ(table.text_at(0, 0), "player 3 has 4 points");
    EXPECT_EQ(table.text_at(0, 32), "player 2 has 2 points");
    EXPECT_EQ(table.text_at(0, 64), "player 1 has 0 points");

    expect_clean_exit(window, game);
}

bool help_shown(const Picture& p)
{
    return p.text_at(8, 8) == "TRAILS - paused";
}

TEST_F(GameEnds, HelpScreenPausesAndGivesTheMapBackUnchanged)
{
    Picture before = start_playing("2\n30\n40\n");
    ASSERT_TRUE(border_drawn(before));

    // F1 held down opens the screen and, held, does not close it.
    window.key_down(XK_F1);
    Picture help = window.wait_for(help_shown);
    ASSERT_TRUE(help_shown(help));
    int color = 0;
    EXPECT_EQ(help.text_at(8, 8 + 12 * 7, 40, &color), "player 1  arrow keys");
    EXPECT_EQ(color, yellow);
    EXPECT_EQ(help.text_at(8, 8 + 12 * 8, 40, &color), "player 2  W S A D");
    EXPECT_EQ(color, green);
    EXPECT_EQ(help.text_at(8, 8 + 12 * 9), "");
    sleep_ms(300);
    window.key_up(XK_F1);
    sleep_ms(200);
    EXPECT_TRUE(help_shown(window.screenshot()));

    // A fresh press gives the game back exactly as it stood.
    window.press(XK_F1);
    Picture after = window.wait_for([](const Picture& p) { return border_drawn(p); });
    EXPECT_EQ(after.index, before.index);

    // Losing the focus pauses on the same screen; Space goes back.
    window.focus_elsewhere();
    ASSERT_TRUE(help_shown(window.wait_for(help_shown)));
    sleep_ms(200);
    window.focus_back();
    window.press(XK_space);
    after = window.wait_for([](const Picture& p) { return border_drawn(p); });
    EXPECT_EQ(after.index, before.index);

    // Esc on the help screen ends the run.
    window.press(XK_F1);
    ASSERT_TRUE(help_shown(window.wait_for(help_shown)));
    expect_clean_exit(window, game);
}

}  // namespace
