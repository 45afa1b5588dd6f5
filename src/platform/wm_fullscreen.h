#pragma once

// Inside the platform folder only: the window manager's side of fullscreen,
// through the desktop's standard state (_NET_WM_STATE_FULLSCREEN). Every
// call here is made with the library's lock held.

#include <X11/Xlib.h>

// Learns the names of the window manager's state and its fullscreen value.
// Called once by open_window, before the input hook is in place.
void learn_wm_state_atoms();

// The window manager's state property of a window; None before
// learn_wm_state_atoms. The input hook watches it.
Atom wm_state_atom();

// Whether a window manager that keeps the desktop's standard states runs.
bool window_manager_running();

// Whether the window manager says the game's window is fullscreen now.
bool wm_says_fullscreen();

// Asks the window manager to add (`add` set) or remove the fullscreen state
// of the game's window.
void send_wm_fullscreen(bool add);
