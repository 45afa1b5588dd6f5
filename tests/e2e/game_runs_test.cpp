// The real game in a real window: its console, its first picture, steering,
// crashes and the ways a run ends.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_pictures.h"

namespace {

using namespace colors;

const std::string console_text =
    "For help, press F1 during game.\n\n"
    "How many players? (1-4) How many obstacles per 100x100 area? (0-100) What obstacle size? (0-100) \n"
    "creating players\n"
    "initializing display\n"
    "creating map\n"
    "begin game\n";

TEST(GameRuns, ConsoleTextFirstPictureAndEsc)
{
    VirtualDisplay display;
    GameRun game(display.name(), "3\n0\n0\n");
    GameWindow window(display.name());
    EXPECT_EQ(window.scale(), 2);  // 1024x768 desktop
    EXPECT_EQ(window.width(), 640);
    EXPECT_EQ(window.height(), 480);

    Picture first = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(first));
    // Nothing but the border and three heads, standing at their starts.
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            int want = on_border(x, y) ? cyan : 0;
            if (y == 120 && x == 80) want = yellow;
            if (y == 120 && x == 160) want = green;
            if (y == 120 && x == 240) want = blue;
            ASSERT_EQ(first.at(x, y), want) << x << "," << y;
        }
    }

    expect_clean_exit(window, game);
    EXPECT_EQ(game.output(), console_text);
    EXPECT_EQ(game.errors(), "");
}

TEST(GameRuns, ObstaclesInTheWallColourAndTheCloseButton)
{
    VirtualDisplay display;
    GameRun game(display.name(), "2 100 40\n");
    GameWindow window(display.name());
    Picture first = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(first));

    int inside_walls = 0;
    for (int y = 1; y < 239; ++y) {
        for (int x = 1; x < 319; ++x) {
            int c = first.at(x, y);
            ASSERT_TRUE(c == 0 || c == cyan || c == yellow || c == green) << c << " at " << x << "," << y;
            inside_walls += c == cyan;
        }
    }
    // 600 segments of up to 40 pixels each.
    EXPECT_GT(inside_walls, 3000);

    expect_clean_exit(window, game, true);
}

TEST(GameRuns, SteeredPlayerLeavesATrailAndCrashesIntoTheBorder)
{
    VirtualDisplay display;
    GameRun game(display.name(), "3\n0\n0\n");
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));

    window.press(XK_Up);
    sleep_ms(400);
    window.press(XK_Right);
    sleep_ms(400);
    Picture bent = window.screenshot();

    // An L: up column 80 from the start, then right along one row.
    int turn_row = 120;
    while (turn_row > 1 && bent.at(80, turn_row - 1) == yellow) {
        --turn_row;
    }
    EXPECT_LT(turn_row, 118);
    int head_x = 80;
    while (bent.at(head_x + 1, turn_row) == yellow) {
        ++head_x;
    }
    EXPECT_GT(head_x, 82);
    EXPECT_EQ(bent.count(yellow), (120 - turn_row + 1) + (head_x - 80));

    // Up again, into the top border: the red mark, cut at the window's edge.
    window.press(XK_Up);
    Picture crashed = window.wait_for([](const Picture& p) { return p.count(red) > 0; }, 8000);
    ASSERT_GT(crashed.count(red), 0);
    // The player stopped on row 1, under the border; the mark is centred
    // there, its top row painted over the border.
    int mark_x = 0;
    while (mark_x < 320 && crashed.at(mark_x, 4) != red) {
        ++mark_x;
    }
    ++mark_x;  // the mark's bottom row is three pixels wide
    EXPECT_GT(mark_x, head_x);
    for (int dx = -3; dx <= 3; ++dx) {
        EXPECT_EQ(crashed.at(mark_x + dx, 0), red);
        EXPECT_EQ(crashed.at(mark_x + dx, 1), red);
    }
    EXPECT_EQ(crashed.at(mark_x - 2, 3), red);
    EXPECT_EQ(crashed.at(mark_x + 2, 3), red);
    EXPECT_EQ(crashed.at(mark_x, 5), yellow);
    EXPECT_EQ(crashed.at(mark_x, turn_row), yellow);
    EXPECT_EQ(crashed.count(red), 7 + 7 + 7 + 5 + 3);
    EXPECT_EQ(crashed.count(red), 7 + 7 + 7 + 5 + 3);
    // The game goes on for the two players still in play.
    EXPECT_EQ(crashed.at(160, 120), green);
    EXPECT_EQ(crashed.at(240, 120), blue);
    EXPECT_FALSE(game.wait_exit(0));

    expect_clean_exit(window, game);
}

