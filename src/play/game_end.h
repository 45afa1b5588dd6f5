#pragma once

#include <functional>

#include "play/game_settings.h"
#include "play/player.h"

struct BITMAP;

// Ends a game when it is over: counts the one-player score (one point a
// frame, the crash frame included) and, once the game is over, scores it,
// shows the result screen on the map and waits there for Space, Enter or Esc
// (or the window's close button), then sets new_game. Called by the frame
// loop once a frame, after draw_players and before the frame is presented.
//
// One player: the game is over when player 1 is out; the screen reads
// "Good work! Your score is N" with the run's total of frames.
// Several players: the game is over when one player is left in play, or
// none (the last ones out in the same frame); the last one in play takes
// place 1, every player gains player_count - place points, and the screen
// lists the run's totals, highest first, ties in player order.
void check_game_end(BITMAP* map, Players& players, GameSettings& settings);

// The same, with `wait` in place of wait_for_continue on the result screen:
// a replay shows each result screen for a while, or not at all.
void check_game_end(BITMAP* map, Players& players, GameSettings& settings, const std::function<void()>& wait);

// True when check_game_end, called now, would end the game: the one player
// is out, or at most one of several is left in play. Lets a recorder look at
// the map as the game left it, before the result screen is drawn on it.
bool game_is_over(const Players& players, const GameSettings& settings);

// Sets up the next game: the per-game settings reset, the players back on
// their starts, a cleared map with a fresh border and obstacles; every
// player's score is kept. Called by the frame loop at the end of a frame in
// which new_game is set and quit is not. Draws only on the map.
void start_new_game(BITMAP* map, Players& players, GameSettings& settings);

// Returns once Space, either Enter, or Esc is held, or the window's close
// button has been pressed; tests the keys, then waits 50 ms, and again.
// Used by the result screens.
void wait_for_continue();
