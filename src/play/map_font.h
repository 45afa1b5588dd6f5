#pragma once

#include <array>
#include <cstdint>

// The game's 8x8 font: the glyphs of the window library's built-in font,
// kept as the game's own data (map_font.cpp, written by tools/font_table.cpp)
// so that text is drawn the same wherever the game runs.

// One glyph: eight rows from the top, each a byte whose bit 7 is the
// leftmost pixel; a set bit is drawn in the text's colour.
using Glyph = std::array<std::uint8_t, 8>;

// Code points first .. last (inclusive) have glyphs index .. index +
// last - first of font_glyphs.
struct FontRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t index = 0;
};

constexpr int font_range_count = 4;
constexpr int font_glyph_count = 320;

extern const std::array<FontRange, font_range_count> font_ranges;
extern const std::array<Glyph, font_glyph_count> font_glyphs;
