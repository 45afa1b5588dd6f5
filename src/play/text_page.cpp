#include "play/text_page.h"

#include <allegro.h>

namespace {
constexpr int margin = 8;
constexpr int line_height = 12;
}  // namespace

int text_color(int color)
{
    switch (color) {
    case 1: return 54;   // blue #0000AA (1.6:1) -> #007DFF (5.4:1)
    case 4: return 12;   // red #AA0000 (2.7:1) -> #FF5555 (6.7:1)
    case 6: return 42;   // brown #AA5500 (4.0:1) -> orange #FF7D00 (8.2:1)
    case 8: return 25;   // dark grey #555555 (2.8:1) -> grey #818181 (5.4:1)
    default: return color;
    }
}

TextPage start_text_page(BITMAP* page)
{
    clear_bitmap(page);
    return TextPage{page, margin};
}

void write_line(TextPage& text, const char* line, int color)
{
    textout_ex(text.page, font, line, margin, text.y, text_color(color), 0);
    text.y += line_height;
}

void skip_line(TextPage& text)
{
    text.y += line_height;
}
