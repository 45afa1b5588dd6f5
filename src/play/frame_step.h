#pragma once

#include <array>
#include <functional>

#include "play/controls.h"
#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"

// What one frame did, for whatever hangs on the game: the recorder, sound,
// computer players, a replay's checks.
struct FrameReport {
    // Slots put out in this frame; the player's x and y are where it
    // crashed, and its crash mark is on the map.
    std::array<bool, player_slots> crashed{};
    // This frame ended the game: places and points are given and its result
    // screen has been shown and left.
    bool game_over = false;
    // The frame's controls, as applied.
    ControlKeys controls = 0;
    // The next game was set up at the end of this frame.
    bool new_game_started = false;
};

// The parts of a frame that differ between whoever drives it: live play,
// a replay shown or verified, the soak, the benchmark. Each may be absent.
struct FrameHooks {
    // The frame ended the game and its points are given; the map is still
    // as the game left it.
    std::function<void(const Map& map, const FrameReport& report)> game_over;
    // The game's last picture, before the result screen is drawn on the map:
    // shown for a moment where the driver shows anything.
    std::function<void(const Map& map)> last_look;
    // The result screen is drawn on the map: show it.
    std::function<void(const Map& map)> result_screen;
    // The result screen is up: wait as the driver wants (live: for Space,
    // Enter or Esc; a replay: two seconds; a check: not at all).
    std::function<void()> wait_on_result;
    // Shows the frame; the report so far says who crashed in it (sounds go
    // with the picture that first shows a crash). Absent: nothing is shown.
    std::function<void(const Map& map, const FrameReport& report)> present;
    // The frame's controls, taken after the frame is presented: the input
    // door, a recording, random presses. Absent: none.
    std::function<ControlKeys(const FrameReport& report)> controls;
    // The controls are applied; a new game, when due, is not yet set up.
    std::function<void(const FrameReport& report)> frame_end;
};

// One whole frame, in the game's order: move_players, draw_players, the
// game's end (score_game; when over, the game_over and last_look hooks, the
// result screen drawn on the map, result_screen, wait_on_result and
// new_game), present, the controls and apply_controls, frame_end; then
// start_new_game when a new game is due and quit is not set. The run is
// over when it returns with quit set. Written once; every driver of the
// game calls it in a loop.
FrameReport play_frame(Map& map, Players& players, GameSettings& settings, const FrameHooks& hooks);
