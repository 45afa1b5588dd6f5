#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>

// The one way into the game for what players press. Every device event
// (a key going down or up, by its X keycode, which names a place on the
// keyboard and not a letter; later a pad's button) comes in here in the
// order it happened, and two things come out:
//
// - the frame's controls, looked at once a frame: a control counts as held
//   in a look when it is held then, or was pressed at any moment since the
//   look before, even if it was let go meanwhile; so a quick tap between two
//   frames still steers;
// - the screen keys pressed since the last look, in order, each press once:
//   two quick presses of F1 are two presses.
//
// The door itself knows no X and no game: it maps keycodes through two
// tables that the platform fills (from XKB key names) and the game's
// controls are just numbered bits. The real one lives in the platform
// (x_input.cpp); the tests drive one of their own.

// Bit i set: control i. The game gives the bits their meaning.
using ControlSet = std::uint32_t;
constexpr int max_controls = 32;

// Keycodes run from 0 to 255 in X.
constexpr int keycode_count = 256;

// Keys that the screens act on (result, help, start and replay screens,
// fullscreen). Not controls: a screen key press is queued, never latched.
enum class ScreenKey : std::uint8_t {
    none,
    esc,
    f1,
    f11,
    space,
    enter,
    tab,
    up,
    down,
    left,
    right,
    page_up,
    page_down,
    mute,
};
constexpr int screen_key_count = static_cast<int>(ScreenKey::mute) + 1;

// One press, as a screen sees it. `keycode` is the key's place (-1 when a
// pad sent it); `repeat` is set for the keyboard's auto-repeat of a key
// still held, which screens may take as another step (a value held to
// change it) and should not take as a fresh press.
struct ScreenPress {
    int keycode = -1;
    ScreenKey key = ScreenKey::none;
    bool repeat = false;
};

// Sources of controls: the keyboard, and up to four pads.
constexpr int keyboard_source = 0;
constexpr int source_count = 5;

// Presses a screen has not taken yet; older ones go first when more come.
constexpr std::size_t max_queued_presses = 64;

struct InputDoor {
    // The control (0 to 31) of each keycode, -1 for none.
    std::array<std::int8_t, keycode_count> control_of_key;
    // The screen key of each keycode.
    std::array<ScreenKey, keycode_count> screen_key_of_key{};
    // Keycodes held down now.
    std::bitset<keycode_count> keys_down;
    // Controls each source holds now.
    std::array<ControlSet, source_count> held{};
    // Controls pressed since the last look at the controls.
    ControlSet pressed = 0;
    // Screen keys held down now, by any source.
    std::array<std::uint8_t, screen_key_count> screen_held{};
    // Presses not yet taken by a screen.
    std::deque<ScreenPress> presses;

    InputDoor() { control_of_key.fill(-1); }
};

// A key went down (`down`) or up. Auto-repeat comes as another down of a
// key already down. Called by the platform for every key event, in order.
void door_key_event(InputDoor& door, int keycode, bool down);

// A control went down or up on a source other than the keyboard (a pad's
// direction). Held controls of all sources add up.
void door_control_event(InputDoor& door, int source, int control, bool down);

// A screen key pressed or released on a source other than the keyboard (a
// pad's buttons). Pressed: queued like a key's press.
void door_screen_key_event(InputDoor& door, ScreenKey key, bool down);

// Lets go of every control and screen key of one source (a pad unplugged,
// or the keyboard when the window loses the focus and hears no more of it).
// Presses already made still count in the next look.
void door_release_source(InputDoor& door, int source);

// The keycodes held now are exactly those set in `down` (read from the
// server after a moment without events, such as a switch to fullscreen):
// keys let go meanwhile are released, keys pressed meanwhile count as held,
// without new presses either way.
void door_set_keys_down(InputDoor& door, const std::bitset<keycode_count>& down);

// The frame's controls: held now, or pressed since the last look. Called
// once a frame, right after the picture is presented.
ControlSet door_take_controls(InputDoor& door);

// Takes the oldest press not yet taken; false when there is none.
bool door_take_press(InputDoor& door, ScreenPress& press);

// Takes away every queued press of `key` and says how many there were
// (fullscreen takes F11 this way, whatever screen is up).
int door_take_presses_of(InputDoor& door, ScreenKey key);

// Forgets every press made so far, queued or latched: what counts from now
// on is pressed afresh. Keys held stay held. The several-player result
// screen does this once its table shows.
void door_forget_presses(InputDoor& door);

// Whether a screen key is held down now (Tab held plays a replay fast).
bool door_screen_key_held(const InputDoor& door, ScreenKey key);
