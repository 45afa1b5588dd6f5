// The game as the desktop starts it: `trails --menu` opens on the start
// screen, runs go back to it, the choices and the players' keys are kept in
// the settings file, and the key test shows what the keyboard holds.

// Test framework first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game_pictures.h"

namespace {

using namespace colors;

// Evdev keycodes of Xvfb, by place: T G F H, and W.
constexpr unsigned int keycode_AD05 = 28, keycode_AC05 = 42, keycode_AC04 = 41, keycode_AC06 = 43,
                       keycode_AD02 = 25;
// Texts in the colours that read on black: grey, white, light red.
constexpr int grey = 25, white = 15, red_text = 12;

// The line of a page (the 8x8 font, lines 12 pixels apart from y = 8).
std::string line(const Picture& p, int n, int* color = nullptr)
{
    return p.text_at(8, 8 + 12 * n, 39, color);
}

// The number a choice line of the start screen shows ("> number of
// players     3  (1-4)"), -1 when line n is no such line.
int choice_value(const Picture& p, int n, bool* selected = nullptr)
{
    const std::string text = line(p, n);
    const std::size_t open = text.find('(');
    if (text.size() < 3 || open == std::string::npos) {
        return -1;
    }
    if (selected != nullptr) {
        *selected = text[0] == '>';
    }
    std::istringstream words(text.substr(0, open));
    std::string word, last;
    while (words >> word) {
        last = word;
    }
    char* end = nullptr;
    const long value = std::strtol(last.c_str(), &end, 10);
    return end != last.c_str() && *end == '\0' ? static_cast<int>(value) : -1;
}

// The line of the page marked "> " as selected (from line 2 on), -1 if none.
int selected_line(const Picture& p)
{
    for (int n = 2; n < 14; ++n) {
        if (line(p, n).rfind("> ", 0) == 0) {
            return n;
        }
    }
    return -1;
}

std::function<bool(const Picture&)> selected_is(int n)
{
    return [=](const Picture& p) { return selected_line(p) == n; };
}

bool start_screen_shown(const Picture& p)
{
    // The title, with the way online on its right.
    return p.text_at(8, 8, 6) == "TRAILS" && p.text_at(8 + 8 * 24, 8, 14) == "O: play online" &&
           line(p, 2).find("number of players") != std::string::npos;
}

// The start screen with these choices.
std::function<bool(const Picture&)> start_screen_with(int players, int obstacles = -1)
{
    return [=](const Picture& p) {
        return start_screen_shown(p) && choice_value(p, 2) == players &&
               (obstacles < 0 || choice_value(p, 3) == obstacles);
    };
}

// Every test has a home and a configuration folder of its own, so that no
// test reads or writes the settings file of the person running them, nor
// another test's.
class StartScreen : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/trails-home-XXXXXX";
        home_ = mkdtemp(name);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    std::string settings_file() const { return home_ + "/config/trails/trails.conf"; }
    std::string settings_text() const
    {
        std::ifstream in(settings_file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Presses a key and waits until the window shows what `ready` wants.
    testing::AssertionResult press_until(GameWindow& window, unsigned long keysym,
                                         const std::function<bool(const Picture&)>& ready)
    {
        window.press(keysym);
        Picture p = window.wait_for(ready);
        if (ready(p)) {
            return testing::AssertionSuccess();
        }
        p.save("start_screen_unexpected.pnm");
        return testing::AssertionFailure() << "after the key, the window shows \"" << line(p, 0) << "\" / \""
                                           << line(p, 2) << "\" (saved as start_screen_unexpected.pnm)";
    }

    std::string home_;
};

// Heads on the middle row, by colour, and whether anything else is drawn
// inside the border: an empty map.
bool heads_on_empty_map(const Picture& p, const std::vector<int>& heads)
{
    if (!border_drawn(p)) {
        return false;
    }
    std::vector<int> seen;
    for (int y = 1; y < 239; ++y) {
        for (int x = 1; x < 319; ++x) {
            const int c = p.at(x, y);
            if (c == black) {
                continue;
            }
            if (y != 120) {
                return false;
            }
            seen.push_back(c);
        }
    }
    return seen == heads;
}

TEST_F(StartScreen, ChoosesARunPlaysItComesBackAndRemembers)
{
    VirtualDisplay display;
    {
        GameRun game(display.name(), "", false, "", {}, {"--menu"});
        GameWindow window(display.name());
        ASSERT_TRUE(start_screen_with(1, 10)(window.wait_for(start_screen_with(1, 10))));
        EXPECT_TRUE(window.enlarged_sharp());

        ASSERT_TRUE(press_until(window, XK_Right, start_screen_with(2)));
        ASSERT_TRUE(press_until(window, XK_Right, start_screen_with(3)));
        ASSERT_TRUE(press_until(window, XK_Down, [](const Picture& p) {
            bool selected = false;
            return choice_value(p, 3, &selected) == 10 && selected;
        }));
        ASSERT_TRUE(press_until(window, XK_Page_Down, start_screen_with(3, 0)));

        // Three heads, yellow, green and blue, on an empty map.
        const std::vector<int> heads = {yellow, green, blue};
        ASSERT_TRUE(press_until(window, XK_Return, [&](const Picture& p) { return heads_on_empty_map(p, heads); }));

        // Esc ends the run and comes back with the same choices.
        ASSERT_TRUE(press_until(window, XK_Escape, start_screen_with(3, 0)));
        expect_clean_exit(window, game);
        EXPECT_EQ(game.output(), "\ncreating players\ninitializing display\ncreating map\nbegin game\n");
        EXPECT_EQ(game.errors(), "");
    }
    EXPECT_NE(settings_text().find("players = 3\n"), std::string::npos) << settings_text();
    {
        // Started again: 3 players and no obstacles still; the close
        // button quits.
        GameRun game(display.name(), "", false, "", {}, {"--menu"});
        GameWindow window(display.name());
        ASSERT_TRUE(start_screen_with(3, 0)(window.wait_for(start_screen_with(3, 0))));
        expect_clean_exit(window, game, true);
        EXPECT_EQ(game.errors(), "");
    }
}

// The desktop entry's commands open the start screen without a console
// (no standard input at all), its actions with their number of players.
TEST_F(StartScreen, TheDesktopEntryOpensTheStartScreen)
{
    std::ifstream entry(TRAILS_DESKTOP_ENTRY);
    std::vector<std::string> commands;
    bool terminal_false = false;
    for (std::string l; std::getline(entry, l);) {
        if (l.rfind("Exec=", 0) == 0) {
            commands.push_back(l.substr(5));
        }
        terminal_false = terminal_false || l == "Terminal=false";
    }
    EXPECT_TRUE(terminal_false);
    ASSERT_EQ(commands.size(), 4u);
    const int players[] = {1, 2, 3, 4};
    VirtualDisplay display;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::istringstream words(commands[i]);
        std::string program;
        words >> program;
        ASSERT_EQ(program, "trails");
        std::vector<std::string> args;
        for (std::string w; words >> w;) {
            args.push_back(w);
        }
        GameRun game(display.name(), "", false, "", {}, args);
        GameWindow window(display.name());
        EXPECT_TRUE(start_screen_with(players[i])(window.wait_for(start_screen_with(players[i]))))
            << commands[i];
        expect_clean_exit(window, game);
    }
}

// Player 1 made a computer on the start screen plays by itself (no person
// to wait for); --mute shows sound off; both are kept in the settings file.
TEST_F(StartScreen, APlayerMadeAComputerThereSteersItself)
{
    VirtualDisplay display;
    {
        GameRun game(display.name(), "", false, "", {}, {"--menu", "--players", "1", "--obstacles", "0", "--mute"});
        GameWindow window(display.name());
        Picture first = window.wait_for(start_screen_with(1, 0));
        ASSERT_TRUE(start_screen_with(1, 0)(first));
        EXPECT_EQ(line(first, 6), "  sound                 off");
        EXPECT_EQ(line(first, 10), "  player 1  keys  arrow keys");
        // Down past "test keys" to player 1's line.
        for (int n = 3; n <= 10; ++n) {
            ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
        }
        ASSERT_TRUE(press_until(window, XK_Right,
                                [](const Picture& p) { return line(p, 10) == "> player 1  computer (normal)"; }));
        window.press(XK_Return);
        // No key pressed in play: the computer's trail grows on its own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Picture p = window.screenshot();
        while (!(border_drawn(p) && p.count(yellow) >= 12) && std::chrono::steady_clock::now() < deadline) {
            p = window.screenshot();
        }
        ASSERT_GE(p.count(yellow), 12) << "the computer did not move";
        ASSERT_TRUE(press_until(window, XK_Escape, start_screen_with(1, 0)));
        expect_clean_exit(window, game);
        EXPECT_EQ(game.errors(), "");
    }
    EXPECT_NE(settings_text().find("computers = 1\n"), std::string::npos) << settings_text();
    EXPECT_NE(settings_text().find("mute = yes\n"), std::string::npos) << settings_text();
}

// Player 1 takes the keys at the places of T G F H on the keys screen: a
// key of player 2 is refused, saying whose it is; in play T's place turns
// player 1 up and the arrows steer nobody; the keys are still player 1's
// when the game starts again.
TEST_F(StartScreen, PlayerOneTakesTGFHThroughTheKeysScreen)
{
    VirtualDisplay display;
    auto keys_line = [](int n, const std::string& text) {
        return [=](const Picture& p) { return line(p, n) == text; };
    };
    {
        GameRun game(display.name(), "", false, "", {}, {"--menu", "--players", "2", "--obstacles", "0"});
        GameWindow window(display.name());
        ASSERT_TRUE(start_screen_with(2)(window.wait_for(start_screen_with(2))));
        // Each press waits for the screen to show it: two presses of one
        // key back to back through XTest would carry one time stamp.
        for (int n = 3; n <= 8; ++n) {
            ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
        }
        ASSERT_TRUE(press_until(window, XK_Return, keys_line(0, "TRAILS - keys")));
        ASSERT_TRUE(press_until(window, XK_Return, keys_line(9, "player 1: press the key for up")));

        window.press_keycode(keycode_AD02);
        Picture refused = window.wait_for(keys_line(10, "W is player 2's up"));
        int color = -1;
        EXPECT_EQ(line(refused, 10, &color), "W is player 2's up");
        EXPECT_EQ(color, red_text);
        EXPECT_EQ(line(refused, 9), "player 1: press the key for up");

        for (unsigned int code : {keycode_AD05, keycode_AC05, keycode_AC04, keycode_AC06}) {
            window.press_keycode(code);
        }
        ASSERT_TRUE(window.wait_for(keys_line(2, "> player 1  T G F H")).text_at(8, 8 + 24, 39) ==
                    "> player 1  T G F H");
        ASSERT_TRUE(press_until(window, XK_Escape, keys_line(10, "  player 1  keys  T G F H")));

        // Up to the first line and start.
        for (int n = 7; n >= 2; --n) {
            ASSERT_TRUE(press_until(window, XK_Up, selected_is(n)));
        }
        ASSERT_TRUE(press_until(window, XK_Return,
                                [](const Picture& p) { return heads_on_empty_map(p, {yellow, green}); }));

        // Left arrow first: were it still player 1's, the trail would start leftwards.
        window.press(XK_Left);
        window.press(XK_Down);
        window.press_keycode(keycode_AD05);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Picture p = window.screenshot();
        while (p.count(yellow) < 12 && std::chrono::steady_clock::now() < deadline) {
            p = window.screenshot();
        }
        ASSERT_GE(p.count(yellow), 12) << "player 1 did not move";
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (p.at(x, y) == yellow) {
                    ASSERT_EQ(x, 106) << "player 1 left its column at " << x << "," << y;
                    ASSERT_LE(y, 120) << "player 1 went down";
                }
            }
        }
        EXPECT_EQ(p.count(green), 1) << "player 2 moved";
        ASSERT_TRUE(press_until(window, XK_Escape, start_screen_with(2)));
        expect_clean_exit(window, game);
    }
    EXPECT_NE(settings_text().find("player1 = AD05 AC05 AC04 AC06\n"), std::string::npos) << settings_text();
    {
        GameRun game(display.name(), "", false, "", {}, {"--menu"});
        GameWindow window(display.name());
        Picture p = window.wait_for(keys_line(10, "  player 1  keys  T G F H"));
        EXPECT_EQ(line(p, 10), "  player 1  keys  T G F H");
        expect_clean_exit(window, game);
    }
}

