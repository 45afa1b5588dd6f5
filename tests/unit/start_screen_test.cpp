// The start screen, the keys screen and the key test: what each press does,
// and what is lit, through the headless display's door.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "allegro_fixture.h"
#include "app/help_screen.h"
#include "app/keys_screen.h"
#include "app/main_loop.h"
#include "app/play_screen.h"
#include "app/menu_session.h"
#include "app/settings_file.h"
#include "app/start_screen.h"
#include "headless_display.h"
#include "play/player.h"
#include "play/text_page.h"
#include "sound/sound.h"

namespace {

ScreenPress press(ScreenKey key, bool repeat = false)
{
    return {-1, key, repeat};
}

struct StartCase {
    const char* name;
    std::vector<ScreenPress> presses;
    int players, obstacles, size;
    StartLine selected;
    // The screen is left with this choice; absent: it stays.
    bool left;
    StartChoice choice;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

using K = ScreenKey;

// The presses, then one more.
std::vector<ScreenPress> operator+(std::vector<ScreenPress> presses, ScreenPress then)
{
    presses.push_back(then);
    return presses;
}

const StartCase start_cases[] = {
    {"right twice", {press(K::right), press(K::right)}, 3, 10, 40, StartLine::players, false, {}},
    {"held right repeats, up to the top of the range",
     {press(K::right), press(K::right, true), press(K::right, true), press(K::right, true)}, 4, 10, 40,
     StartLine::players, false, {}},
    {"left stops at 1", {press(K::left), press(K::left)}, 1, 10, 40, StartLine::players, false, {}},
    {"page up on obstacles", {press(K::down), press(K::page_up), press(K::page_up)}, 1, 30, 40, StartLine::obstacles,
     false, {}},
    {"page down stops at 0", {press(K::down), press(K::down), press(K::page_down), press(K::page_down),
      press(K::page_down), press(K::page_down), press(K::page_down)}, 1, 10, 0, StartLine::size, false, {}},
    {"up at the top stays", {press(K::up), press(K::right)}, 2, 10, 40, StartLine::players, false, {}},
    {"down at the bottom stays: one player's line", std::vector<ScreenPress>(9, press(K::down)), 1, 10, 40,
     StartLine::player1, false, {}},
    {"enter starts", {press(K::right), press(K::enter)}, 2, 10, 40, StartLine::players, true, StartChoice::play},
    {"space starts", {press(K::down), press(K::space)}, 1, 10, 40, StartLine::obstacles, true, StartChoice::play},
    {"enter on change keys", std::vector<ScreenPress>(6, press(K::down)) + press(K::enter), 1, 10, 40,
     StartLine::change_keys, true, StartChoice::change_keys},
    {"space on test keys", std::vector<ScreenPress>(7, press(K::down)) + press(K::space), 1, 10, 40,
     StartLine::test_keys, true, StartChoice::test_keys},
    {"enter on a player's line starts", {press(K::right), press(K::up), press(K::up), press(K::enter)}, 2, 10, 40,
     StartLine::players, true, StartChoice::play},
    {"esc quits", {press(K::right), press(K::esc)}, 2, 10, 40, StartLine::players, true, StartChoice::quit},
    {"other keys do nothing", {press(K::none), press(K::tab), press(K::f11)}, 1, 10, 40, StartLine::players, false,
     {}},
};

class StartScreenPresses : public testing::TestWithParam<StartCase> {};

TEST_P(StartScreenPresses, MoveChangeAndLeave)
{
    const StartCase& c = GetParam();
    StartMenu menu;
    StartChoice choice = StartChoice::quit;
    bool left = false;
    for (const ScreenPress& p : c.presses) {
        ASSERT_FALSE(left) << "a press after the screen was left";
        left = start_screen_press(menu, p, choice);
    }
    EXPECT_EQ(menu.settings.player_count, c.players);
    EXPECT_EQ(menu.settings.obstacle_density, c.obstacles);
    EXPECT_EQ(menu.settings.obstacle_size, c.size);
    EXPECT_EQ(menu.selected, c.selected);
    EXPECT_EQ(left, c.left);
    if (c.left) {
        EXPECT_EQ(choice, c.choice);
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, StartScreenPresses, testing::ValuesIn(start_cases));

// The choices of who steers, how well the computers play, sound and the
// colours. Every case starts from three players, the first line selected.
struct SeatCase {
    const char* name;
    std::vector<ScreenPress> presses;
    std::array<bool, player_slots> computers;
    ComputerLevel level;
    bool muted;
    StartLine selected;
    PictureColours colours = PictureColours::design;
};

void PrintTo(const SeatCase& c, std::ostream* os)
{
    *os << c.name;
}

// Down n times from the first line.
std::vector<ScreenPress> downs(int n, std::vector<ScreenPress> then = {})
{
    std::vector<ScreenPress> p(n, press(K::down));
    p.insert(p.end(), then.begin(), then.end());
    return p;
}

constexpr auto easy = ComputerLevel::easy;
constexpr auto normal = ComputerLevel::normal;
constexpr auto hard = ComputerLevel::hard;

const SeatCase seat_cases[] = {
    {"right makes player 2 a computer", downs(9, {press(K::right)}), {false, true, false, false}, normal, false,
     StartLine::player2},
    {"left makes it keys again", downs(9, {press(K::right), press(K::left)}), {}, normal, false, StartLine::player2},
    {"any seats, not only the last", downs(8, {press(K::left), press(K::down), press(K::down), press(K::right)}),
     {true, false, true, false}, normal, false, StartLine::player3},
    {"a held key switches once", downs(8, {press(K::right), press(K::right, true), press(K::right, true)}),
     {true, false, false, false}, normal, false, StartLine::player1},
    {"no line past the last player's", downs(20, {press(K::right)}), {false, false, true, false}, normal, false,
     StartLine::player3},
    {"level up to hard and no further", downs(3, {press(K::right), press(K::right), press(K::right, true)}), {}, hard,
     false, StartLine::level},
    {"level down to easy and no further", downs(3, {press(K::left), press(K::left), press(K::page_down)}), {}, easy,
     false, StartLine::level},
    {"right on sound turns it off", downs(4, {press(K::right)}), {}, normal, true, StartLine::sound},
    {"enter on sound switches it and stays", downs(4, {press(K::enter), press(K::space)}), {}, normal, false,
     StartLine::sound},
    {"right on colours makes them bright", downs(5, {press(K::right)}), {}, normal, false, StartLine::colours,
     PictureColours::bright},
    {"left too, and a held key switches once",
     downs(5, {press(K::left), press(K::left, true), press(K::left, true)}), {}, normal, false, StartLine::colours,
     PictureColours::bright},
    {"enter and space switch them back and forth", downs(5, {press(K::enter), press(K::space), press(K::enter)}), {},
     normal, false, StartLine::colours, PictureColours::bright},
    {"right twice: the design's again", downs(5, {press(K::right), press(K::right)}), {}, normal, false,
     StartLine::colours},
    {"M on any line", {press(K::mute)}, {}, normal, true, StartLine::players},
    {"M twice turns it on again", {press(K::mute), press(K::down), press(K::mute)}, {}, normal, false,
     StartLine::obstacles},
};

class StartScreenSeats : public testing::TestWithParam<SeatCase> {};

TEST_P(StartScreenSeats, ChooseKeysComputersLevelSoundAndColours)
{
    const SeatCase& c = GetParam();
    StartMenu menu;
    menu.settings.player_count = 3;
    StartChoice choice = StartChoice::quit;
    for (const ScreenPress& p : c.presses) {
        ASSERT_FALSE(start_screen_press(menu, p, choice)) << "the screen was left";
    }
    EXPECT_EQ(menu.settings.computers, c.computers);
    EXPECT_EQ(menu.settings.level, c.level);
    EXPECT_EQ(menu.settings.muted, c.muted);
    EXPECT_EQ(menu.selected, c.selected);
    EXPECT_EQ(menu.settings.colours, c.colours);
    EXPECT_EQ(menu.settings.player_count, 3);
}

INSTANTIATE_TEST_SUITE_P(Choices, StartScreenSeats, testing::ValuesIn(seat_cases));

// The run started from the menu has computers in exactly the seats chosen,
// at the level chosen; seats beyond the players taking part never play.
TEST(StartScreenSeats, TheRunsComputersAreTheSeatsChosen)
{
    StartMenu menu;
    menu.settings.player_count = 3;
    menu.settings.computers = {true, false, true, true};
    menu.settings.level = ComputerLevel::hard;
    const ComputerTeam team = start_menu_computers(menu, 7);
    ASSERT_EQ(team.members.size(), 2u);
    EXPECT_EQ(team.members[0].slot, 0);
    EXPECT_EQ(team.members[1].slot, 2);
    EXPECT_EQ(team.members[0].level, ComputerLevel::hard);
    EXPECT_EQ(computer_in_seat(team, 1), nullptr);
    EXPECT_EQ(computer_in_seat(team, 3), nullptr);
    // The computers stand until player 2, the one person, starts.
    Players players{};
    EXPECT_FALSE(human_seats_started(players, team.human_seats, slot_controls(0) | slot_controls(2)));
    EXPECT_TRUE(human_seats_started(players, team.human_seats, slot_controls(1)));
}

class Screens : public testing::Test {
protected:
    void SetUp() override
    {
        start_allegro_headless();
        headless::reset();
        headless::release_all();
    }
    void TearDown() override
    {
        headless::release_all();
        headless::reset();
    }
};

// The start screen on the one loop: keys pressed through the door choose,
// F1 shows the help over it and Space comes back, Enter starts a run whose
// screen goes over it, Esc in the run comes back to it, and the close
// button quits.
TEST_F(Screens, TheStartScreenTakesKeysFromTheDoorAndStartsARun)
{
    char folder[] = "/tmp/trails-start-screen-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_STATE_HOME", folder, 1);
    auto session = std::make_shared<MenuSession>();
    session->command.menu = true;
    ScreenStack stack;
    stack.sound = &session->sound;
    push_screen(stack, make_start_screen(session));
    // Down to sound and Enter: off; then up to the obstacles line, one less,
    // and Enter on it starts the run.
    std::vector<const char*> taps = {"RGHT", "RGHT", "FK01", "SPCE", "DOWN", "DOWN", "DOWN", "DOWN", "RTRN",
                                     "UP",   "UP",   "UP",   "LEFT", "RTRN"};
    std::size_t next = 0;
    int help_shown = 0;
    int run_pictures = 0;
    bool back = false;
    headless::on_present([&](int) {
        const std::size_t depth = stack.screens.size();
        help_shown += depth == 2 && stack.screens.back()->is_help ? 1 : 0;
        if (next < taps.size()) {
            headless::tap_key(taps[next++]);
        } else if (depth == 2 && ++run_pictures == 3) {
            headless::tap_key("ESC");
        } else if (depth == 1 && run_pictures > 0) {
            back = true;
            headless::press_close_button();
        }
    });
    run_screens(stack);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    unsetenv("XDG_STATE_HOME");

    EXPECT_EQ(next, taps.size());
    EXPECT_EQ(help_shown, 1);
    EXPECT_EQ(session->menu.settings.player_count, 3);
    EXPECT_EQ(session->menu.settings.obstacle_density, 9);
    EXPECT_TRUE(session->menu.settings.muted);
    EXPECT_TRUE(sound_muted(session->sound)) << "the run's sound follows the screen's choice";
    EXPECT_GE(run_pictures, 3);
    EXPECT_TRUE(back) << "Esc in the run comes back to the start screen";
    EXPECT_TRUE(stack.screens.empty());
}

// The colours line switches the colours pictures are presented in at once
// and keeps the choice in the settings file; the pictures' bytes, the start
// screen's included, are the same in either colours but for that line's
// word.
TEST_F(Screens, TheColoursLineSwitchesThePresentedColoursAndKeepsThem)
{
    char folder[] = "/tmp/trails-colours-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    auto session = std::make_shared<MenuSession>();
    session->command.menu = true;
    session->settings_path = std::string(folder) + "/trails.conf";
    ScreenStack stack;
    stack.sound = &session->sound;
    push_screen(stack, make_start_screen(session));
    const std::vector<const char*> taps = {"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "RGHT"};
    std::size_t next = 0;
    std::vector<std::uint8_t> design_picture;
    PictureColours before_right = PictureColours::bright;
    headless::on_present([&](int) {
        if (next < taps.size()) {
            if (next + 1 == taps.size()) {
                design_picture = headless::last_frame();
                before_right = headless::presenting_colours();
            }
            headless::tap_key(taps[next++]);
        } else {
            headless::press_close_button();
        }
    });
    run_screens(stack);
    std::string kept;
    {
        std::string warning;
        kept = colours_name(load_settings(session->settings_path, warning).colours);
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());

    EXPECT_EQ(before_right, PictureColours::design);
    EXPECT_EQ(headless::presenting_colours(), PictureColours::bright);
    EXPECT_EQ(kept, "bright");
    // Only the colours line's pixels differ between the two pictures.
    const std::vector<std::uint8_t>& bright_picture = headless::last_frame();
    ASSERT_EQ(bright_picture.size(), design_picture.size());
    const int colours_line_top = 8 + 12 * 7;
    int differing = 0;
    for (std::size_t i = 0; i < bright_picture.size(); ++i) {
        if (bright_picture[i] != design_picture[i]) {
            ++differing;
            const int y = static_cast<int>(i / map_width);
            EXPECT_TRUE(y >= colours_line_top && y < colours_line_top + 8) << "pixel " << i % map_width << "," << y;
        }
    }
    EXPECT_GT(differing, 0) << "the line's word did not change";
}

// Player 1 takes the keys at T G F H; a key of player 2, a screen key, and
// a key already given are refused, each saying why.
TEST(KeysScreen, BindsFourFreeKeysAndRefusesTheRest)
{
    KeysScreen screen;
    auto key = [&](const std::string& place, ScreenKey k = ScreenKey::none) {
        return keys_screen_press(screen, {0, k, false}, place, {});
    };
    EXPECT_FALSE(key("", ScreenKey::enter));  // player 1 selected: ask for its keys
    ASSERT_EQ(screen.asking, 0);

    struct Step {
        const char* place;
        ScreenKey key;
        const char* refusal;
        int given;
    };
    const Step steps[] = {
        {"AD02", ScreenKey::none, "W is player 2's up", 0},
        {"SPCE", ScreenKey::space, "Space is a screen key", 0},
        {"FK11", ScreenKey::f11, "F11 is a screen key", 0},
        {"AD05", ScreenKey::none, "", 1},
        {"AD05", ScreenKey::none, "T is already your up", 1},
        {"AC05", ScreenKey::none, "", 2},
        // The headless keyboard labels the keypad by its place names.
        {"KP4", ScreenKey::none, "KP4 is player 3's left", 2},
        {"AC04", ScreenKey::none, "", 3},
        {"AC06", ScreenKey::none, "", 0},
    };
    for (const Step& s : steps) {
        EXPECT_FALSE(key(s.place, s.key));
        EXPECT_EQ(screen.refusal, s.refusal) << s.place;
        if (screen.asking == 0) {
            EXPECT_EQ(screen.given, s.given) << s.place;
        }
    }
    EXPECT_EQ(screen.asking, -1);
    EXPECT_TRUE(screen.keys[0] == (KeySet{{"AD05", "AC05", "AC04", "AC06"}}));

    // Asked again, Esc halfway keeps the set just made.
    key("", ScreenKey::enter);
    key("UP", ScreenKey::up);
    key("ESC", ScreenKey::esc);
    EXPECT_EQ(screen.asking, -1);
    EXPECT_TRUE(screen.keys[0] == (KeySet{{"AD05", "AC05", "AC04", "AC06"}}));

    // "restore the defaults", then "done".
    key("", ScreenKey::down), key("", ScreenKey::down), key("", ScreenKey::down), key("", ScreenKey::down);
    EXPECT_FALSE(key("", ScreenKey::enter));
    EXPECT_TRUE(screen.keys == player_keys);
    key("", ScreenKey::down);
    EXPECT_TRUE(key("", ScreenKey::enter));
}

// Left and Right on a player walk its pad round the players taking part,
// swapping with a pad in the way, and the selection goes with the pad.
TEST(KeysScreen, LeftAndRightMoveTheSelectedPlayersPad)
{
    // Three players take part; pads A and B on players 1 and 3.
    std::array<char, player_slots> seats{'A', 0, 'B', 0};
    const int in_play = 3;
    const MovePad move = [&](int from, int to) {
        if (from >= in_play || to >= in_play || seats[from] == 0) {
            return false;
        }
        std::swap(seats[from], seats[to]);
        return true;
    };
    KeysScreen screen;
    struct Step {
        ScreenKey key;
        std::array<char, player_slots> seats;
        int selected;
    };
    const Step steps[] = {
        {ScreenKey::right, {0, 'A', 'B', 0}, 1},
        {ScreenKey::right, {0, 'B', 'A', 0}, 2},   // changes places with B
        {ScreenKey::right, {'A', 'B', 0, 0}, 0},   // player 4 takes no part: round to 1
        {ScreenKey::left, {0, 'B', 'A', 0}, 2},
        {ScreenKey::down, {0, 'B', 'A', 0}, 3},
        {ScreenKey::left, {0, 'B', 'A', 0}, 3},    // player 4 has no pad
        {ScreenKey::up, {0, 'B', 'A', 0}, 2},
        {ScreenKey::up, {0, 'B', 'A', 0}, 1},
        {ScreenKey::up, {0, 'B', 'A', 0}, 0},
        {ScreenKey::left, {0, 'B', 'A', 0}, 0},    // player 1 has none now
    };
    for (const Step& s : steps) {
        EXPECT_FALSE(keys_screen_press(screen, {0, s.key, false}, "", move));
        EXPECT_EQ(seats, s.seats) << "after key " << static_cast<int>(s.key);
        EXPECT_EQ(screen.selected, s.selected) << "after key " << static_cast<int>(s.key);
    }

    // While asking for keys, Left is a key to bind, not a move.
    screen.selected = 1;
    keys_screen_press(screen, {0, ScreenKey::enter, false}, "", move);
    keys_screen_press(screen, {0, ScreenKey::left, false}, "AD05", move);
    EXPECT_EQ(seats, (std::array<char, player_slots>{0, 'B', 'A', 0}));
    EXPECT_EQ(screen.given, 1);
}

// The key test lights a key while it is held, and only then.
TEST_F(Screens, TheKeyTestLightsExactlyTheKeysHeld)
{
    Map page;
    // Where each player's labels stand: row 5 + slot, cells 3, 12, 21, 30.
    auto lit = [&](int slot, int d, int color) {
        const int x0 = 8 + 8 * (3 + 9 * d), y0 = 8 + 12 * (5 + slot);
        for (int y = y0; y < y0 + 8; ++y) {
            for (int x = x0; x < x0 + 8 * 8; ++x) {
                if (get_pixel(page, x, y) == color) {
                    return true;
                }
            }
        }
        return false;
    };
    const int colors[player_slots] = {14, 2, 1, 6};
    headless::hold_key("UP");
    headless::hold_key("AC01");
    draw_key_test(page, player_keys);
    for (int slot = 0; slot < player_slots; ++slot) {
        for (int d = 0; d < 4; ++d) {
            const bool held = (slot == 0 && d == 0) || (slot == 1 && d == 2);
            EXPECT_EQ(lit(slot, d, text_color(colors[slot])), held) << "player " << slot + 1 << " key " << d;
            EXPECT_EQ(lit(slot, d, text_color(8)), !held) << "player " << slot + 1 << " key " << d;
        }
    }
    headless::release_key("UP");
    draw_key_test(page, player_keys);
    EXPECT_FALSE(lit(0, 0, colors[0]));
    EXPECT_TRUE(lit(1, 2, colors[1]));
}

// How a palette index reads on black presented in `colours`: the WCAG
// contrast ratio of its colour against black, (L + 0.05) / 0.05.
double contrast_on_black(int index, PictureColours colours = PictureColours::design)
{
    auto linear = [](double eight_bits) {
        const double c = eight_bits / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const RGB& d = default_palette[index];
    double r = d.r * 255 / 63, g = d.g * 255 / 63, b = d.b * 255 / 63;
    for (const PaletteChange& change : palette_changes(colours)) {
        if (change.index == index) {
            r = change.colour.r, g = change.colour.g, b = change.colour.b;
        }
    }
    const double l = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    return (l + 0.05) / 0.05;
}

// Every pixel of text on the start, keys, help, key test and result screens
// reads at 4.5:1 or better on their black, in either colours: four players,
// a computer among them, a refused key and keys not held included.
TEST_F(Screens, EveryTextOnTheScreensReadsOnBlack)
{
    ASSERT_LT(contrast_on_black(1), 2.0) << "player 3's blue, as the trails keep it";
    StartMenu menu;
    menu.settings.player_count = 4;
    menu.settings.computers = {false, false, true, false};
    KeysScreen keys;
    keys.asking = 2;
    keys.refusal = "W is player 2's up";
    GameSettings settings;
    settings.player_count = 4;
    Players players{};
    create_players(players, settings);
    const std::vector<std::pair<const char*, std::function<void(Map&)>>> screens = {
        {"start", [&](Map& page) { draw_start_screen(page, menu); }},
        {"keys", [&](Map& page) { draw_keys_screen(page, keys, {"", "", "Pad", "Pad"}); }},
        {"help", [&](Map& page) { draw_help(page, players, settings); }},
        {"key test", [&](Map& page) { draw_key_test(page, player_keys); }},
        {"result", [&](Map& page) {
             // The play screen's picture as it shows the table.
             auto run = std::make_shared<PlayRun>();
             run->state.settings.player_count = 4;
             start_run(run->state, 1);
             run->phase = PlayRun::Phase::result;
             make_play_screen(run, {}).draw(page);
         }},
    };
    for (const auto& [name, draw] : screens) {
        Map page;
        draw(page);
        std::set<int> colours;
        for (std::uint8_t v : pixels_of(page)) {
            if (v != 0) {
                colours.insert(v);
            }
        }
        EXPECT_GE(colours.size(), 3u) << name << " drew little text";
        for (int c : colours) {
            for (PictureColours set : {PictureColours::design, PictureColours::bright}) {
                EXPECT_GE(contrast_on_black(c, set), 4.5)
                    << name << " screen: text in palette index " << c << " in the " << colours_name(set) << " colours";
            }
        }
    }
}

}  // namespace
