#pragma once

// What the game's pictures are made of, for the end-to-end tests.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

// Which way the pixels of `color` that are new in `after` lie from the
// trail of that colour in `before`: "up", "down", "left", "right", "none"
// or "mixed".
inline std::string growth(const Picture& before, const Picture& after, int color)
{
    std::vector<std::pair<int, int>> fresh;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (after.at(x, y) == color && before.at(x, y) != color) {
                fresh.push_back({x, y});
            }
        }
    }
    if (fresh.empty()) {
        return "none";
    }
    bool same_x = true, same_y = true;
    for (auto [x, y] : fresh) {
        same_x = same_x && x == fresh[0].first;
        same_y = same_y && y == fresh[0].second;
    }
    if (!same_x && !same_y) {
        return "mixed";
    }
    // Positions along the line of the new pixels; the old trail's extent on it.
    const bool vertical = same_x && !same_y;
    auto along = [vertical](int x, int y) { return vertical ? y : x; };
    int lo = 1000, hi = -1;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool on_line = vertical ? x == fresh[0].first : y == fresh[0].second;
            if (on_line && before.at(x, y) == color) {
                lo = std::min(lo, along(x, y));
                hi = std::max(hi, along(x, y));
            }
        }
    }
    bool ahead = true, behind = true;
    for (auto [x, y] : fresh) {
        behind = behind && along(x, y) < lo;
        ahead = ahead && along(x, y) > hi;
    }
    if (behind) {
        return vertical ? "up" : "left";
    }
    if (ahead) {
        return vertical ? "down" : "right";
    }
    return "mixed";
}

// Where the whole screen shows the picture in fullscreen: at the largest
// whole factor that fits the screen, centred.
struct Framing {
    int scale, x, y;
};

inline Framing fullscreen_framing(int screen_w, int screen_h)
{
    int s = std::max(1, std::min(screen_w / 320, screen_h / 240));
    return {s, (screen_w - 320 * s) / 2, (screen_h - 240 * s) / 2};
}

// The 320x240 picture that `screen` (one index per screen pixel) shows
// enlarged by f.scale with its top-left corner at (f.x, f.y). Empty (w 0)
// unless every screen pixel around it is black and every enlarged pixel
// shows one colour; `why` then says what is wrong.
inline Picture framed_picture(const Picture& screen, Framing f, std::string* why = nullptr)
{
    auto no = [why](const std::string& what) {
        if (why != nullptr) {
            *why = what;
        }
        return Picture{};
    };
    const int right = f.x + 320 * f.scale, bottom = f.y + 240 * f.scale;
    if (right > screen.w || bottom > screen.h) {
        return no("the picture does not fit the screen");
    }
    for (int y = 0; y < screen.h; ++y) {
        for (int x = 0; x < screen.w; ++x) {
            bool inside = x >= f.x && x < right && y >= f.y && y < bottom;
            if (!inside && screen.at(x, y) != colors::black) {
                return no("not black around the picture at " + std::to_string(x) + "," + std::to_string(y));
            }
        }
    }
    Picture p;
    p.w = 320;
    p.h = 240;
    p.index.resize(320 * 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            int c = screen.at(f.x + x * f.scale, f.y + y * f.scale);
            for (int i = 0; i < f.scale * f.scale; ++i) {
                if (screen.at(f.x + x * f.scale + i % f.scale, f.y + y * f.scale + i / f.scale) != c) {
                    return no("not one colour in the enlarged pixel " + std::to_string(x) + "," + std::to_string(y));
                }
            }
            p.index[static_cast<std::size_t>(y) * 320 + x] = c;
        }
    }
    return p;
}

// Polls the whole screen until it shows `want` framed as `f`; true if it did
// within the timeout, otherwise says what it showed last.
inline testing::AssertionResult screen_shows(GameWindow& window, const Picture& want, Framing f, int timeout_ms = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string why;
    for (;;) {
        Picture framed = framed_picture(window.screen(), f, &why);
        if (framed.w != 0 && framed.index == want.index) {
            return testing::AssertionSuccess();
        }
        if (framed.w != 0) {
            why = "another picture: first line reads \"" + framed.text_at(0, 0) + "\"";
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return testing::AssertionFailure() << "scale " << f.scale << " at " << f.x << "," << f.y << ": " << why;
        }
        sleep_ms(50);
    }
}

// Waits until the game's window has this size.
inline testing::AssertionResult window_size_becomes(GameWindow& window, int w, int h, int timeout_ms = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int now_w = 0, now_h = 0;
    for (;;) {
        window.size_now(now_w, now_h);
        if (now_w == w && now_h == h) {
            return testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return testing::AssertionFailure() << "window " << now_w << "x" << now_h << ", not " << w << "x" << h;
        }
        sleep_ms(20);
    }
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
