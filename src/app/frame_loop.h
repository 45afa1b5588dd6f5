#pragma once

#include "computer/computer_player.h"
#include "play/game_settings.h"
#include "play/player.h"

struct BITMAP;
struct Recorder;
struct Sound;

// Runs frames until quit: each frame moves, draws, checks for the end of the
// game, presents the map and reads the keys; then it ends the run on quit,
// starts the next game on new_game, or pauses on the help screen when F1 is
// newly pressed or the window has lost the focus. Called once by the run
// (play_run) after the first map is drawn; returns when the run is to end. With a recorder,
// every frame's control keys and every game's end go to it. With a sound,
// crashes, a game's end and a new game are heard. With computers, their
// seats' keys are their choices, recorded like any keys.
void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings, Recorder* recorder = nullptr,
                    Sound* sound = nullptr, ComputerTeam* computers = nullptr);
