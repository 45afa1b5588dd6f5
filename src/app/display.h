#pragma once

#include <iosfwd>

#include "app/game_settings.h"

struct BITMAP;

// The game's one door to what needs a real display: the window, the frame
// clock, presenting and the window's own buttons. The game links the library
// driver (display_allegro.cpp); the tests link a headless stand-in that never
// sleeps and never opens a window. Play code draws only on memory bitmaps
// and reaches the screen through present_frame.

// Starts the library, its timer and keyboard, and opens the window showing a
// settings.width x settings.height picture with the default palette,
// enlarged by a whole factor that fits the desktop. Called once by main,
// after the players exist and before the map is created. Returns false after
// writing one line to `err` when there is no display to open.
bool init_display(const GameSettings& settings, std::ostream& err);

// Shows the whole map in the window: waits 20 ms, then for the next tick of a
// 60 Hz clock, and copies the picture. Successive calls therefore come 33.3 ms
// apart (30 frames a second) as long as a frame's own work is short; a late
// frame is not caught up. The only way a picture reaches the screen; called
// once per frame by the frame loop and by the result screens.
void present_frame(BITMAP* map);

// Waits `ms` milliseconds without spinning. Used by the result screens'
// pauses and key waits.
void pause_ms(int ms);

// True once the window's close button has been pressed; stays true. The
// frame loop turns it into quit; the result screen's wait ends on it.
bool close_requested();

// True once after each time the window has lost the keyboard focus (the
// library then releases every key). The frame loop pauses the game on it.
bool take_focus_lost();
