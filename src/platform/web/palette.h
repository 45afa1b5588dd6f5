#pragma once

#include <array>
#include <cstdint>

// The picture's colours on the page: the desktop window's default palette
// (the window library's), 8 bits a channel. Entry i is red, green and blue
// at 3i, 3i + 1 and 3i + 2. The page's presenting turns each palette index
// of the picture into these.
constexpr int palette_size = 256;
extern const std::array<std::uint8_t, 3 * palette_size> picture_palette;
