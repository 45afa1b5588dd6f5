#pragma once

#include <cstdint>

#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"

// One run's game as a value: everything its future depends on, so that a
// frame can be saved by copying the record, restored by assigning it, and
// two machines or two builds can compare theirs. The map (the collision
// store and the picture), the players with their totals, the settings with
// the run's answers, the flags and the maps' generator, and how far the
// game and the run have gone. The computer players' generators are not
// here: a computer is a source of controls, as a person's keys are, and
// its choices reach the game only as the frame's controls.
//
// About 77 KB; whoever plays a run keeps it on the heap.
struct GameState {
    Map map;
    Players players{};
    GameSettings settings;
    // Frames played in the current game, and in the whole run.
    std::uint32_t game_frames = 0;
    std::uint64_t run_frames = 0;
    bool operator==(const GameState&) const = default;
};

// Sets up the first game of a run whose settings already hold the run's
// answers (players, obstacles per block, obstacle size): the maps'
// generator seeded with `seed`, the players on their starts, a cleared map
// with the first border and obstacles. Called once a run by whoever plays
// it: live play, a replay, the soak, the benchmark, tests.
void start_run(GameState& state, std::uint32_t seed);
