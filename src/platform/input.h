#pragma once

#include <string>
#include <vector>

#include "platform/input_door.h"

// The game's side of the input door: what a frame and the screens take from
// it, and the table that says which key is which control. The real door is
// fed by the X events of the game's window (x_input.cpp); the tests link a
// headless one that they feed themselves.

// A control and the place of the key that holds it: an XKB key name such as
// "AD02" (where a US keyboard has W) or "UP", which means the same key
// whatever the layout prints on it.
struct ControlBinding {
    std::string place;
    int control = 0;
};

// Makes `bindings` the whole table from keys to controls; a place that no
// key of this keyboard has binds nothing. Called by main before the display
// opens (the table is applied as soon as the keyboard is known), and by the
// start screen's session whenever the players' keys change.
void bind_controls(const std::vector<ControlBinding>& bindings);

// The table last given to bind_controls. The help screen names the keys
// from it, so that what it shows is what steers.
std::vector<ControlBinding> bound_controls();

// The frame's controls: each held now or pressed at any moment since the
// last call. Called once a frame, right after the picture is presented.
ControlSet take_controls();

// The oldest press that no screen has taken yet; false when none is left.
// Screens call it after handle_input or wait_for_input.
bool take_press(ScreenPress& press);

// Whether a screen key is held down now.
bool screen_key_held(ScreenKey key);

// Whether the key with this keycode is held down now, whatever it is bound
// to. Read by the key test screen, which lights the keys held.
bool key_held(int keycode);

// Forgets every press made so far; keys held stay held, but count again
// only when pressed afresh. Called by the several-player result screen once
// its table shows.
void forget_presses();

// Sleeps until input comes from the window or `max_ms` milliseconds pass,
// then hands the input over (as handle_input). Returns the milliseconds it
// waited. With a game controller connected it sleeps no longer than 10 ms,
// as a pad's press can wake nothing. The screens wait here between presses.
int wait_for_input(int max_ms);

// The label that the key at `place` carries in the layout in use, as the
// game's font can show it: "Z" for AD02 on a French keyboard; a key whose
// label the font cannot show reads as its US label. Called whenever a
// screen naming keys is drawn, so a layout changed meanwhile shows.
std::string key_label(const std::string& place);

// The keycode of the key at `place` (an XKB key name), -1 when this
// keyboard has none there. The key test looks up the players' keys with it.
int key_code(const std::string& place);

// The place (XKB key name) of a keycode, empty when the keyboard has none
// there. For screens that bind a key just pressed.
std::string key_place(int keycode);
