#include "platform/picture_colours.h"

namespace {

// The players' trails are indices 14, 2, 1 and 6 (yellow, green, blue,
// brown), their texts 14, 2, 54 and 42 (the lighter blue and orange the
// texts use for contrast), the walls 3 and the crash marks 4. Players in
// yellow, reddish purple, sky blue and vermilion, each at least 5.4:1 on
// black so that the texts stay readable; walls dark grey and crash marks
// white, apart from every player's colour for every common deficiency.
constexpr Rgb yellow{0xF0, 0xE4, 0x42};
constexpr Rgb reddish_purple{0xCC, 0x79, 0xA7};
constexpr Rgb sky_blue{0x56, 0xB4, 0xE9};
constexpr Rgb vermilion{0xD5, 0x5E, 0x00};
constexpr Rgb wall_grey{0x66, 0x66, 0x66};
constexpr Rgb crash_white{0xFF, 0xFF, 0xFF};

constexpr PaletteChange bright_changes[] = {
    {14, yellow}, {2, reddish_purple}, {1, sky_blue}, {54, sky_blue}, {6, vermilion}, {42, vermilion},
    {3, wall_grey}, {4, crash_white},
};

}  // namespace

std::span<const PaletteChange> palette_changes(PictureColours colours)
{
    if (colours == PictureColours::bright) {
        return bright_changes;
    }
    return {};
}
