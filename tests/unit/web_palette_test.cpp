// The page's colours are the desktop window's: its table holds the window
// library's default palette, as the library scales it to 8 bits a channel.

#include <gtest/gtest.h>

#include "allegro_fixture.h"
#include "platform/web/palette.h"

namespace {

TEST(WebPalette, HoldsTheLibrarysDefaultPalette)
{
    start_allegro_headless();
    for (int i = 0; i < palette_size; ++i) {
        const RGB& c = default_palette[i];
        EXPECT_EQ(picture_palette[3 * i], _rgb_scale_6[c.r]) << "red of " << i;
        EXPECT_EQ(picture_palette[3 * i + 1], _rgb_scale_6[c.g]) << "green of " << i;
        EXPECT_EQ(picture_palette[3 * i + 2], _rgb_scale_6[c.b]) << "blue of " << i;
    }
}

}  // namespace
