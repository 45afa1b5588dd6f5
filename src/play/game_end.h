#pragma once

#include "play/game_settings.h"
#include "play/screen.h"
#include "play/player.h"

struct BITMAP;

// Ends a game when it is over: counts the one-player score (one point a
// frame, the crash frame included) and, once the game is over, scores it,
// shows the result screen on the map and waits there for Space, Enter or Esc
// (or the window's close button), then sets new_game. score_game,
// show_result_screen and wait_for_continue in turn; the frame step calls
// the three parts itself, so that what hangs on a game's end comes between.
//
// One player: the game is over when player 1 is out; the screen reads
// "Good work! Your score is N" with the run's total of frames.
// Several players: the game is over when one player is left in play, or
// none (the last ones out in the same frame); the last one in play takes
// place 1, every player gains player_count - place points, and the screen
// lists the run's totals, highest first, ties in player order.
void check_game_end(BITMAP* map, Players& players, GameSettings& settings);

// Counts the one-player score and, when the game is over, gives the places
// and points (several players: after presenting the crash that ended it).
// True when the game is over; the map still shows the game. Called once a
// frame after draw_players.
bool score_game(BITMAP* map, Players& players, const GameSettings& settings);

// Shows the result screen of a game score_game has ended: the last picture
// for half a second, then the cleared map with the score or the table of
// totals, presented. The several-player screen then forgets every press
// made so far. Draws only on the map.
void show_result_screen(BITMAP* map, Players& players, const GameSettings& settings);

// True when the game is over as the players and settings stand: the one
// player is out, or at most one of several is left in play.
bool game_is_over(const Players& players, const GameSettings& settings);

// Sets up the next game: the per-game settings reset, the players back on
// their starts, a cleared map with a fresh border and obstacles; every
// player's score is kept. Called by the frame loop at the end of a frame in
// which new_game is set and quit is not. Draws only on the map.
void start_new_game(BITMAP* map, Players& players, GameSettings& settings);

// Returns once Space, either Enter, or Esc is pressed, or the window's
// close button or a signal ends the run; with `held_key_counts`, also at
// once when one of the three is held already (the one-player screen).
// Sleeps until input comes. Used by the result screens of live play.
// Any other press goes to `other`, when given.
void wait_for_continue(bool held_key_counts = false, const OtherPress& other = {});
