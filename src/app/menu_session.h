#pragma once

#include <string>

#include "app/command_line.h"
#include "app/settings_file.h"
#include "app/screens.h"
#include "app/start_screen.h"
#include "computer/computer_player.h"
#include "play/game_settings.h"
#include "play/player.h"
#include "sound/sound.h"

#include <ctime>
#include <memory>

// What the start screen keeps while the program runs: its choices, the
// settings file, the sound, and the records its help screen shows. Made by
// run_menu_session (and tests) once.
struct MenuSession {
    CommandLine command;
    StartMenu menu;
    // The settings file; empty: none can be kept.
    std::string settings_path;
    bool warned = false;
    Sound sound;
    // The latest run's start, so that every run gets a seed of its own.
    std::time_t last_start = 0;
    // Set once the program is to end from the start screen: the exit
    // status of a run ended by a signal, or -1 for Esc on the help screen.
    int status = 0;
    // The players and computers the help screen lists.
    GameSettings help_settings;
    Players help_players{};
    ComputerTeam help_computers;
};

// The start screen of `session`: its presses choose (Esc quits), its help
// lists the players, Enter opens the keys screen, the key test, or starts a
// run whose screen goes over it; sound follows the choice (M included) and
// the settings file is kept up to date.
Screen make_start_screen(const std::shared_ptr<MenuSession>& session);

// The start of run_menu_session: the window opened, the session made and
// its start screen put on `stack`, with the session's sound as the stack's.
// Null when the display cannot open (after one line on stderr). Called by
// run_menu_session, and by the page's main, which then turns the stack on
// the page's own clock.
std::shared_ptr<MenuSession> open_menu_session(const CommandLine& command, const SavedSettings& saved,
                                               const std::string& settings_path, ScreenStack& stack);

// `trails --menu`: the window opens once, on the start screen, and the
// program goes between it and the runs it starts until the player quits.
// Each run is a whole run of its own (totals from zero, a new seed,
// recorded as the last run); Esc in it comes back to the start screen with
// the same choices. `saved` holds what the settings file gave (the command
// line's answers preselect over it); the file at `settings_path` (empty:
// none can be kept) is written when a run starts and when keys change.
// Called by main once the players' keys are bound. Returns the exit status.
int run_menu_session(const CommandLine& command, const SavedSettings& saved, const std::string& settings_path);
