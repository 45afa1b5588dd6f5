/*
 * Draws shapes and text as palette bytes into a Map's pixel array, clipping at its edges. Two
 * paths lead to the pixels: horizontal runs go through fill_span, which clips the run once and
 * fills it in one go, while columns, slanted lines and glyphs go through put_pixel, which tests
 * each pixel. No state is kept between calls; a later drawing simply overwrites an earlier one.
 */
#include "play/map.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "play/map_font.h"

namespace {

bool inside(int x, int y)
{
    return x >= 0 && x < map_width && y >= 0 && y < map_height;
}

// The row y from x1 to x2 (in either order), clipped.
void fill_span(Map& map, int x1, int x2, int y, int color)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y < 0 || y >= map_height || x2 < 0 || x1 >= map_width) {
        return;
    }
    // The test above left a run that touches the map, so after clamping x1 <= x2 still holds: -5
    // .. 3 becomes 0 .. 3, four pixels.
    x1 = std::max(x1, 0);
    x2 = std::min(x2, map_width - 1);
    std::uint8_t* row = map.pixels.data() + y * map_width;
    std::fill(row + x1, row + x2 + 1, static_cast<std::uint8_t>(color));
}

// The column x from y1 to y2 (in either order), clipped.
void fill_column(Map& map, int x, int y1, int y2, int color)
{
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    // Only y is clamped here, which bounds the loop for far-off ends; a column x off the map is
    // dropped pixel by pixel in put_pixel.
    for (int y = std::max(y1, 0); y <= std::min(y2, map_height - 1); ++y) {
        put_pixel(map, x, y, color);
    }
}

// One UTF-8 character from `text` at `at`, read as the library reads it: a
// sequence broken by a byte that does not continue it reads as '^' and
// leaves that byte for the next character.
int next_character(std::string_view text, std::size_t& at)
{
    int c = static_cast<unsigned char>(text[at++]);
    if ((c & 0x80) == 0) {
        return c;
    }
    int n = 1;
    while (n < 8 && (c & (0x80 >> n)) != 0) {
        ++n;
    }
    c &= (1 << (8 - n)) - 1;
    while (--n > 0) {
        // Past the end a 0 stands in, which fails the continuation test, so a sequence cut off by
        // the end of the text reads as '^' and `at` stays at the end.
        const int t = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
        ++at;
        if ((t & 0x80) == 0 || (t & 0x40) != 0) {
            --at;
            return '^';
        }
        c = (c << 6) | (t & 0x3F);
    }
    return c;
}

const Glyph* glyph_of(int c)
{
    for (const FontRange& r : font_ranges) {
        if (c >= r.first && c <= r.last) {
            return &font_glyphs[static_cast<std::size_t>(r.index + c - r.first)];
        }
    }
    return nullptr;
}

}  // namespace

void clear_map(Map& map, int color)
{
    map.pixels.fill(static_cast<std::uint8_t>(color));
}

void put_pixel(Map& map, int x, int y, int color)
{
    if (inside(x, y)) {
        map.pixels[static_cast<std::size_t>(y * map_width + x)] = static_cast<std::uint8_t>(color);
    }
}

int get_pixel(const Map& map, int x, int y)
{
    return inside(x, y) ? map.pixels[static_cast<std::size_t>(y * map_width + x)] : -1;
}

void draw_rect(Map& map, int x1, int y1, int x2, int y2, int color)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    // The two rows take the corners and the columns only what lies between, so each outline pixel
    // is written once; a rectangle one or two rows high has no columns.
    fill_span(map, x1, x2, y1, color);
    if (y2 > y1) {
        fill_span(map, x1, x2, y2, color);
    }
    if (y2 > y1 + 1) {
        fill_column(map, x1, y1 + 1, y2 - 1, color);
        if (x2 > x1) {
            fill_column(map, x2, y1 + 1, y2 - 1, color);
        }
    }
}

void draw_line(Map& map, int x1, int y1, int x2, int y2, int color)
{
    if (x1 == x2) {
        fill_column(map, x1, y1, y2, color);
        return;
    }
    if (y1 == y2) {
        fill_span(map, x1, x2, y1, color);
        return;
    }
    // Walked from the first end along the longer axis, one pixel a step;
    // the shorter axis moves when the error term reaches 0.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int sx = dx > 0 ? 1 : -1;
    const int sy = dy > 0 ? 1 : -1;
    int x = x1;
    int y = y1;
    if (x_major) {
        const int major = std::abs(dx);
        const int minor = std::abs(dy);
        const int i1 = 2 * minor;
        // From (0, 0) to (4, 2), i1 = 4, dd = 0 and i2 = -4, which plots (0, 0), (1, 1), (2, 1),
        // (3, 2), (4, 2). Walked from the other end, the ties fall differently and (3, 1) and (1,
        // 0) are plotted instead, so swapping the ends changes the picture.
        int dd = i1 - major;
        const int i2 = dd - major;
        for (int step = 0; step <= major; ++step) {
            put_pixel(map, x, y, color);
            if (dd >= 0) {
                y += sy;
                dd += i2;
            } else {
                dd += i1;
            }
            x += sx;
        }
    } else {
        const int major = std::abs(dy);
        const int minor = std::abs(dx);
        const int i1 = 2 * minor;
        int dd = i1 - major;
        const int i2 = dd - major;
        for (int step = 0; step <= major; ++step) {
            put_pixel(map, x, y, color);
            if (dd >= 0) {
                x += sx;
                dd += i2;
            } else {
                dd += i1;
            }
            y += sy;
        }
    }
}

void fill_circle(Map& map, int x, int y, int radius, int color)
{
    // The midpoint circle, filled with rows from the middle outward.
    int cx = 0;
    int cy = radius;
    int df = 1 - radius;
    int d_e = 3;
    int d_se = -2 * radius + 5;
    do {
        fill_span(map, x - cy, x + cy, y - cx, color);
        if (cx != 0) {
            fill_span(map, x - cy, x + cy, y + cx, color);
        }
        if (df < 0) {
            df += d_e;
            d_e += 2;
            d_se += 2;
        } else {
            // The rows at distance cy are filled just before cy shrinks, when cx is their widest;
            // with cx == cy they are the rows filled above. Radius 3 gives 7 + 2*7 + 2*3 + 2*5 =
            // 37 pixels.
            if (cx != cy) {
                fill_span(map, x - cx, x + cx, y - cy, color);
                if (cy != 0) {
                    fill_span(map, x - cx, x + cx, y + cy, color);
                }
            }
            df += d_se;
            d_e += 2;
            d_se += 4;
            --cy;
        }
        ++cx;
    } while (cx <= cy);
}

void draw_text(Map& map, std::string_view text, int x, int y, int color, int background)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const int c = next_character(text, at);
        if (c == 0) {
            break;
        }
        const Glyph* glyph = glyph_of(c);
        if (glyph == nullptr) {
            // The result is used unchecked, so the font must have a glyph for '^'.
            glyph = glyph_of('^');
        }
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (((*glyph)[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0) {
                    put_pixel(map, x + col, y + row, color);
                } else if (background >= 0) {
                    put_pixel(map, x + col, y + row, background);
                }
            }
        }
        x += 8;
    }
}
