#include "app/help_screen.h"

#include <allegro.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/screen.h"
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
    return key_label(k.places[0]) + " " + key_label(k.places[1]) + " " + key_label(k.places[2]) + " " +
           key_label(k.places[3]);
}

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
        const std::string pad = computer != nullptr ? std::string() : slot_pad_name(i);
        if (!pad.empty()) {
            std::snprintf(line, sizeof line, "          pad: %.25s", pad.c_str());
            write_line(text, line, players[i].color);
        }
    }
    skip_line(text);
    write_line(text, "F1, Space or Enter: back to the game", page_title_color);
    write_line(text, "F11: fullscreen or window", page_title_color);
    write_line(text, "M: sound off or on", page_title_color);
    write_line(text, "Esc: end the run", page_title_color);
}

void show_help(const Players& players, GameSettings& settings, const OtherPress& other,
               const ComputerTeam* computers)
{
    BITMAP* page = create_bitmap(settings.width, settings.height);
    draw_help(page, players, settings, computers);
    present_frame(page);

    // Only a fresh press goes on: a key held since before the screen
    // opened, and its auto-repeat, do not.
    bool resumed = wait_on_screen([&](const ScreenPress& p) {
        if (p.key == ScreenKey::esc) {
            settings.quit = 1;
            return true;
        }
        if (!p.repeat && (p.key == ScreenKey::f1 || p.key == ScreenKey::space || p.key == ScreenKey::enter)) {
            return true;
        }
        if (other) {
            other(p);
        }
        return false;
    });
    if (!resumed) {
        settings.quit = 1;
    }
    // Focus lost again while paused changes nothing.
    take_focus_lost();
    destroy_bitmap(page);
}
