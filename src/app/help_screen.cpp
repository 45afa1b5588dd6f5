/*
 * Writes the help text onto a page and wraps it as a screen of its own. The draw function composes
 * the whole page again each time it is called, through the references it was given, so seats, key
 * names and pads are looked up anew. The press function closes the screen by marking the top of
 * the stack as done, and on Esc it also tells whoever opened it.
 */
#include "app/help_screen.h"

#include <array>
#include <memory>
#include <cstdio>
#include <string>

#include "app/key_names.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/text_page.h"

namespace {

// The keys' names by slot as the layout in use prints them ("Z S Q D" for
// player 2 on a French keyboard), from the bindings in force.
std::string keys_of(int slot)
{
    // The slot is used as an index unchecked; the loop in draw_help keeps it within player_slots.
    return keys_text(keys_of_bindings(bound_controls())[slot], key_label);
}

}  // namespace

void draw_help(Map& page, const Players& players, const GameSettings& settings, const ComputerTeam* computers,
               HelpFrom from)
{
    const bool start = from == HelpFrom::start_screen;
    TextPage text = start_text_page(page);
    write_line(text, start ? "TRAILS - help" : "TRAILS - paused", page_title_color);
    skip_line(text);
    write_line(text, "Steer your point. Touch nothing", page_text_color);
    write_line(text, "that is not black: border, obstacles,", page_text_color);
    write_line(text, "trails and crash marks all stop you.", page_text_color);
    skip_line(text);
    write_line(text, "Keys: up, down, left, right", page_text_color);
    // The second bound matters if player_count ever exceeds player_slots: the keys and players are
    // indexed by i.
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        char line[48];
        const ComputerPlayer* computer = computers != nullptr ? computer_in_seat(*computers, i) : nullptr;
        if (computer != nullptr) {
            std::snprintf(line, sizeof line, "player %d  computer (%s)", i + 1, level_name(computer->level));
        } else {
            // Key labels can be long; snprintf cuts the line at 47 characters instead of running
            // past the buffer.
            std::snprintf(line, sizeof line, "player %d  %s", i + 1, keys_of(i).c_str());
        }
        write_line(text, line, players[i].color);
        // A computer's seat gets an empty pad name, so it shows no pad line.
        const std::string pad = computer != nullptr ? std::string() : slot_pad_name(i);
        if (!pad.empty()) {
            std::snprintf(line, sizeof line, "          pad: %.25s", pad.c_str());
            write_line(text, line, players[i].color);
        }
    }
    skip_line(text);
    write_line(text, start ? "F1, Space or Enter: back" : "F1, Space or Enter: back to the game", page_title_color);
    write_line(text, "F11: fullscreen or window", page_title_color);
    write_line(text, "M: sound off or on", page_title_color);
    write_line(text, start ? "Esc: quit" : "Esc: end the run", page_title_color);
}

Screen make_help_screen(const Players& players, const GameSettings& settings, const ComputerTeam* computers,
                        HelpFrom from, std::function<void()> on_esc)
{
    Screen screen;
    screen.is_help = true;
    screen.press = [on_esc = std::move(on_esc)](ScreenStack& stack, const ScreenPress& p) {
        Screen& self = *stack.screens.back();
        if (p.key == ScreenKey::esc) {
            // Set before the callback runs, so self is not touched again after on_esc, which is
            // free to change the stack.
            self.done = true;
            if (on_esc) {
                on_esc();
            }
        } else if (p.key == ScreenKey::f1 || p.key == ScreenKey::space || p.key == ScreenKey::enter) {
            self.done = true;
        }
    };
    screen.draw = [&players, &settings, computers, from](Map& picture) {
        draw_help(picture, players, settings, computers, from);
    };
    return screen;
}
