// The sums that size the window and place the picture in it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/window_fit.h"

namespace {

struct OpeningCase {
    const char* name;
    int desk_w, desk_h;
    int monitor_w, monitor_h;
    int scale;
};

void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpeningScale : public testing::TestWithParam<OpeningCase> {};

// The largest whole factor that fits 90 % of the desktop and the whole of
// the monitor the window opens on; never less than 1.
TEST_P(OpeningScale, LargestWholeFactorThatFitsTheDesktopAndTheMonitor)
{
    const OpeningCase& c = GetParam();
    EXPECT_EQ(opening_scale(320, 240, c.desk_w, c.desk_h, c.monitor_w, c.monitor_h), c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, OpeningScale,
    testing::Values(
        // One monitor: 90 % of it decides.
        OpeningCase{"TooSmallForTheWholePicture", 200, 150, 200, 150, 1},
        OpeningCase{"Tiny", 400, 300, 400, 300, 1},
        OpeningCase{"JustUnderTwiceAt90Percent", 711, 533, 711, 533, 1},
        OpeningCase{"TwiceAt90Percent", 712, 534, 712, 534, 2},
        OpeningCase{"Xga", 1024, 768, 1024, 768, 2},
        OpeningCase{"Sxga", 1280, 1024, 1280, 1024, 3},
        OpeningCase{"FullHd", 1920, 1080, 1920, 1080, 4},
        OpeningCase{"Uhd", 3840, 2160, 3840, 2160, 8},
        // Two monitors side by side: the desktop's height decides.
        OpeningCase{"TwoFullHdSideBySide", 3840, 1080, 1920, 1080, 4},
        // Stacked: the desktop would take 5, the monitor holds only 4.
        OpeningCase{"TwoFullHdStacked", 1920, 2160, 1920, 1080, 4},
        // A small monitor beside a large one: the window opens on the small one.
        OpeningCase{"SmallMonitorBesideALargeOne", 3840, 2160, 1024, 768, 3},
        OpeningCase{"MonitorSmallerThanThePicture", 3840, 2160, 300, 200, 1}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    int w, h;
    Placement placement;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlacePicture : public testing::TestWithParam<PlaceCase> {};

// The largest whole factor that fits the area, centred; what is left over
// on an odd side goes right and down.
TEST_P(PlacePicture, LargestWholeFactorCentred)
{
    const PlaceCase& c = GetParam();
    const Placement p = place_picture(320, 240, c.w, c.h);
    EXPECT_EQ(p.scale, c.placement.scale);
    EXPECT_EQ(p.x, c.placement.x);
    EXPECT_EQ(p.y, c.placement.y);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, PlacePicture,
    testing::Values(PlaceCase{"ThePictureItself", 320, 240, {1, 0, 0}},
                    PlaceCase{"OneShortOfTwice", 639, 479, {1, 159, 119}},
                    PlaceCase{"Twice", 640, 480, {2, 0, 0}},
                    PlaceCase{"TwiceAndOneMore", 641, 481, {2, 0, 0}},
                    PlaceCase{"TwiceAndThreeMore", 643, 483, {2, 1, 1}},
                    PlaceCase{"WideFullscreen", 1920, 1080, {4, 320, 60}},
                    PlaceCase{"Laptop", 1366, 768, {3, 203, 24}},
                    PlaceCase{"Tall", 640, 1200, {2, 0, 360}},
                    PlaceCase{"Maximised", 1024, 740, {3, 32, 10}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// The window shows its own length of the library's screen, never more than
// the screen and never nothing.
TEST(ShownLength, TheWindowsLengthWithinTheScreen)
{
    const struct {
        int window, room, shown;
    } cases[] = {
        {640, 1024, 640}, {1024, 1024, 1024}, {1600, 1024, 1024}, {0, 1024, 1}, {-5, 1024, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_length(c.window, c.room), c.shown) << c.window << " of " << c.room;
    }
}

}  // namespace
