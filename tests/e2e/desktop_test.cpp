// The game on a desktop: fullscreen on F11 and at the window manager's word,
// under openbox and on a bare X server, checked from what the whole screen
// shows; the keys of players 2 and 4 by their place under several keyboard
// layouts, with the help screen's labels read back; the window's class,
// icon and process id.

// Test framework first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game_pictures.h"

namespace {

using namespace colors;
using Clock = std::chrono::steady_clock;

#include "trails.xpm"

// A switch takes the window and its keyboard focus away for a moment; held
// keys survive it, but a key pressed and let go while the focus is away is
// not the game's. The tests let each switch finish, the focus back on the
// game's window, before the next key, as a player would.
void let_switch_finish(GameWindow& window)
{
    ASSERT_TRUE(window.wait_for_focus()) << "the keyboard focus did not come back to the game";
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The text of the help screen's line that begins with `prefix`, or "".
std::string help_line(const Picture& p, const std::string& prefix)
{
    for (int y = 0; y + 8 <= 240; ++y) {
        if (p.text_at(8, y, 1) != prefix.substr(0, 1)) {
            continue;  // cheap: most rows start with no such letter
        }
        std::string line = p.text_at(8, y);
        if (starts_with(line, prefix)) {
            return line;
        }
    }
    return "";
}

bool help_shown(const Picture& p)
{
    return p.text_at(8, 8) == "TRAILS - paused";
}

// Takes the whole keyboard and lets it go at once, as another program (a
// desktop's shortcut) does; true when the grab was granted.
bool grab_keyboard_for_a_moment(GameWindow& window)
{
    const bool granted = XGrabKeyboard(window.display(), DefaultRootWindow(window.display()), False, GrabModeAsync,
                                       GrabModeAsync, CurrentTime) == GrabSuccess;
    XUngrabKeyboard(window.display(), CurrentTime);
    XSync(window.display(), False);
    return granted;
}

// A 1024x768 display of the test's own, with openbox on it when the case
// asks for a window manager (true).
class OnADesktop : public testing::TestWithParam<bool> {
protected:
    OnADesktop()
    {
        if (GetParam()) {
            openbox.emplace(display.name());
        }
    }
    VirtualDisplay display{1024, 768};
    std::optional<WindowManager> openbox;
};

// The name of a case run with (true) or without a window manager.
std::string desktop_name(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Openbox" : "BareXServer";
}

// F11 there and back, on a desktop with or without a window manager: in
// play, on the help screen and on a result screen. The screen is 1024x768:
// the window shows the picture at scale 2; fullscreen at scale 3, centred
// with a black band of 32 pixels left and right and 24 above and below.
class Fullscreen : public OnADesktop {};

TEST_P(Fullscreen, F11InPlayOnHelpAndOnAResultScreenThereAndBack)
{
    GameRun game(display.name(), "3\n0\n0\n");
    // A window manager on a loaded machine can take a while to show it.
    GameWindow window(display.name(), 20000);
    ASSERT_EQ(window.scale(), 2);
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    const Framing full = fullscreen_framing(1024, 768);
    ASSERT_EQ(full.scale, 3);

    // Player 1 runs left into the border: a trail and a crash mark. Players
    // 2 and 3 stand, so the picture then stays still.
    window.press(XK_Left);
    Picture play = window.wait_for([](const Picture& p) { return p.count(red) > 0; }, 8000);
    ASSERT_GT(play.count(red), 0);
    ASSERT_GT(play.count(yellow), 70);

    window.press(XK_F11);
    EXPECT_TRUE(screen_shows(window, play, full));
    EXPECT_TRUE(window_size_becomes(window, 1024, 768));
    let_switch_finish(window);
    // The keyboard is not grabbed: another program can still take it, as
    // the desktop's own shortcuts do.
    EXPECT_TRUE(grab_keyboard_for_a_moment(window));
    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 640, 480));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == play.index; }).index, play.index);
    EXPECT_TRUE(window.enlarged_sharp());
    let_switch_finish(window);

    // The help screen follows F11 too, and the game goes on from where it was.
    window.press(XK_F1);
    Picture help = window.wait_for(help_shown);
    ASSERT_TRUE(help_shown(help));
    window.press(XK_F11);
    EXPECT_TRUE(screen_shows(window, help, full));
    let_switch_finish(window);
    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 640, 480));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == help.index; }).index, help.index);
    let_switch_finish(window);
    window.press(XK_F1);
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == play.index; }).index, play.index);

    // Player 2 runs into player 1's trail: player 3 wins, and F11 works on
    // the result screen, which still waits for its key afterwards.
    window.press(XK_a);
    // The screen as it stays: its hint at the bottom follows within a frame.
    auto result_shown = [](const Picture& p) {
        return p.text_at(0, 0) == "player 3 has 2 points" && p.text_at(8, 228, 35) == "Space or Enter: next game, Esc: end";
    };
    Picture result = window.wait_for(result_shown, 8000);
    ASSERT_TRUE(result_shown(result)) << result.text_at(0, 0);
    window.press(XK_F11);
    EXPECT_TRUE(screen_shows(window, result, full));
    let_switch_finish(window);
    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 640, 480));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == result.index; }).index, result.index);
    let_switch_finish(window);
    window.press(XK_space);
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));

    // A real loss of focus after all this still pauses the game.
    window.focus_elsewhere();
    EXPECT_TRUE(help_shown(window.wait_for(help_shown)));
    window.focus_back();

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, Fullscreen, testing::Values(false, true), desktop_name);

