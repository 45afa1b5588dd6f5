#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "headless_display.h"
#include "play/controls.h"

namespace {

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        start_allegro_headless();
        headless::reset();
    }
    void TearDown() override { headless::release_all(); }

    // Holds exactly the given keys and reads them.
    void read_with(std::initializer_list<const char*> held)
    {
        headless::release_all();
        take_controls();  // what was pressed before is looked at already
        for (const char* k : held) {
            headless::hold_key(k);
        }
        read_controls(players, settings);
    }

    Players players{};
    GameSettings settings;
};

struct StartCase {
    int count;
    std::vector<int> columns;
};

class StartPositions : public testing::TestWithParam<StartCase> {};

TEST_P(StartPositions, SpreadsPlayersOverTheMiddleRow)
{
    const StartCase& c = GetParam();
    GameSettings settings;
    settings.player_count = c.count;
    Players players{};
    for (Player& p : players) {
        p = Player{1, 2, 0, 5, 5, 1, 0, 77};
    }

    create_players(players, settings);

    for (int i = 0; i < c.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players[i].x, c.columns[i]);
        EXPECT_EQ(players[i].y, 120);
        EXPECT_EQ(players[i].moving, 0);
        EXPECT_EQ(players[i].place, 0);
        EXPECT_EQ(players[i].dx, 0);
        EXPECT_EQ(players[i].dy, 0);
        EXPECT_EQ(players[i].score, 0);
    }
    // Slots that take no part keep their state but get their colour.
    for (int i = c.count; i < player_slots; ++i) {
        EXPECT_EQ(players[i].score, 77);
    }
    EXPECT_EQ(players[0].color, 14);
    EXPECT_EQ(players[1].color, 2);
    EXPECT_EQ(players[2].color, 1);
    EXPECT_EQ(players[3].color, 6);
}

INSTANTIATE_TEST_SUITE_P(Counts, StartPositions,
                         testing::Values(StartCase{1, {160}}, StartCase{2, {106, 213}},
                                         StartCase{3, {80, 160, 240}},
                                         StartCase{4, {64, 128, 192, 256}}));

struct KeyCase {
    std::vector<const char*> held;
    int slot, dx, dy;
};

class KeyTable : public Controls, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, HeldKeysSetTheStepOfTheirOwnSlotOnly)
{
    const KeyCase& c = GetParam();
    headless::release_all();
    take_controls();
    for (const char* k : c.held) {
        headless::hold_key(k);
    }
    read_controls(players, settings);

    for (int i = 0; i < player_slots; ++i) {
        SCOPED_TRACE(i);
        if (i == c.slot) {
            EXPECT_EQ(players[i].dx, c.dx);
            EXPECT_EQ(players[i].dy, c.dy);
        } else {
            EXPECT_EQ(players[i].dx, 0);
            EXPECT_EQ(players[i].dy, 0);
        }
    }
    EXPECT_EQ(settings.quit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    testing::Values(
        KeyCase{{"UP"}, 0, 0, -1}, KeyCase{{"DOWN"}, 0, 0, 1}, KeyCase{{"LEFT"}, 0, -1, 0},
        KeyCase{{"RGHT"}, 0, 1, 0}, KeyCase{{"AD02"}, 1, 0, -1}, KeyCase{{"AC02"}, 1, 0, 1},
        KeyCase{{"AC01"}, 1, -1, 0}, KeyCase{{"AC03"}, 1, 1, 0}, KeyCase{{"KP8"}, 2, 0, -1},
        KeyCase{{"KP5"}, 2, 0, 1}, KeyCase{{"KP4"}, 2, -1, 0}, KeyCase{{"KP6"}, 2, 1, 0},
        KeyCase{{"AD08"}, 3, 0, -1}, KeyCase{{"AC08"}, 3, 0, 1}, KeyCase{{"AC07"}, 3, -1, 0},
        KeyCase{{"AC09"}, 3, 1, 0},
        // Several keys of one player: the last of up, down, left, right wins.
        KeyCase{{"UP", "RGHT"}, 0, 1, 0}, KeyCase{{"UP", "DOWN"}, 0, 0, 1},
        KeyCase{{"LEFT", "RGHT"}, 0, 1, 0}, KeyCase{{"DOWN", "LEFT"}, 0, -1, 0},
        KeyCase{{"AD02", "AC02", "AC01"}, 1, -1, 0},
        // Keypad 2 and the arrows' neighbours steer nobody.
        KeyCase{{"KP2"}, -1, 0, 0}, KeyCase{{"NMLK"}, -1, 0, 0}));

// Key sets other than the defaults in every slot and direction, as the keys
// screen or the settings file may give them.
const std::array<KeySet, player_slots> changed_keys = {{
    {{"AD05", "AC05", "AC04", "AC06"}},
    {{"AE02", "AB02", "AB01", "AB03"}},
    {{"KP9", "KP3", "KP7", "KP1"}},
    {{"PGUP", "PGDN", "BKSP", "TAB"}},
}};

struct BindingsCase {
    const char* name;
    std::vector<ControlBinding> bindings;
    std::array<KeySet, player_slots> keys;
};

void PrintTo(const BindingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeysOfBindings : public testing::TestWithParam<BindingsCase> {};

// The screens name the keys from the table in force: each bound place
// reads back in its own slot and direction, and only what the table leaves
// unbound falls back to the defaults.
TEST_P(KeysOfBindings, ReadsBackEachSlotsKeysFromTheTable)
{
    const BindingsCase& c = GetParam();
    const std::array<KeySet, player_slots> keys = keys_of_bindings(c.bindings);
    for (int slot = 0; slot < player_slots; ++slot) {
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(keys[slot].places[d], c.keys[slot].places[d]) << "slot " << slot << ", direction " << d;
        }
    }
}

std::array<KeySet, player_slots> defaults_but(int slot, int direction, const std::string& place)
{
    std::array<KeySet, player_slots> keys = player_keys;
    keys[slot].places[direction] = place;
    return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KeysOfBindings,
    testing::Values(BindingsCase{"Defaults", control_bindings(player_keys), player_keys},
                    BindingsCase{"AllChanged", control_bindings(changed_keys), changed_keys},
                    // Esc alone: nothing of the players is bound.
                    BindingsCase{"EscOnly", {{esc_place, 0}}, player_keys},
                    // One direction each: player 3's right, player 2's down.
                    BindingsCase{"Player3Right", {{esc_place, 0}, {"AE09", 12}}, defaults_but(2, 3, "AE09")},
                    BindingsCase{"Player2Down", {{"AB05", 6}}, defaults_but(1, 1, "AB05")}),
    [](const testing::TestParamInfo<BindingsCase>& info) { return std::string(info.param.name); });

TEST_F(Controls, ReleasedKeysKeepTheDirection)
{
    read_with({"LEFT"});
    read_with({});
    EXPECT_EQ(players[0].dx, -1);
    EXPECT_EQ(players[0].dy, 0);
    // The key opposite the direction is obeyed.
    read_with({"RGHT"});
    EXPECT_EQ(players[0].dx, 1);
}

TEST_F(Controls, EscSetsQuitAndNothingClearsIt)
{
    read_with({"ESC", "UP"});
    EXPECT_EQ(settings.quit, 1);
    EXPECT_EQ(players[0].dy, -1);  // keys are still read in the Esc frame
    read_with({});
    EXPECT_EQ(settings.quit, 1);
}

}  // namespace
