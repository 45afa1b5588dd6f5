#pragma once

#include <array>

#include "play/controls.h"
#include "play/game_state.h"
#include "play/player.h"

// What one frame did, for whatever hangs on the game: the recorder, sound,
// the screens, computer players, a replay's checks.
struct FrameReport {
    // Slots put out in this frame; the player's x and y are where it
    // crashed, and its crash mark is on the map.
    std::array<bool, player_slots> crashed{};
    // This frame ended the game: places and points are given, new_game is
    // set, and the map still shows the game as it ended.
    bool game_over = false;
    // The next game was set up at the start of this frame.
    bool new_game_started = false;
};

// A frame of the game is two halves around the moment its controls are
// read (after the frame is shown):
//
//   advance_frame: start the next game when one is due, then move_players,
//   draw_players and score_game;
//   apply_frame_controls: the controls read after it steer the next
//   frame's moves, and Esc sets quit.
//
// Both are pure: they change only the state, and show, wait for, read or
// sound nothing. A driver of the game (live play, a replay, a check, the
// soak) calls advance_frame, shows and records what it reports, reads the
// frame's controls, and calls apply_frame_controls; the run is over once
// quit is set. The run's first frame is advance_frame alone.

// Plays the moving half of a frame.
FrameReport advance_frame(GameState& state);

// Closes a frame with the controls read after it. Once a game is over, the
// result screen's texts are drawn on the map here: the map holds them until
// the next game starts, as a run ended on a result screen recorded it.
void apply_frame_controls(GameState& state, ControlKeys controls);

// The frame step as one pure function, for what saves, restores and steps
// a state again (online play, the benchmark): closes the frame `state`
// stands at with `controls`, then plays the next one, unless the controls
// ended the run (then the report is empty and quit is set).
FrameReport play_frame(GameState& state, ControlKeys controls);
