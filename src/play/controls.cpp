/*
 * Places the players for a game and turns held controls into their steps. Both table functions and
 * apply_controls share one numbering: 0 is Esc, 1 + 4 * slot + direction the rest. A change to it
 * must reach all three.
 */
#include "play/controls.h"

void create_players(Players& players, const GameSettings& settings)
{
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        Player& p = players[i];
        p.moving = 0;
        p.place = 0;
        // Integer division: at width 320, two players start at x 106 and 213.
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

std::vector<ControlBinding> control_bindings(const std::array<KeySet, player_slots>& keys)
{
    std::vector<ControlBinding> bindings{{esc_place, 0}};
    for (int i = 0; i < player_slots; ++i) {
        for (int d = 0; d < 4; ++d) {
            bindings.push_back({keys[i].places[d], 1 + 4 * i + d});
        }
    }
    return bindings;
}

std::array<KeySet, player_slots> keys_of_bindings(const std::vector<ControlBinding>& bindings)
{
    std::array<KeySet, player_slots> keys = player_keys;
    for (const ControlBinding& b : bindings) {
        const int slot = (b.control - 1) / 4;
        // Esc (control 0) also divides to slot 0, so the test for 1 keeps its remainder of -1 from
        // indexing places. Control 7 gives slot 1, direction 2 (left).
        if (b.control >= 1 && slot < player_slots) {
            keys[slot].places[(b.control - 1) % 4] = b.place;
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
    // A slot with no bit set keeps its dx and dy; up and left together give (-1, 0).
    for (int i = 0; i < player_slots; ++i) {
        for (int d = 0; d < 4; ++d) {
            if (keys & direction_control(i, d)) {
                players[i].dx = steps[d][0];
                players[i].dy = steps[d][1];
            }
        }
    }
}
