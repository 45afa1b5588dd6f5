/*
 * Writes lines of text down a cleared picture, with TextPage carrying the row from one call to the
 * next; no line is wrapped, and lines below the picture are clipped.
 */
#include "play/text_page.h"

namespace {
constexpr int margin = 8;
constexpr int line_height = 12;
}  // namespace

int text_color(int color)
{
    // No replacement is itself replaced, so a colour passed through twice comes out the same.
    switch (color) {
    case 1: return 54;   // blue #0000AA (1.6:1) -> #007DFF (5.4:1)
    case 4: return 12;   // red #AA0000 (2.7:1) -> #FF5555 (6.7:1)
    case 6: return 42;   // brown #AA5500 (4.0:1) -> orange #FF7D00 (8.2:1)
    case 8: return 25;   // dark grey #555555 (2.8:1) -> grey #818181 (5.4:1)
    default: return color;
    }
}

void lighten_texts(Map& page)
{
    for (std::uint8_t& pixel : page.pixels) {
        pixel = static_cast<std::uint8_t>(text_color(pixel));
    }
}

TextPage start_text_page(Map& page)
{
    clear_map(page);
    return TextPage{&page, margin};
}

void write_line(TextPage& text, const char* line, int color)
{
    draw_text(*text.page, line, margin, text.y, text_color(color));
    text.y += line_height;
}

void skip_line(TextPage& text)
{
    text.y += line_height;
}
