#pragma once

#include <allegro.h>

#include <cstdint>
#include <vector>

#include "play/map.h"

// Starts the library without any display, once per test program, so that
// tests draw on real memory bitmaps at 8 bits a pixel.
void start_allegro_headless();

// A memory bitmap of the library that frees itself, cleared to 0: what the
// tests draw with the library's own calls, to compare with the game's map.
struct MapBitmap {
    BITMAP* bmp;
    MapBitmap(int w = 320, int h = 240);
    ~MapBitmap();
    MapBitmap(const MapBitmap&) = delete;
    MapBitmap& operator=(const MapBitmap&) = delete;
    operator BITMAP*() const { return bmp; }
};

// Every pixel of a bitmap, or of the game's map, row by row.
std::vector<std::uint8_t> pixels_of(BITMAP* bmp);
std::vector<std::uint8_t> pixels_of(const Map& map);

// Releases every key in the library's key-state array.
void release_all_keys();
