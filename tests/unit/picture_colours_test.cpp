// The bright colours: each player's texts in its trail's colour, and the
// four players, the walls and the crash marks told apart by eyes with each
// of the common colour-vision deficiencies, as simulated by Machado,
// Oliveira and Fernandes (2009) at full severity.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "platform/picture_colours.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "play/movement.h"
#include "play/player.h"
#include "play/text_page.h"

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

struct Sight {
    const char* name;
    Matrix m;
};

const Sight sights[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

// The colour an index is presented in: the default palette's, scaled to 8
// bits as the library scales it, unless the colours change it.
Rgb presented(int index, PictureColours colours)
{
    const RGB& d = default_palette[index];
    Rgb c{static_cast<std::uint8_t>(_rgb_scale_6[d.r]), static_cast<std::uint8_t>(_rgb_scale_6[d.g]),
          static_cast<std::uint8_t>(_rgb_scale_6[d.b])};
    for (const PaletteChange& change : palette_changes(colours)) {
        if (change.index == index) {
            c = change.colour;
        }
    }
    return c;
}

// CIELAB of `c` as seen with `sight`.
std::array<double, 3> lab_seen(Rgb c, const Sight& sight)
{
    auto linear = [](std::uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const std::array<double, 3> in = {linear(c.r), linear(c.g), linear(c.b)};
    std::array<double, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int j = 0; j < 3; ++j) {
            v += sight.m[i][j] * in[j];
        }
        rgb[i] = std::clamp(v, 0.0, 1.0);
    }
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.9505;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.089;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double difference(Rgb a, Rgb b, const Sight& sight)
{
    const auto p = lab_seen(a, sight), q = lab_seen(b, sight);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

struct Role {
    std::string name;
    int index;
};

std::vector<Role> roles()
{
    GameSettings settings;
    settings.player_count = 4;
    Players players{};
    create_players(players, settings);
    std::vector<Role> r;
    for (int i = 0; i < player_slots; ++i) {
        r.push_back({"player " + std::to_string(i + 1), players[i].color});
    }
    r.push_back({"walls", settings.wall_color});
    r.push_back({"crash marks", crash_color});
    return r;
}

TEST(PictureColours, TheDesignsAreTheDefaultPalette)
{
    EXPECT_TRUE(palette_changes(PictureColours::design).empty());
}

// The smallest CIELAB distance between two of `r` in `colours`, with its
// pair and sight.
double closest(const std::vector<Role>& r, PictureColours colours, std::string& which)
{
    double least = 1e9;
    for (const Sight& sight : sights) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            for (std::size_t j = i + 1; j < r.size(); ++j) {
                const double d = difference(presented(r[i].index, colours), presented(r[j].index, colours), sight);
                if (d < least) {
                    least = d;
                    which = r[i].name + " and " + r[j].name + " with " + sight.name;
                }
            }
        }
    }
    return least;
}

// Far enough apart in every sight to be told at a glance: a CIELAB
// distance of 20 or more (2 is about the least anyone notices), where the
// design's brown and green players stand about 10 apart for deuteranopia.
TEST(PictureColours, BrightOnesAreToldApartWithEachCommonDeficiency)
{
    start_allegro_headless();
    const std::vector<Role> r = roles();
    std::string which;
    EXPECT_LT(closest(r, PictureColours::design, which), 20.0) << "the measure tells no fault of the design's";
    EXPECT_GE(closest(r, PictureColours::bright, which), 20.0) << which;
    for (const Sight& sight : sights) {
        // Nothing here is black, the map's background.
        for (const Role& role : r) {
            EXPECT_GE(difference(presented(role.index, PictureColours::bright), Rgb{}, sight), 30.0)
                << role.name << " on black with " << sight.name;
        }
    }
}

// A player's texts, in the lighter colour the design's palette needs for
// them, show in the player's bright colour.
TEST(PictureColours, BrightPlayersTextsAreInTheirTrailsColour)
{
    start_allegro_headless();
    for (const Role& role : roles()) {
        if (role.name.rfind("player", 0) == 0) {
            EXPECT_EQ(presented(text_color(role.index), PictureColours::bright),
                      presented(role.index, PictureColours::bright))
                << role.name;
        }
    }
}

}  // namespace
