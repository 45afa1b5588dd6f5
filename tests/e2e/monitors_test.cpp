// The game on a desktop of two monitors side by side on one X screen: a
// 1024x768 laptop panel, the primary, at the left, and a 1920x1080 monitor
// at its right (the screen is 2944x1080). The window opens on one monitor
// at a factor that fits it, fullscreen fills the monitor holding the
// window, and a maximised or resized window shows the picture centred at
// the largest whole factor that fits it.

// Test framework first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "game_pictures.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int panel_w = 1024, panel_h = 768;
constexpr int right_x = 1024, right_w = 1920, right_h = 1080;

// The two monitors on a fresh server, as XRandR 1.5 and Xinerama report
// them. The first takes over the server's one output, so that clients see
// exactly these two.
void set_up_two_monitors(const std::string& display)
{
    ASSERT_EQ(run_on_display(display, {"xrandr", "--setmonitor", "*left", "1024/270x768/203+0+0", "screen"}), 0);
    ASSERT_EQ(run_on_display(display, {"xrandr", "--setmonitor", "right", "1920/509x1080/286+1024+0", "none"}), 0);
}

// Where a monitor at (mx, my) of mw x mh shows the picture in fullscreen.
Framing framing_on(int mx, int my, int mw, int mh)
{
    Framing f = fullscreen_framing(mw, mh);
    return {f.scale, mx + f.x, my + f.y};
}

// Waits until the window's top-left corner lies within [x0, x1) x [y0, y1).
testing::AssertionResult window_placed_within(GameWindow& window, int x0, int y0, int x1, int y1,
                                              int timeout_ms = 5000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int x = 0, y = 0;
    for (;;) {
        window.place_now(x, y);
        if (x >= x0 && x < x1 && y >= y0 && y < y1) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure() << "window at " << x << "," << y;
        }
        sleep_ms(20);
    }
}

// Polls the window's own contents until they show `want` at the largest
// whole factor that fits the window's size then, centred on black.
testing::AssertionResult window_shows_centred(GameWindow& window, const Picture& want, int timeout_ms = 5000)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string why;
    for (;;) {
        Picture now = window.contents();
        Framing f = fullscreen_framing(now.w, now.h);
        Picture framed = framed_picture(now, f, &why);
        if (framed.w != 0 && framed.index == want.index) {
            return testing::AssertionSuccess();
        }
        if (framed.w != 0) {
            why = "another picture";
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure() << "window " << now.w << "x" << now.h << ", scale " << f.scale << " at "
                                               << f.x << "," << f.y << ": " << why;
        }
        sleep_ms(50);
    }
}

// Without a window manager the window opens on the primary monitor at the
// factor that fits it (3, not 4 as the whole screen would give), and F11
// covers exactly that monitor with the picture centred in it.
TEST(TwoMonitors, BareServerWindowOnThePrimaryAndF11CoversExactlyIt)
{
    VirtualDisplay display(2944, 1080);
    set_up_two_monitors(display.name());
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name());
    ASSERT_EQ(window.scale(), 3);
    EXPECT_TRUE(window_size_becomes(window, 960, 720));
    EXPECT_TRUE(window_placed_within(window, 0, 0, panel_w - 960 + 1, panel_h - 720 + 1));
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));

    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, panel_w, panel_h));
    EXPECT_TRUE(window_placed_within(window, 0, 0, 1, 1));
    // The right monitor stays black: the picture is on the panel alone.
    EXPECT_TRUE(screen_shows(window, start, framing_on(0, 0, panel_w, panel_h), 10000));

    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 960, 720));
    EXPECT_TRUE(window_placed_within(window, 0, 0, 1, 1));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == start.index; }).index, start.index);
    EXPECT_TRUE(window.enlarged_sharp());

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

// Under openbox, with the pointer on the panel: the window opens there at
// factor 3. Moved to the right monitor it keeps its factor; F11 there fills
// that monitor with the picture centred in it, and brings the window back
// to its place there. Fullscreen again, the right monitor is removed: the
// window manager moves the window to the panel and the picture follows.
TEST(TwoMonitors, OpenboxMovedToTheSecondMonitorF11ThereAndBackThenThatMonitorRemoved)
{
    VirtualDisplay display(2944, 1080);
    set_up_two_monitors(display.name());
    WindowManager openbox(display.name());
    ASSERT_EQ(run_on_display(display.name(), {"xdotool", "mousemove", "500", "300"}), 0);
    GameRun game(display.name(), "2\n0\n0\n");
    // A window manager on a loaded machine can take a while to show it.
    GameWindow window(display.name(), 20000);
    ASSERT_EQ(window.scale(), 3);
    EXPECT_TRUE(window_placed_within(window, 0, 0, panel_w - 960 + 1, panel_h - 720 + 1));
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));

    ASSERT_EQ(run_on_display(display.name(), {"wmctrl", "-r", "trails", "-e", "0,1300,100,-1,-1"}), 0);
    EXPECT_TRUE(window_placed_within(window, right_x, 0, right_x + right_w - 960 + 1, right_h - 720 + 1));
    EXPECT_TRUE(window_size_becomes(window, 960, 720));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == start.index; }).index, start.index);
    int home_x = 0, home_y = 0;
    window.place_now(home_x, home_y);

    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, right_w, right_h));
    EXPECT_TRUE(screen_shows(window, start, framing_on(right_x, 0, right_w, right_h), 10000));

    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 960, 720));
    EXPECT_TRUE(window_placed_within(window, home_x, home_y, home_x + 1, home_y + 1));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == start.index; }).index, start.index);

    window.press(XK_F11);
    EXPECT_TRUE(screen_shows(window, start, framing_on(right_x, 0, right_w, right_h), 10000));
    ASSERT_EQ(run_on_display(display.name(), {"xrandr", "--delmonitor", "right"}), 0);
    EXPECT_TRUE(window_size_becomes(window, panel_w, panel_h));
    EXPECT_TRUE(screen_shows(window, start, framing_on(0, 0, panel_w, panel_h), 10000));

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

