#pragma once

#include <cstdint>

#include "play/map_random.h"

// Everything the run decides once and the flags by which the frame loop learns
// what to do next. One record per run, part of the run's GameState (which
// the run keeps on the heap), passed by reference to every operation; it is
// copied only with the whole state (a saved frame).
//
// Sizes are pixels, colours are palette indices of the 8-bit picture. Flags
// hold 0 or 1 and are tested for 1.
struct GameSettings {
    // 1: the run ends after this frame. Set by read_controls (Esc) or by the
    // frame loop (the window's close button); never cleared during a run.
    std::uint8_t quit = 0;
    // 1: a result screen has been left and the next game is to start.
    std::uint8_t new_game = 0;
    // Size of the picture the game asks for; the map is always this size.
    std::int32_t width = 320;
    std::int32_t height = 240;
    // Obstacles per whole 100x100 block of the map, 0 to 100 (dialogue).
    std::int32_t obstacle_density = 0;
    // Side of the square that holds an obstacle's two ends, 0 to 100 (dialogue).
    std::int32_t obstacle_size = 0;
    // Palette index of the border and of every obstacle (cyan).
    std::int32_t wall_color = 3;
    // Players taking part, 1 to 4 (dialogue).
    std::int32_t player_count = 0;
    // Radius of the filled circle that marks where a player crashed.
    std::int32_t crash_radius = 3;
    // Players still in play after the latest crash of this game; -1 until the
    // game's first crash.
    std::int32_t players_left = -1;
    // The maps' generator, seeded once a run from the run's seed; each new
    // game's map continues its sequence.
    MapRandom map_random;
    bool operator==(const GameSettings&) const = default;
};

// Gives every field that has a creation value that value again and keeps the
// three dialogue answers and the maps' generator. Called by start_new_game at the start of every game
// after the first.
void reset_game_settings(GameSettings& settings);
