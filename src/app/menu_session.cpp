#include "app/menu_session.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>

#include "app/game_run.h"
#include "app/help_screen.h"
#include "app/keys_screen.h"
#include "app/main_loop.h"
#if TRAILS_ONLINE
#include "app/online_run.h"
#endif
#include "app/start_screen.h"
#include "platform/display.h"
#include "platform/input.h"
#include "sound/sound.h"

namespace {

// Keeps the settings file up to date; a file that cannot be written never
// stops the game, and says so once.
void keep_settings(const std::string& path, const SavedSettings& settings, bool& warned)
{
    std::string error;
    if (!path.empty() && !save_settings(path, settings, error) && !warned) {
        std::cerr << "trails: the settings were not saved to " << path << ": " << error << '\n';
        warned = true;
    }
}

// The exit status when the program is asked to end from outside.
int outside_end_status()
{
    const int signal = ending_signal();
    return signal != 0 ? 128 + signal : 0;
}

// Starts a run with the menu's choices: its screen goes over the start
// screen, which is back when the run ends.
void start_run(ScreenStack& stack, const std::shared_ptr<MenuSession>& session)
{
    StartMenu& menu = session->menu;
    keep_settings(session->settings_path, menu.settings, session->warned);
    GameSettings answers;
    answers.player_count = menu.settings.player_count;
    answers.obstacle_density = menu.settings.obstacle_density;
    answers.obstacle_size = menu.settings.obstacle_size;
    // A new seed (and run file) for every run, even two started within a
    // second.
    std::time_t start = std::time(nullptr);
    start = start > session->last_start ? start : session->last_start + 1;
    session->last_start = start;
    // The key that started the run, and a focus lost on the start screen,
    // mean nothing to the game.
    forget_presses();
    take_focus_lost();
    start_run_screen(stack, session->command, answers, start,
                     RunSetting{true, &session->sound, &menu.settings.computers, menu.settings.level},
                     [session](int status) {
                         session->status = status;
                         // Nothing pressed before the start screen shows
                         // again counts on it.
                         forget_presses();
                     });
}

void start_screen_pressed(ScreenStack& stack, const std::shared_ptr<MenuSession>& session, const ScreenPress& p)
{
    StartMenu& menu = session->menu;
    Sound& sound = session->sound;
    const StartMenu before = menu;
    StartChoice choice = StartChoice::quit;
    if (start_screen_press(menu, p, choice)) {
        switch (choice) {
        case StartChoice::quit:
            stack.screens.back()->done = true;
            break;
        case StartChoice::change_keys:
            // Kept as each change is made: closing the window on the keys
            // screen loses none.
            push_screen(stack, make_keys_screen(menu.settings.keys,
                                                [session](const std::array<KeySet, player_slots>& keys) {
                                                    session->menu.settings.keys = keys;
                                                    bind_controls(control_bindings(keys));
                                                    keep_settings(session->settings_path, session->menu.settings,
                                                                  session->warned);
                                                }));
            break;
        case StartChoice::test_keys:
            push_screen(stack, make_key_test_screen(menu.settings.keys));
            break;
        case StartChoice::play:
            start_run(stack, session);
            break;
        case StartChoice::online: {
#if TRAILS_ONLINE
            // The start screen's players, computers, level and map.
            OnlineChoice base;
            base.players = menu.settings.player_count;
            base.computers = 0;
            for (int seat = 0; seat < base.players && seat < player_slots; ++seat) {
                base.computers += menu.settings.computers[seat] ? 1 : 0;
            }
            base.level = menu.settings.level;
            base.port = session->command.port;
            base.answers.obstacle_density = menu.settings.obstacle_density;
            base.answers.obstacle_size = menu.settings.obstacle_size;
            push_screen(stack, make_online_menu_screen(session->command, base, &session->sound));
#endif
            break;
        }
        }
        return;
    }
    if (before.settings.colours != menu.settings.colours) {
        // Seen at once, and kept at once like a key changed.
        present_in_colours(menu.settings.colours);
        keep_settings(session->settings_path, menu.settings, session->warned);
        play_tick(sound);
    } else if (before.settings.muted != menu.settings.muted) {
        // Turned on, the tick says so.
        set_sound_muted(sound, menu.settings.muted);
        play_tick(sound);
    } else if (before.selected != menu.selected) {
        play_tick(sound);
    }
}

}  // namespace

