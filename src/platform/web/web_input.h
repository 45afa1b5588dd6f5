#pragma once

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

// Takes what came in since the last call and is not a key event of its own
// (the layout's labels once the browser has them, F11's presses, which no
// screen sees). Called by handle_input.
void take_page_input();

// Switches between the page and fullscreen. Called by the key events.
void switch_fullscreen();
