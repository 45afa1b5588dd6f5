#pragma once

// Inside the platform folder only: the game's hook on the library's X
// input. The library hands its pending X input to the hook, from its input
// thread or from handle_input, with its lock held; the hook sends key
// events to the input door. The events that the game's thread must act on
// are noted, without being taken, as Xlib reads them off the connection,
// whoever reads them. The game's thread then takes each note once.

// Puts the hook in the library's place as its X input handler and starts
// noting. Called once by open_window, with the library's lock held, after
// learn_wm_state_atoms and watch_monitor_changes.
void hook_x_input();

// True once after the window manager has changed the window's state.
bool take_wm_state_touched();

// True once after the window's size or place has changed.
bool take_window_configured();

// True once after the screen or its monitors have changed.
bool take_monitors_changed();
