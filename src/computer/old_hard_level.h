#pragma once

#include "computer/computer_player.h"
#include "computer/computer_sight.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "play/player.h"

// The old hard level's choice for the computer in seat computer.slot (in
// play, started): the space it keeps after two steps and the territory it
// reaches first within 36 steps of its head. The tournament measures hard
// against it. Called by computer_controls after look_at_map.
ControlKeys old_hard_choice(ComputerPlayer& computer, ComputerSight& sight, const Players& players,
                            const GameSettings& settings);
