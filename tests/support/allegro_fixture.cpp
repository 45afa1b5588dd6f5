/*
 * Brings the library up without a display, gives tests memory bitmaps to draw on, and flattens a
 * bitmap or the game's map into one byte vector, so that the two compare pixel for pixel.
 */
#include "allegro_fixture.h"

#include <cerrno>
#include <cstdlib>

void start_allegro_headless()
{
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, std::atexit);
        // Bitmaps are created at the depth in force, so this has to precede the first
        // create_bitmap.
        set_color_depth(8);
        started = true;
    }
}

MapBitmap::MapBitmap(int w, int h)
{
    start_allegro_headless();
    bmp = create_bitmap(w, h);
    clear_bitmap(bmp);
}

MapBitmap::~MapBitmap()
{
    destroy_bitmap(bmp);
}

std::vector<std::uint8_t> pixels_of(BITMAP* bmp)
{
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(bmp->w) * bmp->h);
    for (int y = 0; y < bmp->h; ++y) {
        for (int x = 0; x < bmp->w; ++x) {
            out.push_back(static_cast<std::uint8_t>(getpixel(bmp, x, y)));
        }
    }
    return out;
}

std::vector<std::uint8_t> pixels_of(const Map& map)
{
    return {map.pixels.begin(), map.pixels.end()};
}

void release_all_keys()
{
    for (int k = 0; k < KEY_MAX; ++k) {
        key[k] = 0;
    }
}
