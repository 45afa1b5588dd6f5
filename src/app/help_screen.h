#pragma once

#include "computer/computer_player.h"
#include "play/game_settings.h"
#include "play/map.h"
#include "play/player.h"
#include <functional>

#include "app/screens.h"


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

// The help screen as a screen of its own, over play or the start screen:
// drawn afresh every turn (a pad that comes or goes shows at once), left
// with F1, Space or Enter; Esc leaves it and calls `on_esc` (the run ends,
// or the game quits). `players`, `settings` and `computers` must outlive
// it. Opened by the loop on F1 or a loss of focus, through the screen
// under it.
Screen make_help_screen(const Players& players, const GameSettings& settings, const ComputerTeam* computers,
                        HelpFrom from, std::function<void()> on_esc);
