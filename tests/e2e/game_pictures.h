#pragma once

// What the game's pictures are made of, for the end-to-end tests.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "x_session.h"

namespace colors {
constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, brown = 6, yellow = 14;
}

inline bool on_border(int x, int y)
{
    return x == 0 || y == 0 || x == 319 || y == 239;
}

// The one-pixel cyan border along all four edges: a game's map is showing.
inline bool border_drawn(const Picture& p)
{
    for (int x = 0; x < 320; ++x) {
        if (p.at(x, 0) != colors::cyan || p.at(x, 239) != colors::cyan) {
            return false;
        }
    }
    for (int y = 0; y < 240; ++y) {
        if (p.at(0, y) != colors::cyan || p.at(319, y) != colors::cyan) {
            return false;
        }
    }
    return true;
}

// Ends the run with Esc, or with the window's close button, and expects the
// program to exit with status 0 within five seconds.
inline void expect_clean_exit(GameWindow& window, GameRun& game, bool close_button = false)
{
    if (close_button) {
        window.click_close_button();
    } else {
        window.press(XK_Escape);
    }
    ASSERT_TRUE(game.wait_exit(5000));
    EXPECT_EQ(game.exit_code(), 0);
}
