// The real game in a real window: its console, its first picture, steering,
// crashes and the ways a run ends.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game_pictures.h"
#include "game_test.h"

namespace {

using namespace colors;

const std::string console_text =
    "For help, press F1 during game.\n\n"
    "How many players? (1-4) How many obstacles per 100x100 area? (0-100) What obstacle size? (0-100) \n"
    "creating players\n"
    "initializing display\n"
    "creating map\n"
    "begin game\n";

class GameRuns : public GameTest {};

TEST_F(GameRuns, ConsoleTextFirstPictureAndEsc)
{
    start("3\n0\n0\n");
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

TEST_F(GameRuns, ObstaclesInTheWallColourAndTheCloseButton)
{
    Picture first = start_playing("2 100 40\n");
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

TEST_F(GameRuns, SteeredPlayerLeavesATrailAndCrashesIntoTheBorder)
{
    ASSERT_TRUE(border_drawn(start_playing("3\n0\n0\n")));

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
    // A key pressed while a picture shows steers the very next move, so the
    // turn up can come right where the screenshot saw the head.
    EXPECT_GE(mark_x, head_x);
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

// The pace of play: one pixel a frame at 30 frames a second. Over 3 s the
// trail must grow by 27 to 33 pixels a second, loose enough for a busy
// machine, tight enough to catch a frame wait lost or doubled.
TEST_F(GameRuns, AMovingPlayerCoversThirtyPixelsASecond)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));

    window.press(XK_Right);
    ASSERT_GT(window.wait_for([](const Picture& p) { return p.count(yellow) > 3; }).count(yellow), 3);
    auto t0 = std::chrono::steady_clock::now();
    int start = window.screenshot().count(yellow);
    sleep_ms(3000);
    auto t1 = std::chrono::steady_clock::now();
    int end = window.screenshot().count(yellow);

    double seconds = std::chrono::duration<double>(t1 - t0).count();
    double pixels_a_second = (end - start) / seconds;
    EXPECT_GE(pixels_a_second, 27.0) << end - start << " pixels in " << seconds << " s";
    EXPECT_LE(pixels_a_second, 33.0) << end - start << " pixels in " << seconds << " s";
    expect_clean_exit(window, game);
}

// While playing and while a result screen waits, the game runs on its own
// thread and the library's timer thread only: nothing else wakes up to look
// for input. It still ends cleanly on Esc.
TEST_F(GameRuns, OnlyTheGameThreadAndTheTimerThreadRun)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));
    auto threads = [this] {
        int n = 0;
        for ([[maybe_unused]] const auto& t :
             std::filesystem::directory_iterator("/proc/" + std::to_string(game.pid()) + "/task")) {
            ++n;
        }
        return n;
    };
    window.press(XK_Up);
    sleep_ms(200);
    EXPECT_EQ(threads(), 2) << "while playing";
    auto result_screen = [](const Picture& p) { return p.text_at(0, 0).rfind("Good work!", 0) == 0; };
    ASSERT_TRUE(result_screen(window.wait_for(result_screen, 8000)));
    EXPECT_EQ(threads(), 2) << "on the result screen";
    expect_clean_exit(window, game);
}

// One key set in a game of four in which every other player stands, so that
// a key that moved anyone else would show.
struct KeySetCase {
    std::string name;
    int slot;
    // The keys as the X server names them: up, left, down, right.
    std::vector<unsigned long> keys;
    bool num_lock;
};

void PrintTo(const KeySetCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeySets : public GameTest, public testing::WithParamInterface<KeySetCase> {};

// Each key turns its own player its own way and moves nobody else. The
// player goes up, left, down (further than up, to pass beside its start)
// and right, each a turn of a quarter, so that every key changes its
// direction; the other three stand throughout.
TEST_P(KeySets, EachKeyTurnsItsOwnPlayerAndNobodyElse)
{
    const KeySetCase& c = GetParam();
    ASSERT_TRUE(border_drawn(start_playing("4\n0\n0\n")));

    // Which way each player's trail grows over 200 ms, players 1 to 4.
    auto directions = [this] {
        sleep_ms(150);
        Picture a = window.screenshot();
        sleep_ms(200);
        Picture b = window.screenshot();
        return std::vector<std::string>{growth(a, b, yellow), growth(a, b, green), growth(a, b, blue),
                                        growth(a, b, brown)};
    };
    auto only = [&c](const std::string& way) {
        std::vector<std::string> ways(4, "none");
        ways[c.slot] = way;
        return ways;
    };

    if (c.num_lock) {
        window.press(XK_Num_Lock);
    }
    // Keys of no player's set, the keypad's 2 among them, move nobody.
    for (unsigned long other : {XK_KP_2, XK_KP_7, XK_q, XK_e}) {
        window.press(other, 60);
    }
    EXPECT_EQ(directions(), only("none"));

    const char* ways[] = {"up", "left", "down", "right"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(ways[i]);
        window.press(c.keys[i]);
        EXPECT_EQ(directions(), only(ways[i]));
        if (i == 2) {
            sleep_ms(400);
        }
    }

    expect_clean_exit(window, game);
}

INSTANTIATE_TEST_SUITE_P(
    Players, KeySets,
    testing::Values(KeySetCase{"Player1Arrows", 0, {XK_Up, XK_Left, XK_Down, XK_Right}, false},
                    KeySetCase{"Player2Letters", 1, {XK_w, XK_a, XK_s, XK_d}, false},
                    KeySetCase{"Player3KeypadNumLockOff", 2, {XK_KP_Up, XK_KP_Left, XK_KP_Begin, XK_KP_Right}, false},
                    KeySetCase{"Player3KeypadNumLockOn", 2, {XK_KP_8, XK_KP_4, XK_KP_5, XK_KP_6}, true},
                    KeySetCase{"Player4Letters", 3, {XK_i, XK_j, XK_k, XK_l}, false}),
    [](const testing::TestParamInfo<KeySetCase>& info) { return info.param.name; });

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

TEST_F(GameRuns, WithoutADisplayItSaysWhichAndEndsWithStatusOne)
{
    // A display number on which no server listens.
    int number = 900;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
           access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) {
        ++number;
    }
    const std::string absent = ":" + std::to_string(number);
    const struct {
        std::string display;  // empty: DISPLAY unset
        std::string error;
    } cases[] = {
        {"", "trails: cannot start the display: DISPLAY is not set (the game needs an X display)\n"},
        {absent, "trails: cannot start the display " + absent + ": no X server answers there\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        GameRun game(c.display, "1\n0\n0\n");
        ASSERT_TRUE(game.wait_exit(10000));
        EXPECT_EQ(game.exit_code(), 1);
        EXPECT_EQ(game.errors(), c.error);
        std::string out = game.output();
        EXPECT_NE(out.find("initializing display\n"), std::string::npos);
        EXPECT_EQ(out.find("creating map"), std::string::npos);
    }
}

}  // namespace
