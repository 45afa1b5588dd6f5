#include "app/help_screen.h"

#include <allegro.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/display.h"
#include "play/controls.h"
#include "play/text_page.h"

namespace {

// The keys' names by slot; empty for the letter keys, which go by their
// place on the keyboard and are named by what the layout in use prints on
// them ("Z S Q D" for player 2 on a French keyboard).
const std::array<const char*, player_slots> key_names = {
    "arrow keys",
    "",
    "keypad 8 5 4 6",
    "",
};

std::string keys_of(int slot)
{
    if (key_names[slot][0] != '\0') {
        return key_names[slot];
    }
    const KeySet& k = player_keys[slot];
    return key_label(k.up) + " " + key_label(k.down) + " " + key_label(k.left) + " " + key_label(k.right);
}

// The keys that take the game back from the help screen.
constexpr std::array<int, 4> resume_keys = {KEY_F1, KEY_SPACE, KEY_ENTER, KEY_ENTER_PAD};

}  // namespace

void draw_help(BITMAP* page, const Players& players, const GameSettings& settings, const ComputerTeam* computers)
{
    TextPage text = start_text_page(page);
    write_line(text, "TRAILS - paused", page_title_color);
    skip_line(text);
    write_line(text, "Steer your point. Touch nothing", page_text_color);
    write_line(text, "that is not black: border, walls,", page_text_color);
    write_line(text, "trails and crash marks all stop you.", page_text_color);
    skip_line(text);
    write_line(text, "Keys: up, down, left, right", page_text_color);
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        char line[48];
        const ComputerPlayer* computer = computers != nullptr ? computer_in_seat(*computers, i) : nullptr;
        if (computer != nullptr) {
            std::snprintf(line, sizeof line, "player %d  computer (%s)", i + 1, level_name(computer->level));
        } else {
            std::snprintf(line, sizeof line, "player %d  %s", i + 1, keys_of(i).c_str());
        }
        write_line(text, line, players[i].color);
    }
    skip_line(text);
    write_line(text, "F1, Space or Enter: back to the game", page_title_color);
    write_line(text, "F11: fullscreen or window", page_title_color);
    write_line(text, "Esc: end the run", page_title_color);
}

void show_help(const Players& players, GameSettings& settings, const ComputerTeam* computers)
{
    BITMAP* page = create_bitmap(settings.width, settings.height);
    draw_help(page, players, settings, computers);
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