// Another program holding the keyboard for a moment (a desktop's own
// shortcut) takes the focus from the game's windows when it grabs the
// keyboard and again when it lets go: each is no click elsewhere, and the
// game goes on without pausing, steered by the keys pressed afterwards.
class KeyboardGrab : public OnADesktop {};

TEST_P(KeyboardGrab, ByAnotherProgramDoesNotPause)
{
    GameRun game(display.name(), "3\n0\n0\n");
    GameWindow window(display.name(), 20000);
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));

    ASSERT_TRUE(grab_keyboard_for_a_moment(window));
    // Player 1 runs left into the border: a trail and a crash mark, with
    // no help screen over them.
    window.press(XK_Left);
    Picture play = window.wait_for([](const Picture& p) { return p.count(red) > 0 && !help_shown(p); }, 8000);
    EXPECT_FALSE(help_shown(play));
    EXPECT_GT(play.count(red), 0);

    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardGrab, testing::Values(false, true), desktop_name);

TEST(WindowManagerFullscreen, ShowsTheSameCentredPictureAndGivesTheWindowBack)
{
    VirtualDisplay display(1024, 768);
    WindowManager openbox(display.name());
    GameRun game(display.name(), "2\n0\n0\n");
    // A window manager on a loaded machine can take a while to show it.
    GameWindow window(display.name(), 20000);
    Picture start = window.wait_for(border_drawn);
    ASSERT_TRUE(border_drawn(start));
    const Framing full = fullscreen_framing(1024, 768);

    // What the window manager's menu or shortcut does.
    ASSERT_EQ(run_on_display(display.name(), {"wmctrl", "-r", "trails", "-b", "add,fullscreen"}), 0);
    EXPECT_TRUE(screen_shows(window, start, full));
    let_switch_finish(window);
    ASSERT_EQ(run_on_display(display.name(), {"wmctrl", "-r", "trails", "-b", "remove,fullscreen"}), 0);
    EXPECT_TRUE(window_size_becomes(window, 640, 480));
    EXPECT_EQ(window.wait_for([&](const Picture& p) { return p.index == start.index; }).index, start.index);
    let_switch_finish(window);

    // F11 after the window manager's own switches.
    window.press(XK_F11);
    EXPECT_TRUE(screen_shows(window, start, full));
    let_switch_finish(window);

    expect_clean_exit(window, game);
}

TEST(StartsFullscreen, WithTheOptionAndF11GivesTheWindow)
{
    // 1280x1024: fullscreen at scale 4, full width, 32 pixels above and
    // below; the window at scale 3.
    VirtualDisplay display(1280, 1024);
    GameRun game(display.name(), "2\n0\n0\n", false, "", {}, {"--fullscreen"});
    GameWindow window(display.name());
    const Framing full = fullscreen_framing(1280, 1024);
    ASSERT_EQ(full.scale, 4);
    ASSERT_EQ(full.y, 32);

    Picture first;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string why;
    while (Clock::now() < deadline) {
        first = framed_picture(window.screen(), full, &why);
        if (first.w != 0 && border_drawn(first)) {
            break;
        }
        sleep_ms(50);
    }
    ASSERT_NE(first.w, 0) << why;
    ASSERT_TRUE(border_drawn(first));
    EXPECT_EQ(first.at(106, 120), yellow);
    EXPECT_EQ(first.at(213, 120), green);

    window.press(XK_F11);
    EXPECT_TRUE(window_size_becomes(window, 960, 720));
    let_switch_finish(window);

    expect_clean_exit(window, game);
}

