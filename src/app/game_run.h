#pragma once

#include <ctime>

#include <array>

#include "app/command_line.h"
#include "computer/computer_player.h"
#include "play/game_settings.h"

struct Sound;

// What a run finds already set up by whoever starts it. The console's run
// sets up nothing; the start screen's session opens the window and starts
// the sound once for all its runs.
struct RunSetting {
    bool display_open = false;
    // The session's sound; null: the run starts and stops its own.
    Sound* sound = nullptr;
    // The seats the start screen made computers, at `level`; null: the
    // command line's last --computers seats.
    const std::array<bool, player_slots>* computer_seats = nullptr;
    ComputerLevel level = ComputerLevel::normal;
};

// One run as the players play it, from its answers on: the seed (`start`,
// the run's start time, also names its file) that seeds the maps, recording (to
// --record FILE or a run file of its own, kept as the last run), "creating
// players", the display (opened here unless the setting has it open), the
// pads, the map, the frame loop until the run ends, and the run's record
// closed and saved. Progress lines go to stdout. Called by main after the
// console dialogue, and by the start screen's session for each run it
// starts. Returns the exit status the run ends the program with: 0, 1 when
// the display could not be opened, or 128 + the signal that ended it.
int play_run(const CommandLine& command, GameSettings& settings, std::time_t start, const RunSetting& setting);
