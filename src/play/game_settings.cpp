/*
 * Resets settings between games through a default record: a field not copied here, quit included,
 * returns to its default.
 */
#include "play/game_settings.h"

void reset_game_settings(GameSettings& settings)
{
    GameSettings fresh;
    fresh.player_count = settings.player_count;
    fresh.obstacle_density = settings.obstacle_density;
    fresh.obstacle_size = settings.obstacle_size;
    fresh.map_random = settings.map_random;
    settings = fresh;
}
