#include "app/menu_session.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>

#include "app/game_run.h"
#include "app/keys_screen.h"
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

// The start screen and the screens and runs it leads to, until the program
// is to end; its exit status.
int run_session(const CommandLine& command, StartMenu& menu, const std::string& settings_path, Sound& sound)
{
    bool warned = false;
    std::time_t last_start = 0;
    for (;;) {
        // Nothing pressed before the screen showed counts on it.
        forget_presses();
        switch (show_start_screen(menu, sound)) {
        case StartChoice::quit:
            return outside_end_status();
        case StartChoice::change_keys: {
            // Kept as each change is made: closing the window on the
            // keys screen loses none.
            show_keys_screen(menu.settings.keys, [&](const std::array<KeySet, player_slots>& keys) {
                menu.settings.keys = keys;
                bind_controls(control_bindings(keys));
                keep_settings(settings_path, menu.settings, warned);
            });
            if (close_requested()) {
                return outside_end_status();
            }
            break;
        }
        case StartChoice::test_keys:
            show_key_test(menu.settings.keys);
            if (close_requested()) {
                return outside_end_status();
            }
            break;
        case StartChoice::play: {
            keep_settings(settings_path, menu.settings, warned);
            auto settings = std::make_unique<GameSettings>();
            settings->player_count = menu.settings.player_count;
            settings->obstacle_density = menu.settings.obstacle_density;
            settings->obstacle_size = menu.settings.obstacle_size;
            // A new seed (and run file) for every run, even two started
            // within a second.
            std::time_t start = std::time(nullptr);
            start = start > last_start ? start : last_start + 1;
            last_start = start;
            // The key that started the run, and a focus lost on the
            // start screen, mean nothing to the game.
            forget_presses();
            take_focus_lost();
            const int status = play_run(command, *settings, start,
                                        RunSetting{true, &sound, &menu.settings.computers, menu.settings.level});
            if (status != 0 || close_requested()) {
                return status;
            }
            // M in play turns sound off or on for the start screen and the
            // settings file as well.
            if (sound_muted(sound) != menu.settings.muted) {
                menu.settings.muted = sound_muted(sound);
                keep_settings(settings_path, menu.settings, warned);
            }
            break;
        }
        }
    }
}
}  // namespace

int run_menu_session(const CommandLine& command, const SavedSettings& saved, const std::string& settings_path)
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
    if (!init_display(sizes.width, sizes.height, command.fullscreen, std::cerr)) {
        return 1;
    }
    // After the display, whose start puts the game's signal handlers in
    // place; one for all the session's runs.
    Sound sound = start_sound(menu.settings.muted);
    const int status = run_session(command, menu, settings_path, sound);
    stop_sound(sound);
    return status;
}
