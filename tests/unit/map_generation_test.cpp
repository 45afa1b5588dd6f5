#include <gtest/gtest.h>

#include <cstdlib>

#include "allegro_fixture.h"
#include "play/map_generation.h"

namespace {

// Settings with the given obstacles, the maps' generator seeded by `seed`.
GameSettings settings_with(int density, int size, std::uint32_t seed)
{
    GameSettings s;
    s.obstacle_density = density;
    s.obstacle_size = size;
    seed_map_random(s.map_random, seed);
    return s;
}

// The values a generator seeded by `seed` gives, one after another.
struct Sequence {
    explicit Sequence(std::uint32_t seed) { seed_map_random(random, seed); }
    int operator()() { return next_map_random(random); }
    MapRandom random;
};

bool on_border(BITMAP* map, int x, int y)
{
    return x == 0 || y == 0 || x == map->w - 1 || y == map->h - 1;
}

// The maps' generator gives the C library's own sequence for every seed, so
// that every run recorded while the maps came from rand() still draws the
// same maps. Seeds at the ends of the signed and unsigned ranges included.
TEST(MapRandom, GivesTheCLibrarysSequence)
{
    for (std::uint32_t seed : {0u, 1u, 2u, 42u, 127773u, 1765700000u, 0x7fffffffu, 0x80000000u, 0xfffffffeu,
                               0xffffffffu}) {
        SCOPED_TRACE(seed);
        MapRandom random;
        seed_map_random(random, seed);
        std::srand(seed);
        for (int i = 0; i < 100000; ++i) {
            ASSERT_EQ(next_map_random(random), std::rand()) << "value " << i;
        }
    }
    // A copy goes on exactly where the original stood.
    MapRandom a;
    seed_map_random(a, 9);
    next_map_random(a);
    MapRandom b = a;
    EXPECT_EQ(next_map_random(a), next_map_random(b));
}

TEST(MapGeneration, DensityZeroDrawsTheBorderAloneAndTakesNoRandomValue)
{
    MapBitmap map;
    GameSettings settings = settings_with(0, 40, 5);
    create_map(map, settings);
    int next = next_map_random(settings.map_random);

    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(getpixel(map, x, y), on_border(map, x, y) ? 3 : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(next, Sequence(5)());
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
    GameSettings settings = settings_with(c.density, c.size, 11);
    create_map(map, settings);
    int next = next_map_random(settings.map_random);

    Sequence rand(11);
    for (int i = 0; i < c.values_taken; ++i) {
        rand();
    }
    EXPECT_EQ(next, rand());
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
        GameSettings settings = settings_with(20, size, seed);
        create_map(map, settings);

        MapBitmap expected;
        rect(expected, 0, 0, 319, 239, 3);
        Sequence rand(seed);
        auto offset = [size](int value) { return size == 0 ? 0 : value % size - size / 2; };
        for (int i = 0; i < 120; ++i) {
            int cx = rand() % 320;
            int cy = rand() % 240;
            int x0 = cx + offset(rand());
            int y0 = cy + offset(rand());
            int x1 = cx + offset(rand());
            int y1 = cy + offset(rand());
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
        GameSettings settings = settings_with(1, 100, seed);
        create_map(map, settings);
        Sequence rand(seed);
        int cx = rand() % 100;
        int cy = rand() % 100;
        int x0 = cx + rand() % 100 - 50;
        int y0 = cy + rand() % 100 - 50;
        int x1 = cx + rand() % 100 - 50;
        int y1 = cy + rand() % 100 - 50;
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
