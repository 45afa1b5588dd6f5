#pragma once

#include "computer/computer_player.h"
#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"
#include "play/screen.h"


// Where the help screen was opened: in play (the game is paused and Esc
// ends the run) or on the start screen (Esc quits the game).
enum class HelpFrom { play, start_screen };

// Composes the help screen on `page` (a bitmap the size of the map): what
// the game is about, each player in the game with its keys in its colour,
// and how to go on or end the run; a computer's seat reads "computer" and
// its level instead of keys. Never drawn on the map, which is the collision
// store.
void draw_help(Map& page, const Players& players, const GameSettings& settings,
               const ComputerTeam* computers = nullptr, HelpFrom from = HelpFrom::play);

// Pauses the game on the help screen until F1, Space or Enter is pressed
// afresh (a key already held when the screen opens does not count until it
// is pressed again), or Esc or the window's close button ends the run by
// setting quit. Called by the frame loop after F1 or a loss of focus; the map
// and the players are left exactly as they were.
// Any other press goes to `other`, when given. The start screen shows it
// too, `from` it.
void show_help(const Players& players, GameSettings& settings, const OtherPress& other = {},
               const ComputerTeam* computers = nullptr, HelpFrom from = HelpFrom::play);
