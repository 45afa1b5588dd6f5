#include <gtest/gtest.h>

#include <cstdlib>

#include "allegro_fixture.h"
#include "play/map_generation.h"

namespace {

GameSettings settings_with(int density, int size)
{
    GameSettings s;
    s.obstacle_density = density;
    s.obstacle_size = size;
    return s;
}

bool on_border(BITMAP* map, int x, int y)
{
    return x == 0 || y == 0 || x == map->w - 1 || y == map->h - 1;
}

TEST(MapGeneration, DensityZeroDrawsTheBorderAloneAndTakesNoRandomValue)
{
    MapBitmap map;
    std::srand(5);
    create_map(map, settings_with(0, 40));
    int next = std::rand();

    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(getpixel(map, x, y), on_border(map, x, y) ? 3 : 0) << x << "," << y;
        }
    }
    std::srand(5);
    EXPECT_EQ(next, std::rand());
}

struct CountCase {
    int w, h, density, size;
    int values_taken;  // six a obstacle, one obstacle set per whole 100x100 block
};

class ObstacleCount : public testing::TestWithParam<CountCase> {};

TEST_P(ObstacleCount, TakesSixValuesPerObstacle)
{
    const CountCase& c = GetParam();
    MapBitmap map(c.w, c.h);
    std::srand(11);
    create_map(map, settings_with(c.density, c.size));
    int next = std::rand();

    std::srand(11);
    for (int i = 0; i < c.values_taken; ++i) {
        std::rand();
    }
    EXPECT_EQ(next, std::rand());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ObstacleCount,
                         testing::Values(CountCase{320, 240, 10, 40, 360}, CountCase{320, 240, 100, 100, 3600},
                                         CountCase{320, 240, 1, 0, 36}, CountCase{100, 100, 7, 1, 42},
                                         CountCase{99, 240, 50, 40, 0}, CountCase{320, 99, 50, 40, 0}));

// The map's obstacles, drawn from the generator's values taken in the order
// centre column, centre row, first end column and row, second end column and
// row, with each end offset by value % size - size / 2 (no offset at size 0).
class ObstacleShapes : public testing::TestWithParam<int> {};

TEST_P(ObstacleShapes, EndsComeFromTheSequenceInOrderAndAreClipped)
{
    const int size = GetParam();
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        MapBitmap map;
        std::srand(seed);
        create_map(map, settings_with(20, size));

        MapBitmap expected;
        rect(expected, 0, 0, 319, 239, 3);
        std::srand(seed);
        auto offset = [size](int value) { return size == 0 ? 0 : value % size - size / 2; };
        for (int i = 0; i < 120; ++i) {
            int cx = std::rand() % 320;
            int cy = std::rand() % 240;
            int x0 = cx + offset(std::rand());
            int y0 = cy + offset(std::rand());
            int x1 = cx + offset(std::rand());
            int y1 = cy + offset(std::rand());
            line(expected, x0, y0, x1, y1, 3);
        }
        ASSERT_EQ(pixels_of(map), pixels_of(expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ObstacleShapes, testing::Values(0, 1, 2, 41, 100));

TEST(MapGeneration, SegmentsSharingAColumnOrRowAreFullSpans)
{
    // Size 100 on a small map: search seeds for a vertical and a horizontal
    // segment and check every pixel between the ends, off-map ends clipped.
    bool seen_vertical = false;
    bool seen_horizontal = false;
    for (unsigned seed = 1; seed < 2000 && !(seen_vertical && seen_horizontal); ++seed) {
        MapBitmap map(100, 100);
        std::srand(seed);
        create_map(map, settings_with(1, 100));
        std::srand(seed);
        int cx = std::rand() % 100;
        int cy = std::rand() % 100;
        int x0 = cx + std::rand() % 100 - 50;
        int y0 = cy + std::rand() % 100 - 50;
        int x1 = cx + std::rand() % 100 - 50;
        int y1 = cy + std::rand() % 100 - 50;
        if (x0 == x1 && x0 > 0 && x0 < 99) {
            seen_vertical = true;
            for (int y = std::max(std::min(y0, y1), 0); y <= std::min(std::max(y0, y1), 99); ++y) {
                ASSERT_EQ(getpixel(map, x0, y), 3) << seed << " row " << y;
            }
        }
        if (y0 == y1 && y0 > 0 && y0 < 99) {
            seen_horizontal = true;
            for (int x = std::max(std::min(x0, x1), 0); x <= std::min(std::max(x0, x1), 99); ++x) {
                ASSERT_EQ(getpixel(map, x, y0), 3) << seed << " column " << x;
            }
        }
    }
    EXPECT_TRUE(seen_vertical);
    EXPECT_TRUE(seen_horizontal);
}

}  // namespace
