#pragma once

#include <X11/Xlib.h>

// What the game does when the X server goes away or another client destroys
// its window. Xlib's own answer to both is to print a message and exit(1)
// from inside the failing call, which runs the library's exit routine on a
// connection that is broken or busy: a hang or an abort.

// Called by init_display before allegro_init opens the connection. From
// then on a lost connection (the server ended, or it killed this client)
// writes one line to standard error and leaves at once with status 1,
// running no exit routine: nothing more can be said to the server. X errors
// about the game's windows are taken as their having been destroyed.
void watch_x_connection();

// Called by init_display once the library has created its windows: `frame`
// is the window the window manager sees, `picture` the one drawn in. From
// then on their being destroyed by another client is noticed as soon as the
// event arrives, whichever thread reads it.
void watch_game_window(Display* display, Window frame, Window picture);

// True once another client has destroyed the game's window. Safe from any thread.
bool game_window_destroyed();