TEST(GameRuns, EachKeySetSteersItsOwnPlayerWhateverNumLockSays)
{
    VirtualDisplay display;
    GameRun game(display.name(), "4\n0\n0\n");
    GameWindow window(display.name());
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));

    // Which way each player's trail grows over 300 ms, players 1 to 4.
    auto directions = [&window] {
        sleep_ms(250);
        Picture a = window.screenshot();
        sleep_ms(300);
        Picture b = window.screenshot();
        return std::vector<std::string>{growth(a, b, yellow), growth(a, b, green), growth(a, b, blue),
                                        growth(a, b, brown)};
    };
    using Ways = std::vector<std::string>;

    // NumLock off: the keypad 4 key sends "keypad left", still player 3's.
    window.press(XK_Up);
    window.press(XK_s);
    window.press(XK_KP_4);
    window.press(XK_k);
    EXPECT_EQ(directions(), (Ways{"up", "down", "left", "down"}));

    // NumLock on: keypad 8 turns player 3 only, the Left arrow player 1 only.
    window.press(XK_Num_Lock);
    window.press(XK_KP_8);
    window.press(XK_Left);
    EXPECT_EQ(directions(), (Ways{"left", "down", "up", "down"}));

    // Keypad 2 steers nobody.
    window.press(XK_KP_2);
    EXPECT_EQ(directions(), (Ways{"left", "down", "up", "down"}));

    expect_clean_exit(window, game);
}

struct DesktopCase {
    int width, height, scale;
};

void PrintTo(const DesktopCase& c, std::ostream* os)
{
    *os << "scale " << c.scale;
}

class WindowSize : public testing::TestWithParam<DesktopCase> {};

// The picture is enlarged by the largest whole factor that fits in 90 % of
// the desktop, and every enlarged pixel shows the picture's pixel.
TEST_P(WindowSize, LargestWholeScaleThatFitsTheDesktop)
{
    const DesktopCase& c = GetParam();
    VirtualDisplay display(c.width, c.height);
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name());
    EXPECT_EQ(window.width(), 320 * c.scale);
    EXPECT_EQ(window.height(), 240 * c.scale);
    Picture first = window.wait_for(border_drawn);
    EXPECT_TRUE(border_drawn(first));
    EXPECT_EQ(first.at(106, 120), yellow);
    EXPECT_EQ(first.at(213, 120), green);
    EXPECT_EQ(first.count(black), 320 * 240 - (2 * 320 + 2 * 238) - 2);
    EXPECT_TRUE(window.enlarged_sharp());

    expect_clean_exit(window, game);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowSize,
                         testing::Values(DesktopCase{400, 300, 1}, DesktopCase{1024, 768, 2},
                                         DesktopCase{1280, 1024, 3}, DesktopCase{1920, 1080, 4}),
                         [](const testing::TestParamInfo<DesktopCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(GameRuns, WithoutADisplayItSaysWhyAndEndsWithStatusOne)
{
    GameRun game("", "1\n0\n0\n");
    ASSERT_TRUE(game.wait_exit(10000));
    EXPECT_EQ(game.exit_code(), 1);
    std::string errors = game.errors();
    EXPECT_EQ(errors.rfind("trails: cannot start the display", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    std::string out = game.output();
    EXPECT_NE(out.find("initializing display\n"), std::string::npos);
    EXPECT_EQ(out.find("creating map"), std::string::npos);
}

}  // namespace
