#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The game's picture: 320x240 pixels, one byte each, a palette index of the
// default palette, row by row from the top left (x grows rightward, y
// downward). As the map of a game it is the collision store: 0 is
// background and every other value blocks; it is not cleared between
// frames. The screens draw their pages on records of the same kind, and the
// platform presents them.
//
// Every drawing operation below draws exactly the pixels the window
// library's call of the same name draws on an 8-bit memory bitmap, so that
// maps, checksums and recorded runs stay as they were when the library drew
// them: whatever falls outside the map is dropped, the rest is drawn.
constexpr int map_width = 320;
constexpr int map_height = 240;

struct Map {
    std::array<std::uint8_t, map_width * map_height> pixels{};
    bool operator==(const Map&) const = default;
};

// Every pixel `color` (clear_bitmap: 0).
void clear_map(Map& map, int color = 0);

// The pixel at (x, y) set to `color`; nothing outside the map.
void put_pixel(Map& map, int x, int y, int color);

// The pixel at (x, y), or -1 outside the map.
int get_pixel(const Map& map, int x, int y);

// The outline of the rectangle with corners (x1, y1) and (x2, y2), both
// included, in either order.
void draw_rect(Map& map, int x1, int y1, int x2, int y2, int color);

// The segment from (x1, y1) to (x2, y2), both ends included, stepped as the
// library steps it (Bresenham's, walked from the first end).
void draw_line(Map& map, int x1, int y1, int x2, int y2, int color);

// The filled circle of `radius` around (x, y), as the library fills it:
// radius 0 is one pixel, radius 3 is 37 pixels.
void fill_circle(Map& map, int x, int y, int radius, int color);

// `text` (UTF-8) in the 8x8 font, the top left of its first cell at (x, y),
// one 8-pixel cell a character: the glyph's pixels in `color`, the rest of
// each cell in `background`, or left as they are when it is -1. A
// character the font lacks shows as '^', as in the library.
void draw_text(Map& map, std::string_view text, int x, int y, int color, int background = 0);
