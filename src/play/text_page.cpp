#include "play/text_page.h"

namespace {
constexpr int margin = 8;
constexpr int line_height = 12;
}  // namespace

TextPage start_text_page(Map& page)
{
    clear_map(page);
    return TextPage{&page, margin};
}

void write_line(TextPage& text, const char* line, int color)
{
    draw_text(*text.page, line, margin, text.y, color);
    text.y += line_height;
}

void skip_line(TextPage& text)
{
    text.y += line_height;
}
