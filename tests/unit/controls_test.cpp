#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "allegro_fixture.h"
#include "play/controls.h"

namespace {

class Controls : public testing::Test {
protected:
    void SetUp() override
    {
        start_allegro_headless();
        release_all_keys();
    }
    void TearDown() override { release_all_keys(); }

    // Holds the given keys (as the library does: entry -1) and reads them.
    void read_with(std::initializer_list<int> held)
    {
        release_all_keys();
        for (int k : held) {
            key[k] = -1;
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
    std::vector<int> held;
    int slot, dx, dy;
};

class KeyTable : public Controls, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, HeldKeysSetTheStepOfTheirOwnSlotOnly)
{
    const KeyCase& c = GetParam();
    release_all_keys();
    for (int k : c.held) {
        key[k] = -1;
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
        KeyCase{{KEY_UP}, 0, 0, -1}, KeyCase{{KEY_DOWN}, 0, 0, 1}, KeyCase{{KEY_LEFT}, 0, -1, 0},
        KeyCase{{KEY_RIGHT}, 0, 1, 0}, KeyCase{{KEY_W}, 1, 0, -1}, KeyCase{{KEY_S}, 1, 0, 1},
        KeyCase{{KEY_A}, 1, -1, 0}, KeyCase{{KEY_D}, 1, 1, 0}, KeyCase{{KEY_8_PAD}, 2, 0, -1},
        KeyCase{{KEY_5_PAD}, 2, 0, 1}, KeyCase{{KEY_4_PAD}, 2, -1, 0}, KeyCase{{KEY_6_PAD}, 2, 1, 0},
        KeyCase{{KEY_I}, 3, 0, -1}, KeyCase{{KEY_K}, 3, 0, 1}, KeyCase{{KEY_J}, 3, -1, 0},
        KeyCase{{KEY_L}, 3, 1, 0},
        // Several keys of one player: the last of up, down, left, right wins.
        KeyCase{{KEY_UP, KEY_RIGHT}, 0, 1, 0}, KeyCase{{KEY_UP, KEY_DOWN}, 0, 0, 1},
        KeyCase{{KEY_LEFT, KEY_RIGHT}, 0, 1, 0}, KeyCase{{KEY_DOWN, KEY_LEFT}, 0, -1, 0},
        KeyCase{{KEY_W, KEY_S, KEY_A}, 1, -1, 0},
        // Keypad 2 and the arrows' neighbours steer nobody.
        KeyCase{{KEY_2_PAD}, -1, 0, 0}, KeyCase{{KEY_NUMLOCK}, -1, 0, 0}));

TEST_F(Controls, ReleasedKeysKeepTheDirection)
{
    read_with({KEY_LEFT});
    read_with({});
    EXPECT_EQ(players[0].dx, -1);
    EXPECT_EQ(players[0].dy, 0);
    // The key opposite the direction is obeyed.
    read_with({KEY_RIGHT});
    EXPECT_EQ(players[0].dx, 1);
}

TEST_F(Controls, EscSetsQuitAndNothingClearsIt)
{
    read_with({KEY_ESC, KEY_UP});
    EXPECT_EQ(settings.quit, 1);
    EXPECT_EQ(players[0].dy, -1);  // keys are still read in the Esc frame
    read_with({});
    EXPECT_EQ(settings.quit, 1);
}

}  // namespace
