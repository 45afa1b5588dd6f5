#pragma once

#include "app/screens.h"

#include <array>
#include <functional>
#include <string>

#include "platform/input_door.h"
#include "play/map.h"
#include "play/controls.h"


// The keys screen, reached from the start screen: the four players' keys,
// "restore the defaults" and "done". Enter on a player asks for its keys in
// turn ("press the key for up", and so on); a key that steers another
// player, was just given for another direction, or is a screen key (Esc,
// F1, F11, Space, Enter) is refused with a line saying which; Esc while
// asking cancels and keeps that player's old set. Left and Right on a
// player move its game controller to the previous or next player taking
// part (a pad there changes places with it), and the selection follows the
// pad. Lines stand 12 pixels apart from y = 8:
//
//   line 0    "TRAILS - keys"
//   line 2-5  "player N  KEYS" in the player's colour, "> " on the selected
//   line 6-7  "restore the defaults", "done"
//   line 9    what to press now
//   line 10   why the last key was refused, in red
//   line 12   what Esc does
//   line 14   "Left/Right: move a player's pad", when a pad is connected
//   line 15-  "player N pad: NAME" in the player's colour, for each pad
struct KeysScreen {
    std::array<KeySet, player_slots> keys = player_keys;
    // 0-3 a player, 4 restore the defaults, 5 done.
    int selected = 0;
    // The player whose keys are asked for, -1 when none is.
    int asking = -1;
    // The keys given so far for that player, and how many.
    KeySet fresh;
    int given = 0;
    // Why the last key was refused; empty when it was not.
    std::string refusal;
};
constexpr int keys_screen_lines = player_slots + 2;

// Moves the pad of one player slot to another; false when it cannot (no
// pad there, or a slot not taking part). move_slot_pad in the game.
using MovePad = std::function<bool(int from, int to)>;

// Takes one press; `place` is the XKB name of its key (empty for none).
// True when the screen is to be left, with `keys` holding the sets to keep.
bool keys_screen_press(KeysScreen& screen, const ScreenPress& press, const std::string& place,
                       const MovePad& move_pad);

// Composes the keys screen on `page` (320x240); labels from key_label, the
// pads' names from `pad_names` (empty where a player has none).
void draw_keys_screen(Map& page, const KeysScreen& screen,
                      const std::array<std::string, player_slots>& pad_names = {});

// Called with every player's sets each time one changes on the keys screen
// (a player's fourth key given, the defaults restored), so that the change
// is kept even if the window is closed next.
using KeysChanged = std::function<void(const std::array<KeySet, player_slots>& keys)>;

// The keys screen as a screen of its own, left with "done" or Esc, drawn
// afresh every turn (a pad that comes or goes shows at once). Pads moved
// stay moved. Opened by the start screen, which binds and saves the keys in
// `changed` as they change.
Screen make_keys_screen(const std::array<KeySet, player_slots>& keys, KeysChanged changed);

// The key test: every player's four keys drawn in dark grey, each in the
// player's colour while it is held, and "keys held now: N" counting every
// key down, so that players holding their keys together see which ones the
// keyboard drops. Lines from y = 8, 12 pixels apart:
//
//   line 0    "TRAILS - key test"
//   line 2-3  what to do
//   line 5-8  "PN" then the up, down, left and right labels at the 4th,
//             13th, 22nd and 31st character cells
//   line 10   "keys held now: N"
//   line 12   "Esc: back"
void draw_key_test(Map& page, const std::array<KeySet, player_slots>& keys);

// The key test as a screen of its own, left with Esc; the keys held are
// looked at every turn. Opened by the start screen.
Screen make_key_test_screen(const std::array<KeySet, player_slots>& keys);
