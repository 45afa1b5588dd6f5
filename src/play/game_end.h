#pragma once

#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"

// The end of a game as the rules see it: whether it is over, its points,
// the result screen's picture and the set-up of the next game. Showing the
// screens and waiting on them is the screens' (app/play_screen.h).
//
// One player: the game is over when player 1 is out; the screen reads
// "Good work! Your score is N" with the run's total of frames.
// Several players: the game is over when one player is left in play, or
// none (the last ones out in the same frame); the last one in play takes
// place 1, every player gains player_count - place points, and the screen
// lists the run's totals, highest first, ties in player order.

// Counts the one-player score (one point a frame, the crash frame included)
// and, when the game is over, gives the places and points. True when the
// game is over. Called once a frame after draw_players; changes no pixel.
bool score_game(Players& players, const GameSettings& settings);

// The game's end as the frame step checks it: score_game, and once the
// game is over, new_game set for the next frame. True when it is over.
// Called by advance_frame once a frame after draw_players.
bool check_game_end(Players& players, GameSettings& settings);

// Draws the result screen of a game score_game has ended on `page`: cleared,
// then the score or the table of totals in the players' colours.
void draw_result_screen(Map& page, const Players& players, const GameSettings& settings);

// True when the game is over as the players and settings stand: the one
// player is out, or at most one of several is left in play.
bool game_is_over(const Players& players, const GameSettings& settings);

// Sets up the next game: the per-game settings reset, the players back on
// their starts, a cleared map with a fresh border and obstacles; every
// player's score is kept. Called by the frame step at the end of a frame in
// which new_game is set and quit is not. Draws only on the map.
void start_new_game(Map& map, Players& players, GameSettings& settings);
