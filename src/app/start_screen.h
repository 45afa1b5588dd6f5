#pragma once

#include <array>

#include "app/settings_file.h"
#include "platform/input_door.h"
#include "play/map.h"


struct Sound;

// The start screen of `trails --menu`: the three choices of a run with the
// dialogue's ranges, the computer players' level, sound on or off, the way
// to the keys and key test screens, and each taking-part player in its
// colour, steered by keys or by the computer. A page of its own in the
// game's 8x8 font; lines stand 12 pixels apart from y = 8:
//
//   line 0    "TRAILS", and on its right "O: play online"
//   line 2-4  the three choices, "> " marking the one selected
//   line 5    "computer level", line 6 "sound", line 7 "colours"
//   line 8-9  "change keys", "test keys"
//   line 10-  "player N  keys  KEYS" or "player N  computer (LEVEL)", one
//             line per player taking part, its pad's name 9 pixels under
//             it when it has one
//   then the keys of this screen on the last two lines.

// The lines a player moves between with Up and Down; player1 to player4
// (as many as take part) toggle that player between keys and computer.
enum class StartLine {
    players, obstacles, size, level, sound, colours, change_keys, test_keys, player1, player2, player3, player4
};

// What the start screen was left for.
enum class StartChoice { play, change_keys, test_keys, online, quit };

// The start screen's state: the choices (kept in the settings file) and the
// line selected. Owned by the menu session for the whole program, so that
// the choices stay as they were when the screen comes back.
struct StartMenu {
    SavedSettings settings;
    StartLine selected = StartLine::players;
};

// The number of lines Up and Down move between: the fixed ones and one per
// taking-part player.
int start_line_count(const StartMenu& menu);

// Takes one press: Up and Down move between the lines, Left and Right
// change the selected choice by 1 (Page Up and Page Down by 10), within
// its range and auto-repeat included; on the level line they go through
// easy, normal and hard, on a player's line they switch it between keys
// and computer, on the sound line they (or Enter or Space) switch sound
// off or on, as M does on any line, and on the colours line they (or Enter
// or Space) switch between the design's colours and the bright ones.
// Enter or Space starts the run, or opens the keys or key test screen on
// those lines; O (the key labelled so) opens the way online; Esc quits.
// Sets `choice` and
// returns true when the screen is to be left.
bool start_screen_press(StartMenu& menu, const ScreenPress& press, StartChoice& choice);

// Composes the start screen on `page` (320x240); key labels from the
// layout in use.
void draw_start_screen(Map& page, const StartMenu& menu);

// The computer players the menu's choices make, for the help screen and
// the run started there.
ComputerTeam start_menu_computers(const StartMenu& menu, std::uint32_t run_seed);

// Players in their colours as the menu has them, for the help screen
// opened over the start screen (`settings` gets the player count).
Players start_menu_players(const StartMenu& menu, GameSettings& settings);