// Keys are kept as soon as a player's four are in: the window closed on the
// keys screen, without going back with Esc, loses none of them.
TEST_F(StartScreen, KeysChangedAreKeptWhenTheWindowIsClosedOnTheKeysScreen)
{
    VirtualDisplay display;
    GameRun game(display.name(), "", false, "", {}, {"--menu"});
    GameWindow window(display.name());
    ASSERT_TRUE(start_screen_with(1)(window.wait_for(start_screen_with(1))));
    for (int n = 3; n <= 8; ++n) {
        ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
    }
    ASSERT_TRUE(press_until(window, XK_Return, [](const Picture& p) { return line(p, 0) == "TRAILS - keys"; }));
    ASSERT_TRUE(press_until(window, XK_Return,
                            [](const Picture& p) { return line(p, 9) == "player 1: press the key for up"; }));
    for (unsigned int code : {keycode_AD05, keycode_AC05, keycode_AC04, keycode_AC06}) {
        window.press_keycode(code);
    }
    Picture p = window.wait_for([](const Picture& q) { return line(q, 2) == "> player 1  T G F H"; });
    ASSERT_EQ(line(p, 2), "> player 1  T G F H");
    expect_clean_exit(window, game, true);
    EXPECT_EQ(game.errors(), "");
    EXPECT_NE(settings_text().find("player1 = AD05 AC05 AC04 AC06\n"), std::string::npos) << settings_text();
}

