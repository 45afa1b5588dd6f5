#include "play/controls.h"

#include <allegro.h>

const std::array<KeySet, player_slots> player_keys = {{
    {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT},
    {KEY_W, KEY_S, KEY_A, KEY_D},
    {KEY_8_PAD, KEY_5_PAD, KEY_4_PAD, KEY_6_PAD},
    {KEY_I, KEY_K, KEY_J, KEY_L},
}};

namespace {
// Yellow, green, blue, brown in the default palette.
constexpr std::array<int, player_slots> player_colors = {14, 2, 1, 6};
}  // namespace

void create_players(Players& players, const GameSettings& settings)
{
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        Player& p = players[i];
        p.moving = 0;
        p.place = 0;
        p.x = (i + 1) * settings.width / (settings.player_count + 1);
        p.y = settings.height / 2;
        p.dx = 0;
        p.dy = 0;
        p.score = 0;
    }
    for (int i = 0; i < player_slots; ++i) {
        players[i].color = player_colors[i];
    }
}

void read_controls(Players& players, GameSettings& settings)
{
    if (key[KEY_ESC]) {
        settings.quit = 1;
    }
    // Tested in the order up, down, left, right: the last held key wins.
    struct Turn {
        int KeySet::*key;
        int dx, dy;
    };
    static constexpr Turn turns[] = {
        {&KeySet::up, 0, -1},
        {&KeySet::down, 0, 1},
        {&KeySet::left, -1, 0},
        {&KeySet::right, 1, 0},
    };
    for (int i = 0; i < player_slots; ++i) {
        for (const Turn& t : turns) {
            if (key[player_keys[i].*t.key]) {
                players[i].dx = t.dx;
                players[i].dy = t.dy;
            }
        }
    }
}
