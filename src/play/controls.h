#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"
#include "play/game_settings.h"
#include "play/player.h"

// The four keys of one player by their places on the keyboard (XKB key
// names, which name a place, not a letter), in the order up, down, left,
// right.
struct KeySet {
    std::array<std::string, 4> places;
    bool operator==(const KeySet&) const = default;
};

// Key sets by slot: the arrows; the keys where a US keyboard has W S A D;
// keypad 8 5 4 6; the keys where a US keyboard has I K J L. The keypad keys
// are keys of their own whatever NumLock says, so the arrows never move
// player 3 and the keypad never moves player 1.
// Inline, so that it is made before any record of another file whose
// definition follows this header, whatever order the program starts its
// files in (a settings record made at start takes its keys from it).
inline const std::array<KeySet, player_slots> player_keys = {{
    {{"UP", "DOWN", "LEFT", "RGHT"}},
    {{"AD02", "AC02", "AC01", "AC03"}},
    {{"KP8", "KP5", "KP4", "KP6"}},
    {{"AD08", "AC08", "AC07", "AC09"}},
}};

// The place of the key that ends the run.
inline const std::string esc_place = "ESC";

// Puts the players taking part on their start columns, spread evenly over the
// middle row, standing and in play with score 0, and gives every slot its
// colour. Called by the run and by the replay's playback once before the
// first map, by the start and keys screens for the players they show, and by
// start_new_game (which keeps the scores itself) at the start of each game.
void create_players(Players& players, const GameSettings& settings);

// Each slot's colour (palette index): yellow, green, blue, brown. Given to
// the players by create_players; the online lobby names seats in them.
constexpr std::array<int, player_slots> player_colors = {14, 2, 1, 6};

// The seventeen controls that steer the game, one bit each, set when held
// in the frame or pressed since the frame before: bit 0 is Esc, and slot
// i's up, down, left and right are bits 1 + 4i to 4 + 4i. This is all the
// game sees of the keyboard (or a pad, or a computer player) in a frame, so
// a replay records it and plays it back.
using ControlKeys = ControlSet;
constexpr int control_key_count = 1 + 4 * player_slots;
constexpr ControlKeys esc_control = 1;

// Bit of slot i's control `k` (0 up, 1 down, 2 left, 3 right).
constexpr ControlKeys direction_control(int slot, int k)
{
    return ControlKeys{1} << (1 + 4 * slot + k);
}

// Every direction control of one slot.
constexpr ControlKeys slot_controls(int slot)
{
    return ControlKeys{0xF} << (1 + 4 * slot);
}

// The table from keys to controls for the input door: Esc, and each slot's
// key set. Called by main before the display opens, and by the start
// screen's session when the players' keys change.
std::vector<ControlBinding> control_bindings(const std::array<KeySet, player_slots>& keys);

// Each slot's key set as a table from control_bindings holds it; a
// direction the table leaves unbound keeps its default place. The screens
// that name the keys read the table in force (bound_controls).
std::array<KeySet, player_slots> keys_of_bindings(const std::vector<ControlBinding>& bindings);

// Turns `keys` into each slot's step and Esc into quit, as read_controls
// does; replays call it with the keys of the recorded frame.
void apply_controls(ControlKeys keys, Players& players, GameSettings& settings);

// Turns the input door's controls into each slot's step and Esc into quit:
// apply_controls of take_controls. A key held now, or pressed at any moment
// since the last frame, counts; a released key changes nothing, so a player
// keeps its direction. The steps it sets are first used by the next frame's
// move_players. Inline, so that the rules need the input door only where
// a driver reads it.
inline void read_controls(Players& players, GameSettings& settings)
{
    apply_controls(take_controls(), players, settings);
}