// The XPM colour of each character of the game's icon, as 0xRRGGBB.
std::map<char, unsigned long> icon_colours()
{
    std::map<char, unsigned long> colours;
    int w = 0, h = 0, count = 0, per_pixel = 0;
    std::sscanf(trails_xpm[0], "%d %d %d %d", &w, &h, &count, &per_pixel);
    for (int i = 1; i <= count; ++i) {
        const char* line = trails_xpm[i];
        const char* hash = std::strchr(line, '#');
        colours[line[0]] = std::strtoul(hash + 1, nullptr, 16);
    }
    return colours;
}

TEST(WindowIdentity, ClassIconsNameAndProcessId)
{
    VirtualDisplay display;
    WindowManager openbox(display.name());
    GameRun game(display.name(), "1\n0\n0\n");
    // A window manager on a loaded machine can take a while to show it.
    GameWindow window(display.name(), 20000);
    Display* dpy = window.display();

    XClassHint hint{};
    ASSERT_NE(XGetClassHint(dpy, window.window(), &hint), 0);
    EXPECT_STREQ(hint.res_name, "trails");
    EXPECT_STREQ(hint.res_class, "Trails");
    XFree(hint.res_name);
    XFree(hint.res_class);

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(dpy, window.window(), XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(data), game.pid());
    XFree(data);

    // The icon is the game's picture, pixel for pixel.
    XWMHints* hints = XGetWMHints(dpy, window.window());
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->flags & IconPixmapHint);
    XImage* icon = XGetImage(dpy, hints->icon_pixmap, 0, 0, 16, 16, AllPlanes, ZPixmap);
    XFree(hints);
    ASSERT_NE(icon, nullptr);
    auto colours = icon_colours();
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            differing += (XGetPixel(icon, x, y) & 0xffffff) != colours[trails_xpm[1 + colours.size() + y][x]];
        }
    }
    XDestroyImage(icon);
    EXPECT_EQ(differing, 0);

    // _NET_WM_ICON, what task bars and docks read: the same picture in every
    // size the installed icons have, each source pixel a sharp opaque block.
    ASSERT_EQ(XGetWindowProperty(dpy, window.window(), XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    const long* values = reinterpret_cast<const long*>(data);
    std::vector<int> sizes;
    int wrong_pixels = 0;
    for (unsigned long at = 0; at + 2 <= count;) {
        const int w = static_cast<int>(values[at]), h = static_cast<int>(values[at + 1]);
        at += 2;
        ASSERT_EQ(w, h);
        ASSERT_LE(at + static_cast<unsigned long>(w) * h, count);
        sizes.push_back(w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned long want =
                    0xff000000ul | colours[trails_xpm[1 + colours.size() + y * 16 / h][x * 16 / w]];
                wrong_pixels += (static_cast<unsigned long>(values[at + y * w + x]) & 0xfffffffful) != want;
            }
        }
        at += static_cast<unsigned long>(w) * h;
    }
    XFree(data);
    EXPECT_EQ(sizes, (std::vector<int>{TRAILS_ICON_SIZES}));
    EXPECT_EQ(wrong_pixels, 0);

    // _NET_WM_NAME, the title modern desktops read first.
    ASSERT_EQ(XGetWindowProperty(dpy, window.window(), XInternAtom(dpy, "_NET_WM_NAME", False), 0, 256, False,
                                 XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "trails");
    XFree(data);

    expect_clean_exit(window, game);
}

// Keycodes of a PC keyboard on an X server (evdev), by place: the rows of
// letter keys, AD01 to AD10 from 24, AC01 to AC10 from 38, AB01 to AB10
// from 52.
namespace place {
constexpr unsigned int AD02 = 25, AD08 = 31, AC01 = 38, AC02 = 39, AC03 = 40, AC07 = 44, AC08 = 45, AC09 = 46;
// Places where one of the layouts below prints a letter of W S A D or
// I K J L: AD01 and AB01 on AZERTY, the rest on Dvorak.
constexpr unsigned int elsewhere[] = {24, 52, 47, 42, 43, 33, 54, 55, 59};
}  // namespace place

struct LayoutCase {
    std::string name;
    // setxkbmap's arguments before the game starts and during the game.
    std::vector<std::string> at_start, later;
    // The help screen's lines for players 2 and 4, at start and later.
    std::string start_2, start_4, later_2, later_4;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeysByPlace : public testing::TestWithParam<LayoutCase> {};

// Players 2 and 4 steer with the keys at the places of W S A D and I K J L
// on a US keyboard, under the layout the game starts with and under the one
// set during the game; every other letter key steers nobody, and the help
// screen names the keys as the layout in use prints them.
TEST_P(KeysByPlace, PlayersTwoAndFourSteerByPlaceWhateverTheLayout)
{
    const LayoutCase& c = GetParam();
    VirtualDisplay display;
    // A bare X server forgets its layout once no client is left.
    DesktopProgram keep_layout(display.name(), {"xprop", "-root", "-spy"});
    auto set_layout = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"setxkbmap"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_on_display(display.name(), argv);
    };
    ASSERT_EQ(set_layout(c.at_start), 0);

    GameRun game(display.name(), "4\n0\n0\n");
    GameWindow window(display.name());
    ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));

    auto check_help = [&](const std::string& line_2, const std::string& line_4) {
        window.press(XK_F1);
        Picture help = window.wait_for(help_shown);
        ASSERT_TRUE(help_shown(help));
        EXPECT_EQ(help_line(help, "player 2"), line_2);
        EXPECT_EQ(help_line(help, "player 4"), line_4);
        window.press(XK_F1);
        ASSERT_TRUE(border_drawn(window.wait_for(border_drawn)));
    };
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

    check_help(c.start_2, c.start_4);
    // Every letter key but the eight, while all stand: nobody moves.
    for (unsigned int code = 24; code <= 58; ++code) {
        bool steering = code == place::AD02 || code == place::AD08 || (code >= place::AC01 && code <= place::AC03) ||
                        (code >= place::AC07 && code <= place::AC09);
        bool letter_row = code <= 33 || (code >= 38 && code <= 47) || code >= 52;
        if (letter_row && !steering) {
            window.press_keycode(code, 40);
        }
    }
    EXPECT_EQ(directions(), (Ways{"none", "none", "none", "none"}));
    // Player 2 turns left and player 4 right, briefly: their later loops
    // pass beside these first strokes.
    window.press_keycode(place::AC01);
    window.press_keycode(place::AC09);
    EXPECT_EQ(directions(), (Ways{"none", "left", "none", "right"}));

    ASSERT_EQ(set_layout(c.later), 0);
    sleep_ms(100);
    window.press_keycode(place::AD02);
    window.press_keycode(place::AD08);
    EXPECT_EQ(directions(), (Ways{"none", "up", "none", "up"}));
    for (unsigned int code : place::elsewhere) {
        window.press_keycode(code, 40);
    }
    EXPECT_EQ(directions(), (Ways{"none", "up", "none", "up"}));
    window.press_keycode(place::AC03);
    window.press_keycode(place::AC07);
    EXPECT_EQ(directions(), (Ways{"none", "right", "none", "left"}));
    // Longer back than out, so that the way down passes beside the start.
    sleep_ms(1000);
    window.press_keycode(place::AC02);
    window.press_keycode(place::AC08);
    EXPECT_EQ(directions(), (Ways{"none", "down", "none", "down"}));

    check_help(c.later_2, c.later_4);
    expect_clean_exit(window, game);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeysByPlace,
    testing::Values(LayoutCase{"UsThenFrench", {"us"}, {"fr"}, "player 2  W S A D", "player 4  I K J L",
                               "player 2  Z S Q D", "player 4  I K J L"},
                    LayoutCase{"FrenchThenDvorak", {"fr"}, {"us", "-variant", "dvorak"}, "player 2  Z S Q D",
                               "player 4  I K J L", "player 2  , O A E", "player 4  C T H N"}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

}  // namespace