Screen make_start_screen(const std::shared_ptr<MenuSession>& session)
{
    Screen screen;
    screen.takes_repeats = true;
    screen.press = [session](ScreenStack& stack, const ScreenPress& p) { start_screen_pressed(stack, session, p); };
    screen.step = [session](ScreenStack& stack) {
        StartMenu& menu = session->menu;
        // A run ended by a signal ends the program.
        if (session->status != 0) {
            stack.screens.back()->done = true;
            return;
        }
        // M, on this screen or in a run, turns sound off or on for the
        // start screen and the settings file as well; turned on here, the
        // tick says so.
        if (sound_muted(session->sound) != menu.settings.muted) {
            menu.settings.muted = sound_muted(session->sound);
            if (!menu.settings.muted) {
                play_tick(session->sound);
            }
            keep_settings(session->settings_path, menu.settings, session->warned);
        }
        // Pads seat only the people taking part: a pad beyond them waits
        // for a free seat, and the keys screen moves pads among them.
        take_pads_for_players(menu.settings.player_count, menu.settings.computers);
    };
    screen.draw = [session](Map& picture) { draw_start_screen(picture, session->menu); };
    screen.help = [session]() {
        session->help_players = start_menu_players(session->menu, session->help_settings);
        session->help_computers = start_menu_computers(session->menu, 0);
        return make_help_screen(session->help_players, session->help_settings, &session->help_computers,
                                HelpFrom::start_screen, [session] { session->status = -1; });
    };
    return screen;
}

std::shared_ptr<MenuSession> open_menu_session(const CommandLine& command, const SavedSettings& saved,
                                               const std::string& settings_path, ScreenStack& stack)
{
    StartMenu menu;
    menu.settings = saved;
    menu.settings.player_count = command.answers.player_count.value_or(saved.player_count);
    menu.settings.obstacle_density = command.answers.obstacle_density.value_or(saved.obstacle_density);
    menu.settings.obstacle_size = command.answers.obstacle_size.value_or(saved.obstacle_size);
    // --computers N preselects the last N of the players (0: none), --level
    // their level, --mute sound off; without them the file's choices stand.
    if (command.computers_given) {
        menu.settings.computers = {};
        const int players = std::clamp(static_cast<int>(menu.settings.player_count), 0, player_slots);
        for (int slot = std::max(players - command.computers, 0); slot < players; ++slot) {
            menu.settings.computers[slot] = true;
        }
    }
    if (command.level_given) {
        menu.settings.level = command.level;
    }
    if (command.mute) {
        menu.settings.muted = true;
    }

    const GameSettings sizes;
    present_in_colours(menu.settings.colours);
    if (!init_display(sizes.width, sizes.height, command.fullscreen, std::cerr)) {
        return nullptr;
    }
    // After the display, whose start puts the game's signal handlers in
    // place; one for all the session's runs.
    auto session = std::make_shared<MenuSession>();
    session->command = command;
    session->menu = menu;
    session->settings_path = settings_path;
    session->sound = start_sound(menu.settings.muted);
    stack.sound = &session->sound;
    push_screen(stack, make_start_screen(session));
    // Nothing pressed before the screen showed counts on it.
    forget_presses();
    return session;
}

int run_menu_session(const CommandLine& command, const SavedSettings& saved, const std::string& settings_path)
{
    ScreenStack stack;
    const std::shared_ptr<MenuSession> session = open_menu_session(command, saved, settings_path, stack);
    if (!session) {
        return 1;
    }
    run_screens(stack);
    stop_sound(session->sound);
    return session->status > 0 ? session->status : outside_end_status();
}
