// The game's own drawing against the window library's: each case is drawn
// once on the game's map and once on a memory bitmap of the library, and
// every pixel must agree. The maps of recorded runs depend on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "play/map.h"
#include "play/map_font.h"

namespace {

// A small generator of the test's own, so that every run draws the same cases.
struct Cases {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    int below(int n)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<std::uint64_t>(n));
    }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
};

// The map and a library bitmap side by side, cleared alike.
struct BothPictures {
    Map map;
    MapBitmap bitmap{map_width, map_height};

    void clear(int color = 0)
    {
        clear_map(map, color);
        clear_to_color(bitmap, color);
    }
    // The first pixel that differs as "x,y game G library L", or "".
    std::string first_difference() const
    {
        for (int y = 0; y < map_height; ++y) {
            const std::uint8_t* row = map.pixels.data() + y * map_width;
            const unsigned char* theirs = bitmap.bmp->line[y];
            if (std::memcmp(row, theirs, map_width) == 0) {
                continue;
            }
            for (int x = 0; x < map_width; ++x) {
                if (row[x] != theirs[x]) {
                    return std::to_string(x) + "," + std::to_string(y) + " game " + std::to_string(row[x]) +
                           " library " + std::to_string(theirs[x]);
                }
            }
        }
        return "";
    }
    // Fills both alike with a pattern, so that what is left alone shows.
    void pattern()
    {
        for (int i = 0; i < map_width * map_height; ++i) {
            map.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % map_width) * 7 + (i / map_width) * 13);
        }
        for (int y = 0; y < map_height; ++y) {
            std::memcpy(bitmap.bmp->line[y], map.pixels.data() + y * map_width, map_width);
        }
    }
};

