// Writes the window library's default palette, as its window shows it (8
// bits a channel), as a C++ table, so that the page shows the game's
// colours without the library. Run once, by hand:
//   g++ tools/palette_table.cpp $(pkg-config --cflags --libs allegro) -o palette_table
//   ./palette_table > src/platform/web/palette.cpp
// A unit test proves that the table holds the library's colours.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main()
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    std::printf("// The window library's default palette at 8 bits a channel, taken from the\n"
                "// library by tools/palette_table.cpp; not edited by hand.\n"
                "#include \"platform/web/palette.h\"\n\n"
                "const std::array<std::uint8_t, 3 * palette_size> picture_palette = {{\n");
    for (int i = 0; i < PAL_SIZE; ++i) {
        const RGB& c = default_palette[i];
        std::printf("    %3d, %3d, %3d,  // %d\n", _rgb_scale_6[c.r], _rgb_scale_6[c.g], _rgb_scale_6[c.b], i);
    }
    std::printf("}};\n");
    return 0;
}
