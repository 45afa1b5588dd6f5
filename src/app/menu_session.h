#pragma once

#include <string>

#include "app/command_line.h"
#include "app/settings_file.h"

// `trails --menu`: the window opens once, on the start screen, and the
// program goes between it and the runs it starts until the player quits.
// Each run is a whole run of its own (totals from zero, a new seed,
// recorded as the last run); Esc in it comes back to the start screen with
// the same choices. `saved` holds what the settings file gave (the command
// line's answers preselect over it); the file at `settings_path` (empty:
// none can be kept) is written when a run starts and when keys change.
// Called by main once the players' keys are bound. Returns the exit status.
int run_menu_session(const CommandLine& command, const SavedSettings& saved, const std::string& settings_path);