std::string utf8(int c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(MapDrawing, PixelsInsideAndOutsideTheMap)
{
    BothPictures p;
    p.clear();
    const int points[][2] = {{0, 0},  {319, 239}, {-1, 0},   {0, -1},  {320, 5},
                             {5, 240}, {160, 120}, {-50, -50}, {400, 300}, {319, 0}};
    for (const auto& pt : points) {
        put_pixel(p.map, pt[0], pt[1], 9);
        putpixel(p.bitmap, pt[0], pt[1], 9);
    }
    ASSERT_EQ(p.first_difference(), "");
    for (const auto& pt : points) {
        EXPECT_EQ(get_pixel(p.map, pt[0], pt[1]), getpixel(p.bitmap, pt[0], pt[1])) << pt[0] << "," << pt[1];
    }
    EXPECT_EQ(get_pixel(p.map, -1, 0), -1);
    EXPECT_EQ(get_pixel(p.map, 0, 240), -1);
    EXPECT_EQ(get_pixel(p.map, 160, 120), 9);
}

TEST(MapDrawing, SegmentsWithEndsOnAndOffTheMap)
{
    BothPictures p;
    Cases cases;
    // Hand-picked shapes first: points, rows, columns, diagonals, the edges.
    std::vector<std::array<int, 4>> segments = {
        {5, 5, 5, 5},      {-1, -1, -1, -1}, {0, 0, 319, 0},     {319, 239, 0, 239},   {0, 0, 0, 239},
        {-100, 120, 419, 120}, {160, -100, 160, 339}, {-100, -100, 419, 339}, {419, -100, -100, 339},
        {0, 0, 10, 5},     {10, 5, 0, 0},    {0, 5, 10, 0},      {10, 0, 0, 5},        {3, 0, 0, 10},
        {0, 10, 3, 0},     {-5, -5, -1, -1}, {330, 10, 350, 100}, {-100, 50, 50, -100}, {1, 1, 2, 3},
    };
    for (int i = 0; i < 4000; ++i) {
        segments.push_back({cases.between(-100, 419), cases.between(-100, 339), cases.between(-100, 419),
                            cases.between(-100, 339)});
    }
    // Short ones, where ties of the stepping show most.
    for (int i = 0; i < 2000; ++i) {
        const int x = cases.between(-5, 324);
        const int y = cases.between(-5, 244);
        segments.push_back({x, y, x + cases.between(-12, 12), y + cases.between(-12, 12)});
    }
    for (const auto& s : segments) {
        p.clear();
        const int color = 1 + cases.below(255);
        draw_line(p.map, s[0], s[1], s[2], s[3], color);
        line(p.bitmap, s[0], s[1], s[2], s[3], color);
        ASSERT_EQ(p.first_difference(), "") << "segment " << s[0] << "," << s[1] << " to " << s[2] << "," << s[3];
    }
}

TEST(MapDrawing, RectanglesInEitherCornerOrder)
{
    BothPictures p;
    Cases cases;
    std::vector<std::array<int, 4>> rects = {
        {0, 0, 319, 239}, {319, 239, 0, 0}, {5, 5, 5, 5},   {5, 5, 6, 5},      {5, 5, 5, 6},
        {5, 5, 6, 6},     {5, 5, 7, 7},     {-10, -10, 400, 300}, {-10, 5, -1, 50}, {100, 230, 120, 260},
    };
    for (int i = 0; i < 2000; ++i) {
        rects.push_back({cases.between(-100, 419), cases.between(-100, 339), cases.between(-100, 419),
                         cases.between(-100, 339)});
    }
    for (const auto& r : rects) {
        p.clear();
        draw_rect(p.map, r[0], r[1], r[2], r[3], 3);
        rect(p.bitmap, r[0], r[1], r[2], r[3], 3);
        ASSERT_EQ(p.first_difference(), "") << "rectangle " << r[0] << "," << r[1] << " to " << r[2] << "," << r[3];
    }
}

TEST(MapDrawing, DiscsOfEveryRadiusCutAtEveryEdge)
{
    BothPictures p;
    for (int radius = 0; radius <= 12; ++radius) {
        // Centres from wholly off the map, through cut, to wholly on it, at
        // each edge and corner, and one in the middle.
        std::vector<int> xs{map_width / 2};
        std::vector<int> ys{map_height / 2};
        for (int d = -radius - 2; d <= radius + 2; ++d) {
            xs.push_back(d);
            xs.push_back(map_width - 1 + d);
            ys.push_back(d);
            ys.push_back(map_height - 1 + d);
        }
        for (int x : xs) {
            for (int y : ys) {
                p.clear();
                fill_circle(p.map, x, y, radius, 4);
                circlefill(p.bitmap, x, y, radius, 4);
                ASSERT_EQ(p.first_difference(), "") << "radius " << radius << " at " << x << "," << y;
            }
        }
    }
}

TEST(MapDrawing, TheCrashMarkOfRadiusThreeIs37Pixels)
{
    Map map;
    fill_circle(map, 100, 100, 3, 4);
    int count = 0;
    for (std::uint8_t pixel : map.pixels) {
        count += pixel == 4;
    }
    EXPECT_EQ(count, 37);
}

TEST(MapDrawing, EveryCharacterOfTheFontOnAndOffTheMap)
{
    BothPictures p;
    const int places[][2] = {{0, 0}, {100, 100}, {-4, -3}, {316, 236}, {-8, 0}, {319, 239}, {-7, 120}, {160, -7}};
    for (const FontRange& range : font_ranges) {
        for (int c = range.first; c <= range.last; ++c) {
            const std::string text = utf8(c);
            for (const auto& at : places) {
                // On a cleared map with the background painted, and over a
                // pattern with the background left as it is.
                for (int background : {0, -1}) {
                    if (background < 0) {
                        p.pattern();
                    } else {
                        p.clear();
                    }
                    draw_text(p.map, text, at[0], at[1], 14, background);
                    textout_ex(p.bitmap, font, text.c_str(), at[0], at[1], 14, background);
                    ASSERT_EQ(p.first_difference(), "")
                        << "U+" << std::hex << c << std::dec << " at " << at[0] << "," << at[1] << " background "
                        << background;
                }
            }
        }
    }
}

TEST(MapDrawing, LinesOfTextWithCharactersTheFontLacks)
{
    BothPictures p;
    const std::vector<std::string> lines = {
        "player 2 has 9 points",
        "Good work! Your score is 1234",
        "caf\xC3\xA9 \xE2\x82\xAC 5",            // in the font
        "snow \xE2\x98\x83 and \xF0\x9F\x98\x80",  // not in it
        "broken \xC3 sequence \xE2\x82",           // cut short
        "a very long line that runs off the right edge of the map and on",
    };
    for (const std::string& text : lines) {
        p.clear();
        draw_text(p.map, text, 8, 20, 7);
        textout_ex(p.bitmap, font, text.c_str(), 8, 20, 7, 0);
        ASSERT_EQ(p.first_difference(), "") << text;
    }
}

}  // namespace
