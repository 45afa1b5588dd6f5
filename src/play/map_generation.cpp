#include "play/map_generation.h"

#include <allegro.h>

namespace {

// One end's offset from the centre: -(size / 2) .. size - 1 - size / 2.
// The random value is taken even for size 0, so that every obstacle uses the
// same six values of the sequence.
int end_offset(MapRandom& random, int size)
{
    int r = next_map_random(random);
    return size > 0 ? r % size - size / 2 : 0;
}

}  // namespace

void create_map(BITMAP* map, GameSettings& settings)
{
    const int w = map->w;
    const int h = map->h;
    // Whole blocks only: 320x240 holds 3 x 2 of them.
    const int count = settings.obstacle_density * (w / 100) * (h / 100);
    const int size = settings.obstacle_size;

    rect(map, 0, 0, w - 1, h - 1, settings.wall_color);
    for (int i = 0; i < count; ++i) {
        // Separate statements keep the order in which the values are taken.
        int cx = next_map_random(settings.map_random) % w;
        int cy = next_map_random(settings.map_random) % h;
        int x0 = cx + end_offset(settings.map_random, size);
        int y0 = cy + end_offset(settings.map_random, size);
        int x1 = cx + end_offset(settings.map_random, size);
        int y1 = cy + end_offset(settings.map_random, size);
        line(map, x0, y0, x1, y1, settings.wall_color);
    }
}
