#pragma once

#include "app/game_settings.h"
#include "play/player.h"

struct BITMAP;

// Runs frames until quit: each frame moves, draws, checks for the end of the
// game, presents the map and reads the keys, then ends the run on quit or
// starts the next game on new_game. Called once by main after the first map
// is drawn; returns when the run is to end.
void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings);
