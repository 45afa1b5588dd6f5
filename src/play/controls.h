#pragma once

#include <array>
#include <cstdint>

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

// The state of the seventeen keys that steer the game, one bit each, set
// while the key is held: bit 0 is Esc, and slot i's up, down, left and right
// keys are bits 1 + 4i to 4 + 4i. This is all the game sees of the keyboard
// in a frame, so a replay records it and plays it back.
using ControlKeys = std::uint32_t;
constexpr int control_key_count = 1 + 4 * player_slots;
constexpr ControlKeys esc_control = 1;

// Reads the seventeen entries of the library's key-state array, each once.
ControlKeys sample_control_keys();

// Turns `keys` into each slot's step and Esc into quit, as read_controls
// does; replays call it with the keys of the recorded frame.
void apply_controls(ControlKeys keys, Players& players, GameSettings& settings);

// Turns the keys held now into each slot's step and Esc into quit:
// apply_controls of sample_control_keys. Called by the frame loop once per
// frame, after the frame is presented; the steps it sets are first used by
// the next frame's move_players. A released key changes nothing, so a player
// keeps its direction.
void read_controls(Players& players, GameSettings& settings);
