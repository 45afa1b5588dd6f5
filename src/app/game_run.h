#pragma once

#include <array>
#include <ctime>
#include <functional>

#include "app/command_line.h"
#include "app/screens.h"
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

// Called once as a run's screen leaves the stack, with the exit status the
// run would end the program with: 0, or 128 + the signal that ended it.
using RunEnded = std::function<void(int status)>;

// Sets up one run as the players play it, from its answers on (`answers`
// holds the players, obstacles per block and obstacle size): the seed
// (`start`, the run's start time, also names its file) that seeds the maps,
// recording (to --record FILE or a run file of its own, kept as the last
// run), "creating players", the display (opened here unless the setting has
// it open), the pads, "creating map", the sound and "begin game". Progress
// lines go to stdout. Puts the run's screen on `stack`, which plays frame
// after frame with the last look and the result screen after each game,
// and, as it leaves, closes and saves the run's record and calls `ended`.
// Returns false, pushing nothing, when the display could not be opened
// (one line on stderr). Called by main after the console dialogue, and by
// the start screen for each run it starts.
bool start_run_screen(ScreenStack& stack, const CommandLine& command, const GameSettings& answers, std::time_t start,
                      const RunSetting& setting, RunEnded ended);

// The console's run: start_run_screen, then the screens until the run ends.
// Returns the exit status: 0, 1 when the display could not be opened, or
// 128 + the signal that ended it. Called by main after the dialogue.
int play_run(const CommandLine& command, const GameSettings& answers, std::time_t start);
