// Writes the glyphs of the library's built-in 8x8 font as a C++ table, so
// that the game draws its text without the library. Run once, by hand:
//   g++ tools/font_table.cpp $(pkg-config --cflags --libs allegro) -o font_table
//   ./font_table > src/play/map_font.cpp
// The map's drawing test proves that the table draws what the library draws.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The UTF-8 bytes of one code point, as the library reads its strings.
void encode(int c, char* out)
{
    usetc(out, c);
    out[ucwidth(c)] = '\0';
}

}  // namespace

int main()
{
    install_allegro(SYSTEM_NONE, &errno, std::atexit);
    set_color_depth(8);
    BITMAP* cell = create_bitmap(8, 8);
    const int ranges = get_font_ranges(font);

    std::printf("// The glyphs of the 8x8 font, taken from the window library's built-in\n"
                "// font by tools/font_table.cpp; not edited by hand.\n"
                "#include \"play/map_font.h\"\n\n"
                "const std::array<FontRange, font_range_count> font_ranges = {{\n");
    int index = 0;
    for (int r = 0; r < ranges; ++r) {
        const int first = get_font_range_begin(font, r);
        const int last = get_font_range_end(font, r);
        std::printf("    {0x%04X, 0x%04X, %d},\n", first, last, index);
        index += last - first + 1;
    }
    std::printf("}};\n\nconst std::array<Glyph, font_glyph_count> font_glyphs = {{\n");
    for (int r = 0; r < ranges; ++r) {
        for (int c = get_font_range_begin(font, r); c <= get_font_range_end(font, r); ++c) {
            char text[8];
            encode(c, text);
            clear_bitmap(cell);
            textout_ex(cell, font, text, 0, 0, 1, 0);
            std::printf("    {{");
            for (int y = 0; y < 8; ++y) {
                int row = 0;
                for (int x = 0; x < 8; ++x) {
                    row = row << 1 | (getpixel(cell, x, y) != 0);
                }
                std::printf("0x%02X%s", row, y < 7 ? ", " : "");
            }
            std::printf("}},  // U+%04X\n", c);
        }
    }
    std::printf("}};\n");
    destroy_bitmap(cell);
    return 0;
}
