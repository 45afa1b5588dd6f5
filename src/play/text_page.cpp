#include "play/text_page.h"

#include <allegro.h>

namespace {
constexpr int margin = 8;
constexpr int line_height = 12;
}  // namespace

TextPage start_text_page(BITMAP* page)
{
    clear_bitmap(page);
    return TextPage{page, margin};
}

void write_line(TextPage& text, const char* line, int color)
{
    textout_ex(text.page, font, line, margin, text.y, color, 0);
    text.y += line_height;
}

void skip_line(TextPage& text)
{
    text.y += line_height;
}
