/*
 * Runs the start menu as plain state with functions on it: start_screen_press changes the menu or
 * ends it with a choice, and draw_start_screen paints the whole page from the menu without
 * changing it. Both go by the selected StartLine, whose numeric order carries meaning: the three
 * number lines come first and the player lines last, one for each player taking part. Settings are
 * changed in place in the menu; saving them and acting on the choice are left to the caller.
 */
#include "app/start_screen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/help_screen.h"
#include "app/key_names.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/player.h"
#include "play/screen.h"
#include "play/text_page.h"
#include "sound/sound.h"

namespace {

#ifndef TRAILS_ONLINE
// Has to be a number even when off, because it is used in an ordinary `if` as well as in #if.
#define TRAILS_ONLINE 0
#endif

// On the title's line: the way to online play.
[[maybe_unused]] constexpr const char* online_hint = "O: play online";

// The value a choice line changes, and its range.
std::int32_t* value_of(StartMenu& menu, AnswerRange& range)
{
    // Null means that the selected line holds no number; `range` is then left as it was.
    switch (menu.selected) {
    case StartLine::players:
        range = player_count_range;
        return &menu.settings.player_count;
    case StartLine::obstacles:
        range = obstacle_density_range;
        return &menu.settings.obstacle_density;
    case StartLine::size:
        range = obstacle_size_range;
        return &menu.settings.obstacle_size;
    default:
        return nullptr;
    }
}

// The seat a player's line stands for, -1 on any other line.
int seat_of(StartLine line)
{
    // Relies on the player lines following each other from player1 in slot order: the line two
    // after player1 is seat 2.
    const int n = static_cast<int>(line) - static_cast<int>(StartLine::player1);
    return n >= 0 && n < player_slots ? n : -1;
}

// The levels a person can choose, in the order Left and Right go through.
constexpr ComputerLevel chosen_levels[] = {ComputerLevel::easy, ComputerLevel::normal, ComputerLevel::hard};

void switch_colours(StartMenu& menu)
{
    menu.settings.colours =
        menu.settings.colours == PictureColours::bright ? PictureColours::design : PictureColours::bright;
}

// Tries the kinds of line in turn: numbers, the level, then the switches. A number moves by the
// whole step and stops at the ends of its range, so 95 obstacles and a step of 10 give 100. Lines
// such as change keys match nothing and do nothing.
void change(StartMenu& menu, int step, bool repeat)
{
    AnswerRange range{};
    if (std::int32_t* value = value_of(menu, range); value != nullptr) {
        *value = std::clamp(*value + step, range.low, range.high);
        return;
    }
    if (menu.selected == StartLine::level) {
        // The search stops at 2 even without a match, so a level outside the list is treated as
        // hard.
        int at = 0;
        while (at < 2 && chosen_levels[at] != menu.settings.level) {
            ++at;
        }
        // Only the sign of the step counts, so Page Up goes from easy to normal and not further. A
        // held key moves the level too, as repeats are turned away only below.
        menu.settings.level = chosen_levels[std::clamp(at + (step > 0 ? 1 : -1), 0, 2)];
        return;
    }
    // A switch flips once a press, not with the key's auto-repeat.
    if (repeat) {
        return;
    }
    if (menu.selected == StartLine::sound) {
        menu.settings.muted = !menu.settings.muted;
    } else if (menu.selected == StartLine::colours) {
        switch_colours(menu);
    } else if (const int seat = seat_of(menu.selected); seat >= 0) {
        menu.settings.computers[seat] = !menu.settings.computers[seat];
    }
}

void move(StartMenu& menu, int step)
{
    // The selection stops at both ends and does not wrap. The player count changes only while its
    // own line is selected, so lowering it cannot leave the selection on a player line that has
    // gone.
    const int line = static_cast<int>(menu.selected) + step;
    menu.selected = static_cast<StartLine>(std::clamp(line, 0, start_line_count(menu) - 1));
}

// Players in their colours, for the key lines and the help screen.
Players coloured_players(const StartMenu& menu, GameSettings& settings)
{
    // The count must be in place before create_players gets `settings`; the caller's object keeps
    // this change.
    settings.player_count = menu.settings.player_count;
    Players players{};
    create_players(players, settings);
    return players;
}

}  // namespace

Players start_menu_players(const StartMenu& menu, GameSettings& settings)
{
    return coloured_players(menu, settings);
}

int start_line_count(const StartMenu& menu)
{
    // player1's number equals the count of lines before it, and each player taking part adds one.
    // With 2 players the last line is player 2's.
    return static_cast<int>(StartLine::player1) + std::clamp(static_cast<int>(menu.settings.player_count), 0, player_slots);
}

ComputerTeam start_menu_computers(const StartMenu& menu, std::uint32_t run_seed)
{
    return make_computer_team_of_seats(menu.settings.player_count, menu.settings.computers, menu.settings.level,
                                       run_seed);
}

