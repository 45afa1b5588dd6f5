// Presses as quick as a practised player's: every one counts, in play and
// on the screens, and by its place on the keyboard from the first.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "game_pictures.h"
#include "game_test.h"
#include "x_session.h"

namespace {

using namespace colors;

// The extent of a colour's pixels on the picture.
struct Box {
    int left = 320, top = 240, right = -1, bottom = -1;
};

Box box_of(const Picture& p, int color)
{
    Box b;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (p.at(x, y) == color) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

// How far the trail reaches beyond `from` in one of the four ways.
int reach(const Box& b, const Box& from, int way)
{
    switch (way) {
    case 0: return from.top - b.top;
    case 1: return b.right - from.right;
    case 2: return b.bottom - from.bottom;
    default: return from.left - b.left;
    }
}

// Screenshots until one shows what `ready` wants, or the timeout passes;
// the last one taken. For a moving picture, where two screenshots in a row
// seldom agree.
Picture first_showing(GameWindow& window, const std::function<bool(const Picture&)>& ready, int timeout_ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        Picture p = window.screenshot();
        if (ready(p) || std::chrono::steady_clock::now() > deadline) {
            return p;
        }
    }
}

bool text_shown(const Picture& p, const std::string& text)
{
    return p.text_at(8, 8) == text;
}

class InputDoor : public GameTest {};

// Taps of 5 ms, far shorter than a frame, each turn the player: it runs an
// outward square spiral, each leg two pixels past the trail so far, so
// each turn shows as the trail reaching further in the new way. A lost tap
// leaves the player going straight on, and the trail never reaches there.

TEST_F(InputDoor, FiveMillisecondTapsSteerEveryTime)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));

    const unsigned long keys[4] = {XK_Up, XK_Right, XK_Down, XK_Left};
    int steered = 0;
    for (int leg = 0; leg < 24; ++leg) {
        const int way = leg % 4;
        const Box before = box_of(window.screenshot(), yellow);
        window.press(keys[way], 5);
        const int length = 2;
        Picture p = first_showing(window, [&](const Picture& q) { return reach(box_of(q, yellow), before, way) >= length; });
        if (reach(box_of(p, yellow), before, way) < length) {
            p.save("tap_not_seen.pnm");
            ADD_FAILURE() << "tap " << leg + 1 << " did not turn the player (saved as tap_not_seen.pnm)";
            break;
        }
        ++steered;
    }
    EXPECT_EQ(steered, 24);
    EXPECT_EQ(window.screenshot().count(red), 0) << "the spiral crossed itself";
    expect_clean_exit(window, game);
}

// Two presses of F1 in quick succession open the help screen and close it
// again: the game goes on. A third opens it.
TEST_F(InputDoor, AQuickDoubleF1OpensAndClosesTheHelpScreen)
{
    ASSERT_TRUE(border_drawn(start_playing("1\n0\n0\n")));
    window.press(XK_Right, 40);
    const Box start = box_of(first_showing(window, [](const Picture& p) { return box_of(p, yellow).right > 165; }),
                             yellow);

    window.press(XK_F1, 120);
    sleep_ms(15);
    window.press(XK_F1, 120);
    // The game runs on: the trail grows twenty pixels further.
    Picture p = first_showing(window, [&](const Picture& q) { return box_of(q, yellow).right >= start.right + 20; });
    EXPECT_GE(box_of(p, yellow).right, start.right + 20) << "the help screen stayed up";

    window.press(XK_F1, 120);
    EXPECT_TRUE(text_shown(window.wait_for([](const Picture& q) { return text_shown(q, "TRAILS - paused"); }),
                           "TRAILS - paused"));
    expect_clean_exit(window, game);
}

// With a French layout set before the game starts, the very first key
// pressed goes by its place: the key labelled Z, where a US keyboard has
// W, moves player 2 up; the key labelled W (where a US keyboard has Z)
// moves nobody.
TEST_F(InputDoor, TheFirstKeyOfARunGoesByItsPlace)
{
    DesktopProgram keep_layout(display.name(), {"xprop", "-root", "-spy"});
    ASSERT_EQ(run_on_display(display.name(), {"setxkbmap", "fr"}), 0);
    const Picture first = start_playing("2\n0\n0\n");
    ASSERT_TRUE(border_drawn(first));
    const Box green_start = box_of(first, green);

    constexpr unsigned int place_of_us_w = 25;  // AD02, labelled Z in French
    constexpr unsigned int place_of_us_z = 52;  // AB01, labelled W in French
    window.press_keycode(place_of_us_z, 40);
    window.press_keycode(place_of_us_w, 40);
    Picture p = first_showing(window, [&](const Picture& q) { return box_of(q, green).top <= green_start.top - 5; });
    const Box moved = box_of(p, green);
    EXPECT_LE(moved.top, green_start.top - 5);
    EXPECT_EQ(moved.left, green_start.left);
    EXPECT_EQ(moved.right, green_start.right);
    EXPECT_EQ(moved.bottom, green_start.bottom);
    expect_clean_exit(window, game);
}

}  // namespace