// The bright colours chosen on the start screen: the screen shows them at
// once (player 3's line in sky blue), the settings file keeps them, and the
// game shows the walls, the four players and the crash marks in them and in
// nothing else; the run recorded meanwhile verifies, as the map's pixels
// are the design's whatever the colours.
TEST_F(StartScreen, BrightColoursChosenThereShowTheGameInThem)
{
    constexpr int wall_grey = 0x666666, crash_white = 0xFFFFFF, yellow_rgb = 0xF0E442, purple_rgb = 0xCC79A7,
                  sky_blue = 0x56B4E9, vermilion = 0xD55E00, black_rgb = 0;
    // The window's colours are the library's, 6 bits a channel.
    auto near = [](int a, int b) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)) > 6) {
                return false;
            }
        }
        return true;
    };
    auto near_any = [&](int c, std::initializer_list<int> set) {
        for (int s : set) {
            if (near(c, s)) {
                return true;
            }
        }
        return false;
    };
    // The run's file in this test's home, wherever the tests' own go.
    const char* state_before = std::getenv("XDG_STATE_HOME");
    const std::string kept_state = state_before != nullptr ? state_before : "";
    setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
    struct Restore {
        std::string value;
        bool was_set;
        ~Restore() { was_set ? setenv("XDG_STATE_HOME", value.c_str(), 1) : unsetenv("XDG_STATE_HOME"); }
    } restore{kept_state, state_before != nullptr};
    VirtualDisplay display;
    GameRun game(display.name(), "", false, "", {}, {"--menu", "--players", "4", "--obstacles", "0"});
    GameWindow window(display.name());
    ASSERT_TRUE(start_screen_with(4, 0)(window.wait_for(start_screen_with(4, 0))));
    EXPECT_EQ(line(window.screenshot(), 7), "  colours               design");
    for (int n = 3; n <= 7; ++n) {
        ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
    }
    window.press(XK_Right);
    // Read in the colours shown, not as default palette indices.
    auto start_bright = [&](const Picture& rgb) {
        // Player 3's line, at line 12: its text's pixels in sky blue.
        int sky = 0;
        for (int y = 8 + 12 * 12; y < 8 + 12 * 12 + 8; ++y) {
            for (int x = 8; x < 312; ++x) {
                sky += near(rgb.at(x, y), sky_blue) ? 1 : 0;
            }
        }
        return sky > 20;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Picture rgb = window.screenshot_rgb();
    while (!start_bright(rgb) && std::chrono::steady_clock::now() < deadline) {
        rgb = window.screenshot_rgb();
    }
    ASSERT_TRUE(start_bright(rgb)) << "player 3's line is not sky blue";
    EXPECT_EQ(settings_text().find("colours = bright\n") != std::string::npos, true) << settings_text();

    // Enter there would switch them back: down to player 1's line, and start.
    for (int n = 8; n <= 10; ++n) {
        ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
    }
    window.press(XK_Return);
    // Players 1 and 2 run up into the top wall: two crash marks, two trails
    // and two heads standing.
    auto border_grey = [&](const Picture& p) { return near(p.at(0, 0), wall_grey) && near(p.at(319, 239), wall_grey); };
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!border_grey(window.screenshot_rgb()) && std::chrono::steady_clock::now() < deadline) {
    }
    rgb = window.screenshot_rgb();
    ASSERT_TRUE(border_grey(rgb)) << "the walls are not grey: " << std::hex << rgb.at(0, 0) << " " << rgb.at(319, 239)
                                  << " " << rgb.at(160, 120);
    window.key_down(XK_Up);
    window.key_down(XK_w);
    sleep_ms(120);
    window.key_up(XK_Up);
    window.key_up(XK_w);
    auto two_crashed = [&](const Picture& p) {
        int white = 0;
        for (int x = 0; x < 320; ++x) {
            for (int y = 1; y < 12; ++y) {
                white += near(p.at(x, y), crash_white) ? 1 : 0;
            }
        }
        return white > 10 && near(p.at(64, 100), yellow_rgb) && near(p.at(128, 100), purple_rgb);
    };
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    rgb = window.screenshot_rgb();
    while (!two_crashed(rgb) && std::chrono::steady_clock::now() < deadline) {
        rgb = window.screenshot_rgb();
    }
    ASSERT_TRUE(two_crashed(rgb)) << "no crash marks in white beside yellow and purple trails";
    EXPECT_TRUE(near(rgb.at(192, 120), sky_blue));
    EXPECT_TRUE(near(rgb.at(256, 120), vermilion));
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_TRUE(near_any(rgb.at(x, y),
                                 {black_rgb, wall_grey, crash_white, yellow_rgb, purple_rgb, sky_blue, vermilion}))
                << x << "," << y << " shows " << std::hex << rgb.at(x, y);
        }
    }
    ASSERT_TRUE(press_until(window, XK_Escape, start_screen_with(4, 0)));
    expect_clean_exit(window, game);
    EXPECT_EQ(game.errors(), "");

    GameRun verify("", "", false, "", {}, {"--verify", home_ + "/state/trails/last-run.trails"});
    ASSERT_TRUE(verify.wait_exit(30000));
    EXPECT_EQ(verify.exit_code(), 0) << verify.output() << verify.errors();
}