// Maximised by the window manager, the window shows the picture at the
// largest whole factor that fits it, centred on black; restored, it has its
// size and picture back; resized by hand, the picture follows too.
struct MaximiseCase {
    std::string name;
    bool two_monitors;
    // Where the window is moved first (wmctrl's x,y), "" to leave it.
    std::string move_to;
};

void PrintTo(const MaximiseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Maximise : public testing::TestWithParam<MaximiseCase> {};

TEST_P(Maximise, PictureAtTheLargestFactorCentredAndBack)
{
    const MaximiseCase& c = GetParam();
    VirtualDisplay display(c.two_monitors ? 2944 : 1024, c.two_monitors ? 1080 : 768);
    if (c.two_monitors) {
        set_up_two_monitors(display.name());
    }
    WindowManager openbox(display.name());
    ASSERT_EQ(run_on_display(display.name(), {"xdotool", "mousemove", "500", "300"}), 0);
    GameRun game(display.name(), "2\n0\n0\n");
    GameWindow window(display.name(), 20000);
    int w = 0, h = 0;
    window.size_now(w, h);
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));
    if (!c.move_to.empty()) {
        ASSERT_EQ(run_on_display(display.name(), {"wmctrl", "-r", "trails", "-e", "0," + c.move_to + ",-1,-1"}), 0);
        EXPECT_TRUE(window_placed_within(window, right_x, 0, right_x + right_w, right_h));
    }

    ASSERT_EQ(run_on_display(display.name(), {"wmctrl", "-r", "trails", "-b", "add,maximized_vert,maximized_horz"}),
              0);
    // Maximised, the window is wider than before and shows more than black.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    int max_w = 0, max_h = 0;
    while (Clock::now() < deadline && max_w <= w) {
        window.size_now(max_w, max_h);
        sleep_ms(20);
    }
    ASSERT_GT(max_w, w);
    EXPECT_TRUE(window_shows_centred(window, start, 10000));
    Picture maximised = window.contents();
    EXPECT_GT(fullscreen_framing(maximised.w, maximised.h).scale, w / 320);

    ASSERT_EQ(
        run_on_display(display.name(), {"wmctrl", "-r", "trails", "-b", "remove,maximized_vert,maximized_horz"}), 0);
    EXPECT_TRUE(window_size_becomes(window, w, h));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == start.index; }).index, start.index);
    EXPECT_TRUE(window.enlarged_sharp());

    // Resized by hand to 800x600: factor 2, with 80 and 60 pixels of black.
    ASSERT_EQ(run_on_display(display.name(), {"xdotool", "search", "--name", "^trails$", "windowsize", "800", "600"}),
              0);
    EXPECT_TRUE(window_size_becomes(window, 800, 600));
    EXPECT_TRUE(window_shows_centred(window, start, 10000));

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, Maximise,
                         testing::Values(MaximiseCase{"OneMonitor", false, ""},
                                         MaximiseCase{"OnTheSecondOfTwoMonitors", true, "1300,100"}),
                         [](const testing::TestParamInfo<MaximiseCase>& info) { return info.param.name; });

// The window resized by another program just as the library reads the
// game's X input once more, after the game has looked at what was queued:
// the window manager's resize lands there now and then on a busy machine,
// the preloaded fixture puts it there every time. Larger, smaller and back,
// on a bare X server, where nothing else moves the window meanwhile.
TEST(ResizedAsTheInputIsRead, PictureFollowsEachSize)
{
    VirtualDisplay display(1024, 768);
    GameRun game(display.name(), "2\n0\n0\n", false, "/usr/bin/env", {},
                 {"LD_PRELOAD=" LATE_EVENT_PRELOAD, TRAILS_BINARY});
    GameWindow window(display.name());
    ASSERT_EQ(window.scale(), 2);
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));

    const Atom request = XInternAtom(window.display(), "TRAILS_TEST_RESIZE", False);
    struct Size {
        int w, h;
    };
    for (Size size : {Size{800, 600}, Size{400, 300}, Size{640, 480}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        long asked[2] = {size.w, size.h};
        XChangeProperty(window.display(), window.window(), request, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(asked), 2);
        XSync(window.display(), False);
        ASSERT_TRUE(window_size_becomes(window, size.w, size.h));
        EXPECT_TRUE(window_shows_centred(window, start));
    }

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

}  // namespace
