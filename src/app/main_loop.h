#pragma once

#include "app/screens.h"
#include "play/map.h"

// One turn of the game's one loop, in this order:
//   1. the input door's events (handle_input);
//   2. each press to the top screen; M turns sound off or on and F1 opens
//      the top screen's help, here and nowhere else (F11 is the display's);
//      a loss of focus opens the help too;
//   3. the top screen steps;
//   4. screens that are done leave the stack;
//   5. the top screen draws on `picture`, which is presented (on the
//      desktop, present_frame then sleeps until the next frame is due).
// When the program is asked to end from outside (the close button, a
// signal), every screen leaves, top first. Returns false once the stack is
// empty. The desktop's run_screens calls it in a loop; a browser page calls
// it once per frame of its own clock.
bool run_turn(ScreenStack& stack, Map& picture);

// Turns until the stack is empty. Called by main with the first screen on
// the stack.
void run_screens(ScreenStack& stack);