// An option given on the command line wins over the settings file, even
// --computers 0; without the option, the file's computers stand.
TEST_F(StartScreen, ComputersGivenOnTheCommandLineWinOverTheFile)
{
    std::filesystem::create_directories(home_ + "/config/trails");
    std::ofstream(settings_file()) << "players = 2\ncomputers = 2\n";
    const struct {
        std::vector<std::string> args;
        const char* player2;
    } cases[] = {
        {{"--menu"}, "  player 2  computer (normal)"},
        {{"--menu", "--computers", "0"}, "  player 2  keys  W S A D"},
        {{"--menu", "--computers", "1", "--players", "3"}, "  player 2  keys  W S A D"},
    };
    VirtualDisplay display;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        GameRun game(display.name(), "", false, "", {}, c.args);
        GameWindow window(display.name());
        Picture p = window.wait_for([&](const Picture& q) { return start_screen_shown(q) && line(q, 11) == c.player2; });
        EXPECT_EQ(line(p, 11), c.player2);
        expect_clean_exit(window, game);
        EXPECT_EQ(game.errors(), "");
    }
}

// Two players hold a key each: exactly those two light, in their colours,
// and the count says two; let go, all are grey again.
TEST_F(StartScreen, TheKeyTestLightsExactlyTheKeysHeld)
{
    VirtualDisplay display;
    GameRun game(display.name(), "", false, "", {}, {"--menu", "--players", "4"});
    GameWindow window(display.name());
    ASSERT_TRUE(start_screen_with(4)(window.wait_for(start_screen_with(4))));
    for (int n = 3; n <= 9; ++n) {
        ASSERT_TRUE(press_until(window, XK_Down, selected_is(n)));
    }
    ASSERT_TRUE(press_until(window, XK_Return, [](const Picture& p) { return line(p, 0) == "TRAILS - key test"; }));

    // Label d of player `slot`, and its colour.
    auto label = [](const Picture& p, int slot, int d, int& color) {
        return p.text_at(8 + 8 * (3 + 9 * d), 8 + 12 * (5 + slot), 8, &color);
    };
    // Player 3's and 4's texts in light blue and orange, lighter than their trails.
    const int colors_by_slot[] = {yellow, green, 54, 42};
    auto lit_exactly = [&](const Picture& p, std::vector<std::pair<int, int>> held) {
        for (int slot = 0; slot < 4; ++slot) {
            for (int d = 0; d < 4; ++d) {
                int color = -1;
                label(p, slot, d, color);
                bool want = false;
                for (auto [s, k] : held) {
                    want = want || (s == slot && k == d);
                }
                if (color != (want ? colors_by_slot[slot] : grey)) {
                    return false;
                }
            }
        }
        return line(p, 10) == "keys held now: " + std::to_string(held.size());
    };
    Picture p = window.wait_for([&](const Picture& q) { return lit_exactly(q, {}); });
    ASSERT_TRUE(lit_exactly(p, {}));
    int color = -1;
    EXPECT_EQ(label(p, 0, 0, color), "up");
    EXPECT_EQ(label(p, 1, 2, color), "A");
    EXPECT_EQ(label(p, 2, 1, color), "keypad 5");

    window.key_down(XK_Up);
    window.key_down(XK_a);
    p = window.wait_for([&](const Picture& q) { return lit_exactly(q, {{0, 0}, {1, 2}}); });
    if (!lit_exactly(p, {{0, 0}, {1, 2}})) {
        p.save("key_test.pnm");
        ADD_FAILURE() << "not exactly up and A lit; the count reads \"" << line(p, 10) << "\" (saved as key_test.pnm)";
    }
    window.key_up(XK_Up);
    window.key_up(XK_a);
    p = window.wait_for([&](const Picture& q) { return lit_exactly(q, {}); });
    EXPECT_TRUE(lit_exactly(p, {}));
    int count_color = -1;
    line(p, 10, &count_color);
    EXPECT_EQ(count_color, white);

    ASSERT_TRUE(press_until(window, XK_Escape, start_screen_with(4)));
    expect_clean_exit(window, game);
}

}  // namespace
