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

namespace {

// Bit of slot i's key at position `k` (0 up, 1 down, 2 left, 3 right).
constexpr ControlKeys direction_bit(int slot, int k)
{
    return ControlKeys{1} << (1 + 4 * slot + k);
}

}  // namespace

ControlKeys sample_control_keys()
{
    ControlKeys keys = key[KEY_ESC] ? esc_control : 0;
    for (int i = 0; i < player_slots; ++i) {
        const KeySet& k = player_keys[i];
        const int codes[4] = {k.up, k.down, k.left, k.right};
        for (int d = 0; d < 4; ++d) {
            if (key[codes[d]]) {
                keys |= direction_bit(i, d);
            }
        }
    }
    return keys;
}

void apply_controls(ControlKeys keys, Players& players, GameSettings& settings)
{
    if (keys & esc_control) {
        settings.quit = 1;
    }
    // Tested in the order up, down, left, right: the last held key wins.
    static constexpr int steps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (int i = 0; i < player_slots; ++i) {
        for (int d = 0; d < 4; ++d) {
            if (keys & direction_bit(i, d)) {
                players[i].dx = steps[d][0];
                players[i].dy = steps[d][1];
            }
        }
    }
}

void read_controls(Players& players, GameSettings& settings)
{
    apply_controls(sample_control_keys(), players, settings);
}
