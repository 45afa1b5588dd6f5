#pragma once

#include "platform/input_door.h"

// Inside the page's platform only: the keyboard of the page, between its
// display (web_display.cpp) and the input door (web_input.cpp).

// Listens to the page's key events from now on, into the input door; F11
// calls `fullscreen` in the key's own event, where the browser allows it.
// Called once by init_display.
void start_page_keys(void (*fullscreen)());

// The page lost the keyboard (hidden, or the focus went elsewhere): every
// key it held is let go. Called by the display's focus and visibility
// events.
void let_go_of_page_keys();

// Takes what came in since the last call and is not a key event of its own:
// the layout's labels once the browser has them, F11's presses (which no
// screen sees), and the pads, which are read here (ignored while the page
// is not `focused`). Called by handle_input.
void take_page_input(bool focused);

// Reads the browser's game controllers into `door` (web_pads.cpp). Called
// by take_page_input.
void poll_page_pads(InputDoor& door, bool focused);

// Switches between the page and fullscreen. Called by the key events.
void switch_fullscreen();
