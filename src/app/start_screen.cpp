#include "app/start_screen.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>

#include "app/help_screen.h"
#include "app/key_names.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/player.h"
#include "play/screen.h"
#include "play/text_page.h"

namespace {

// The value a choice line changes, and its range.
std::int32_t* value_of(StartMenu& menu, AnswerRange& range)
{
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

void change(StartMenu& menu, int step)
{
    AnswerRange range{};
    if (std::int32_t* value = value_of(menu, range); value != nullptr) {
        *value = std::clamp(*value + step, range.low, range.high);
    }
}

void move(StartMenu& menu, int step)
{
    const int line = static_cast<int>(menu.selected) + step;
    menu.selected = static_cast<StartLine>(std::clamp(line, 0, start_line_count - 1));
}

// Players in their colours, for the key lines and the help screen.
Players coloured_players(const StartMenu& menu, GameSettings& settings)
{
    settings.player_count = menu.settings.player_count;
    Players players{};
    create_players(players, settings);
    return players;
}

}  // namespace

bool start_screen_press(StartMenu& menu, const ScreenPress& press, StartChoice& choice)
{
    switch (press.key) {
    case ScreenKey::up: move(menu, -1); break;
    case ScreenKey::down: move(menu, 1); break;
    case ScreenKey::left: change(menu, -1); break;
    case ScreenKey::right: change(menu, 1); break;
    case ScreenKey::page_down: change(menu, -10); break;
    case ScreenKey::page_up: change(menu, 10); break;
    case ScreenKey::esc:
        if (!press.repeat) {
            choice = StartChoice::quit;
            return true;
        }
        break;
    case ScreenKey::enter:
    case ScreenKey::space:
        if (!press.repeat) {
            choice = menu.selected == StartLine::change_keys ? StartChoice::change_keys
                     : menu.selected == StartLine::test_keys ? StartChoice::test_keys
                                                             : StartChoice::play;
            return true;
        }
        break;
    default: break;
    }
    return false;
}

void draw_start_screen(BITMAP* page, const StartMenu& menu)
{
    GameSettings settings;
    const Players players = coloured_players(menu, settings);
    const SavedSettings& s = menu.settings;

    TextPage text = start_text_page(page);
    write_line(text, "TRAILS", page_title_color);
    skip_line(text);
    struct Choice {
        const char* name;
        std::int32_t value;
        AnswerRange range;
    };
    const Choice choices[] = {
        {"number of players", s.player_count, player_count_range},
        {"obstacles per 100x100", s.obstacle_density, obstacle_density_range},
        {"obstacle size", s.obstacle_size, obstacle_size_range},
    };
    char line[48];
    for (int i = 0; i < start_line_count; ++i) {
        const bool selected = static_cast<int>(menu.selected) == i;
        const char mark = selected ? '>' : ' ';
        if (i < 3) {
            const Choice& c = choices[i];
            std::snprintf(line, sizeof line, "%c %-22s%3d  (%d-%d)", mark, c.name, static_cast<int>(c.value),
                          static_cast<int>(c.range.low), static_cast<int>(c.range.high));
        } else {
            std::snprintf(line, sizeof line, "%c %s", mark, i == 3 ? "change keys" : "test keys");
        }
        write_line(text, line, selected ? page_title_color : page_text_color);
    }
    skip_line(text);
    for (int i = 0; i < s.player_count && i < player_slots; ++i) {
        std::snprintf(line, sizeof line, "player %d  %s", i + 1, keys_text(s.keys[i], key_label).c_str());
        write_line(text, line, players[i].color);
    }
    text.y = 8 + 12 * 14;
    write_line(text, "Up/Down choose, Left/Right change", page_text_color);
    write_line(text, "PgUp/PgDn by 10", page_text_color);
    write_line(text, "Enter or Space: start", page_title_color);
    write_line(text, "F1 help, F11 fullscreen, Esc quit", page_title_color);
}

StartChoice show_start_screen(StartMenu& menu)
{
    GameSettings settings;
    BITMAP* page = create_bitmap(settings.width, settings.height);
    StartChoice choice = StartChoice::quit;
    bool help_wanted = false;
    for (;;) {
        draw_start_screen(page, menu);
        present_frame(page);
        const bool left = wait_on_screen({.on_press = [&](const ScreenPress& p) {
            if (p.key == ScreenKey::f1 && !p.repeat) {
                help_wanted = true;
                return true;
            }
            StartMenu before = menu;
            if (start_screen_press(menu, p, choice)) {
                return true;
            }
            // Shown again only when it changed; the next press waits.
            if (before.selected != menu.selected || before.settings.player_count != menu.settings.player_count ||
                before.settings.obstacle_density != menu.settings.obstacle_density ||
                before.settings.obstacle_size != menu.settings.obstacle_size) {
                draw_start_screen(page, menu);
                present_frame(page);
            }
            return false;
        },
                                           .on_time = {}});
        if (!left) {
            choice = StartChoice::quit;
            break;
        }
        if (!help_wanted) {
            break;
        }
        help_wanted = false;
        const Players players = coloured_players(menu, settings);
        show_help(players, settings, {}, nullptr, HelpFrom::start_screen);
        if (settings.quit == 1) {
            choice = StartChoice::quit;
            break;
        }
    }
    destroy_bitmap(page);
    return choice;
}
