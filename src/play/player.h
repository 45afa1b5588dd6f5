#pragma once

#include <array>
#include <cstdint>

// One player's state. Positions are map pixels: x is the column from the left
// edge, y the row from the top, rows growing downward. A step (dx, dy) is
// (0, 0) while standing or one of the four unit directions, never diagonal.
struct Player {
    // 1 while the player has a direction and is still in play; only a moving
    // player is tested for a crash.
    std::uint8_t moving = 0;
    // 0 while in play; otherwise the finishing place in this game, 1 the best.
    std::int32_t place = 0;
    // Palette index of the head, the trail and the result-screen line.
    std::int32_t color = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    // Frames survived (one player) or points (several), summed over the run.
    std::int32_t score = 0;
    bool operator==(const Player&) const = default;
};

// Slot i holds player number i + 1. All four slots always exist; only the
// first player_count take part in a game.
constexpr int player_slots = 4;
using Players = std::array<Player, player_slots>;
