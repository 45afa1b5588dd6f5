#pragma once

#include <array>

#include "play/game_settings.h"
#include "play/player.h"

// The four keys of one player, as indices into the library's key-state array.
struct KeySet {
    int up, down, left, right;
};

// Key sets by slot: arrows; W S A D; keypad 8 5 4 6; I K J L. Keypad keys
// have entries of their own in the key-state array, so the arrows never move
// player 3 and the keypad never moves player 1, whatever NumLock says.
extern const std::array<KeySet, player_slots> player_keys;

// Puts the players taking part on their start columns, spread evenly over the
// middle row, standing and in play with score 0, and gives every slot its
// colour. Called by main once before the display starts and by
// start_new_game (which keeps the scores itself) at the start of each game.
void create_players(Players& players, const GameSettings& settings);

// Turns the keys held now into each slot's step and Esc into quit. Called by
// the frame loop once per frame, after the frame is presented; the steps it
// sets are first used by the next frame's move_players. A released key
// changes nothing, so a player keeps its direction.
void read_controls(Players& players, GameSettings& settings);
