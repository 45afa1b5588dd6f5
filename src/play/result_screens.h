#pragma once

#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"
#include "play/screen.h"

// The end of a game as the players see it, for the drivers that show it
// (live play, the replay viewer): the crash that ended it, the last look
// for half a second, the result screen, and the wait on it. The rules in
// game_end.h decide and draw; these present and wait.

// Hooks of the frame step, in its order. Several players: the crash that
// ended the game is shown before anything is heard of it.
void show_ending_crash(const Map& map, const GameSettings& settings);
// The last picture of the game stays half a second (one player: shown now).
void hold_last_look(const Map& map, const GameSettings& settings);
// Shows the result screen; the several-player screen first forgets every
// press made so far.
void show_result(const Map& page, const GameSettings& settings);

// Ends a game when it is over, as live play shows it: score_game and, once
// the game is over, the three steps above with the result screen drawn on
// the map, then wait_for_continue and new_game set. For drivers that step
// the parts of a frame themselves (the benchmark, tests).
void check_game_end(Map& map, Players& players, GameSettings& settings);

// Returns once Space, either Enter, or Esc is pressed, or the window's
// close button or a signal ends the run; with `held_key_counts`, also at
// once when one of the three is held already (the one-player screen).
// Sleeps until input comes. Used by the result screens of live play.
// Any other press goes to `other`, when given.
void wait_for_continue(bool held_key_counts = false, const OtherPress& other = {});
