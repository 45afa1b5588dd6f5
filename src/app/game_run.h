#pragma once

#include <cstdint>

#include "app/command_line.h"
#include "play/game_settings.h"

// One run as the players play it, from its answers on: the seed given to
// srand, recording (to --record FILE or the last-run file), "creating
// players", the display (opened here unless `display_open`, when the start
// screen has it open already), the map, the frame loop until the run ends,
// and the run's record closed and saved. Progress lines go to stdout.
// Called by main after the console dialogue, and by the start screen's
// session for each run it starts. Returns the exit status the run ends the
// program with: 0, 1 when the display could not be opened, or 128 + the
// signal that ended it.
int play_run(const CommandLine& command, GameSettings& settings, std::uint32_t seed, bool display_open);