// True means that the menu is finished and `choice` is set; on false `choice` has not been
// touched.
bool start_screen_press(StartMenu& menu, const ScreenPress& press, StartChoice& choice)
{
    switch (press.key) {
    case ScreenKey::up: move(menu, -1); break;
    case ScreenKey::down: move(menu, 1); break;
    case ScreenKey::left: change(menu, -1, press.repeat); break;
    case ScreenKey::right: change(menu, 1, press.repeat); break;
    case ScreenKey::page_down: change(menu, -10, press.repeat); break;
    case ScreenKey::page_up: change(menu, 10, press.repeat); break;
    case ScreenKey::mute:
        menu.settings.muted = !menu.settings.muted;
        break;
    case ScreenKey::esc:
        choice = StartChoice::quit;
        return true;
    case ScreenKey::enter:
    case ScreenKey::space:
        // On the two switch lines Enter and Space flip the switch as Left and Right do. On the
        // lines for changing and testing keys they open those, and on all others they start the
        // game.
        if (menu.selected == StartLine::sound) {
            menu.settings.muted = !menu.settings.muted;
            break;
        }
        if (menu.selected == StartLine::colours) {
            switch_colours(menu);
            break;
        }
        choice = menu.selected == StartLine::change_keys ? StartChoice::change_keys
                 : menu.selected == StartLine::test_keys ? StartChoice::test_keys
                                                         : StartChoice::play;
        return true;
    default:
        // The key labelled O, wherever the layout puts it: online play
        // (where the game has it: not in a browser yet).
        if (TRAILS_ONLINE && press.keycode >= 0 && !press.repeat && key_label(key_place(press.keycode)) == "O") {
            choice = StartChoice::online;
            return true;
        }
        break;
    }
    return false;
}

void draw_start_screen(Map& page, const StartMenu& menu)
{
    GameSettings settings;
    const Players players = coloured_players(menu, settings);
    const SavedSettings& s = menu.settings;

    TextPage text = start_text_page(page);
#if TRAILS_ONLINE
    // Right-aligned: 14 characters of 8 pixels and a margin of 8 start the hint 120 pixels before
    // map_width. It is drawn before the title, while text.y is still the title's line.
    draw_text(page, online_hint, map_width - 8 - 8 * static_cast<int>(std::char_traits<char>::length(online_hint)),
              text.y, text_color(page_text_color));
#endif
    write_line(text, "TRAILS", page_title_color);
    skip_line(text);
    struct Choice {
        const char* name;
        std::int32_t value;
        AnswerRange range;
    };
    // The order must match the first three StartLine values, because the loop below turns the
    // index into the line.
    const Choice choices[] = {
        {"number of players", s.player_count, player_count_range},
        {"obstacles per 100x100", s.obstacle_density, obstacle_density_range},
        {"obstacle size", s.obstacle_size, obstacle_size_range},
    };
    char line[64];
    auto mark_of = [&](StartLine l) { return menu.selected == l ? '>' : ' '; };
    auto color_of = [&](StartLine l) { return menu.selected == l ? page_title_color : page_text_color; };
    for (int i = 0; i < 3; ++i) {
        const auto l = static_cast<StartLine>(i);
        const Choice& c = choices[i];
        // The mark, a blank and the name padded to 22 put the value at column 24. The level, sound
        // and colours rows use the same padding, so the values line up.
        std::snprintf(line, sizeof line, "%c %-22s%3d  (%d-%d)", mark_of(l), c.name, static_cast<int>(c.value),
                      static_cast<int>(c.range.low), static_cast<int>(c.range.high));
        write_line(text, line, color_of(l));
    }
    std::snprintf(line, sizeof line, "%c %-22s%s", mark_of(StartLine::level), "computer level", level_name(s.level));
    write_line(text, line, color_of(StartLine::level));
    std::snprintf(line, sizeof line, "%c %-22s%s", mark_of(StartLine::sound), "sound", s.muted ? "off" : "on");
    write_line(text, line, color_of(StartLine::sound));
    std::snprintf(line, sizeof line, "%c %-22s%s", mark_of(StartLine::colours), "colours",
                  colours_name(s.colours));
    write_line(text, line, color_of(StartLine::colours));
    std::snprintf(line, sizeof line, "%c change keys", mark_of(StartLine::change_keys));
    write_line(text, line, color_of(StartLine::change_keys));
    std::snprintf(line, sizeof line, "%c test keys", mark_of(StartLine::test_keys));
    write_line(text, line, color_of(StartLine::test_keys));
    // Bounded by player_slots as well, since the seats and keys read below have just that many
    // entries.
    for (int i = 0; i < s.player_count && i < player_slots; ++i) {
        const auto l = static_cast<StartLine>(static_cast<int>(StartLine::player1) + i);
        if (s.computers[i]) {
            std::snprintf(line, sizeof line, "%c player %d  computer (%s)", mark_of(l), i + 1, level_name(s.level));
        } else {
            std::snprintf(line, sizeof line, "%c player %d  keys  %s", mark_of(l), i + 1,
                          keys_text(s.keys[i], key_label).c_str());
        }
        write_line(text, line, players[i].color);
        // The pad's name just under its player's line, so that four players
        // with four pads still leave room for the keys of this screen.
        if (const std::string pad = slot_pad_name(i); !pad.empty()) {
            // The 12 blanks put this under the word "keys" above. With "pad: " and at most 22
            // characters of the name the line is no longer than 39.
            std::snprintf(line, sizeof line, "            pad: %.22s", pad.c_str());
            text.y -= 3;
            write_line(text, line, players[i].color);
        }
    }
    // The last two lines start at a fixed height, 8 + 12 * 17 = 212 of the picture's 240, however
    // many player and pad lines came before.
    text.y = 8 + 12 * 17;
    write_line(text, "Arrows choose and change, PgUp/PgDn 10", page_text_color);
    write_line(text, "Enter start, F1 help, M sound, Esc quit", page_title_color);
}

