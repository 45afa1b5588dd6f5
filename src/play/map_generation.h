#pragma once

#include "play/game_settings.h"

struct BITMAP;

// Draws one game's scenery in wall_color on a map its caller has just
// cleared: a one-pixel border along the four edges and, for every whole
// 100x100 block of the map, obstacle_density straight segments at random
// places, each with both ends in an obstacle_size square around a random
// centre. Ends off the map are clipped. Each obstacle takes six values of
// the settings' map_random (centre column, centre row, then each end's
// column and row); nothing else uses that generator. An obstacle of size 0 is the
// single pixel at its centre. Called at start-up and by start_new_game.
void create_map(BITMAP* map, GameSettings& settings);
