#pragma once

#include <array>

#include "app/settings_file.h"
#include "platform/input_door.h"

struct BITMAP;

// The start screen of `trails --menu`: the three choices of a run with the
// dialogue's ranges, the way to the keys and key test screens, and each
// taking-part player's keys in its colour. A page of its own in the game's
// 8x8 font; lines stand 12 pixels apart from y = 8:
//
//   line 0   "TRAILS"
//   line 2-4 the three choices, "> " marking the one selected
//   line 5-6 "change keys", "test keys"
//   line 8-  "player N  KEYS", one line per player taking part
//   then the keys of this screen.

// The lines a player moves between with Up and Down.
enum class StartLine { players, obstacles, size, change_keys, test_keys };
constexpr int start_line_count = 5;

// What the start screen was left for.
enum class StartChoice { play, change_keys, test_keys, quit };

// The start screen's state: the choices (kept in the settings file) and the
// line selected. Owned by the menu session for the whole program, so that
// the choices stay as they were when the screen comes back.
struct StartMenu {
    SavedSettings settings;
    StartLine selected = StartLine::players;
};

// Takes one press: Up and Down move between the lines, Left and Right
// change the selected choice by 1 (Page Up and Page Down by 10), within
// its range and auto-repeat included; Enter or Space starts the run, or
// opens the keys or key test screen on those lines; Esc quits. Sets
// `choice` and returns true when the screen is to be left.
bool start_screen_press(StartMenu& menu, const ScreenPress& press, StartChoice& choice);

// Composes the start screen on `page` (320x240); key labels from the
// layout in use.
void draw_start_screen(BITMAP* page, const StartMenu& menu);

// Shows the start screen and waits on it (F1 shows the help and comes back)
// until it is left; quit as well when the window's close button or a signal
// ends the program. Called by the menu session.
StartChoice show_start_screen(StartMenu& menu);
