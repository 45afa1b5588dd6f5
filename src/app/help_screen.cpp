#include "app/help_screen.h"

#include <allegro.h>

#include <array>
#include <cstdio>

#include "platform/display.h"

namespace {

// Text colours outside the players' own: white and light grey.
constexpr int title_color = 15;
constexpr int text_color = 7;
constexpr int line_height = 12;

const std::array<const char*, player_slots> key_names = {
    "arrow keys",
    "W S A D",
    "keypad 8 5 4 6",
    "I K J L",
};

// The keys that take the game back from the help screen.
constexpr std::array<int, 4> resume_keys = {KEY_F1, KEY_SPACE, KEY_ENTER, KEY_ENTER_PAD};

}  // namespace

void draw_help(BITMAP* page, const Players& players, const GameSettings& settings)
{
    clear_bitmap(page);
    int y = 8;
    auto text = [&](const char* line, int color) {
        textout_ex(page, font, line, 8, y, color, 0);
        y += line_height;
    };
    text("TRAILS - paused", title_color);
    y += line_height;
    text("Steer your point. Touch nothing", text_color);
    text("that is not black: border, walls,", text_color);
    text("trails and crash marks all stop you.", text_color);
    y += line_height;
    text("Keys: up, down, left, right", text_color);
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "player %d  %s", i + 1, key_names[i]);
        text(line, players[i].color);
    }
    y += line_height;
    text("F1, Space or Enter: back to the game", title_color);
    text("Esc: end the run", title_color);
}

void show_help(const Players& players, GameSettings& settings)
{
    BITMAP* page = create_bitmap(settings.width, settings.height);
    draw_help(page, players, settings);
    present_frame(page);

    std::array<bool, resume_keys.size()> was_down{};
    for (std::size_t i = 0; i < resume_keys.size(); ++i) {
        was_down[i] = key[resume_keys[i]] != 0;
    }
    for (;;) {
        handle_input();
        if (key[KEY_ESC] || close_requested()) {
            settings.quit = 1;
            break;
        }
        bool resume = false;
        for (std::size_t i = 0; i < resume_keys.size(); ++i) {
            bool down = key[resume_keys[i]] != 0;
            resume = resume || (down && !was_down[i]);
            was_down[i] = down;
        }
        if (resume) {
            break;
        }
        // Focus lost again while paused changes nothing.
        take_focus_lost();
        pause_ms(50);
    }
    destroy_bitmap(page);
}
