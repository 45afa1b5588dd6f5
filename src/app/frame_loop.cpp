#include "app/frame_loop.h"

#include <allegro.h>

#include "app/help_screen.h"
#include "platform/display.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/movement.h"
#include "replay/recorder.h"
#include "sound/sound.h"

namespace {

// F1 opens the help screen when it goes down, not while it is held, so the
// key that closed the screen does not open it again. M likewise.
struct FreshKey {
    int code;
    bool was_down = false;

    bool pressed()
    {
        bool down = key[code] != 0;
        bool fresh = down && !was_down;
        was_down = down;
        return fresh;
    }
};

// The result screen's wait, with M switching sound as it waits.
void wait_on_result(Sound& sound, FreshKey& mute_key)
{
    for (;;) {
        handle_input();
        if (key[KEY_SPACE] || key[KEY_ENTER] || key[KEY_ENTER_PAD] || key[KEY_ESC] || close_requested()) {
            return;
        }
        if (mute_key.pressed()) {
            toggle_sound(sound);
        }
        pause_ms(50);
    }
}

}  // namespace

void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings, Recorder* recorder, Sound* sound)
{
    FreshKey help_key{KEY_F1};
    FreshKey mute_key{KEY_M};
    for (;;) {
        const Players before = players;
        move_players(map, players, settings);
        draw_players(map, players, settings);
        const bool over = game_is_over(players, settings);
        if (recorder != nullptr && over) {
            record_game_over(*recorder, map);
        }
        if (sound != nullptr) {
            play_frame_sounds(*sound, crashes_in_frame(before, players, settings), over, players, settings);
            check_game_end(map, players, settings, [&] { wait_on_result(*sound, mute_key); });
        } else {
            check_game_end(map, players, settings);
        }
        present_frame(map);
        // Keys read now steer the next frame's moves.
        handle_input();
        const ControlKeys keys = sample_control_keys();
        apply_controls(keys, players, settings);
        if (close_requested()) {
            settings.quit = 1;
        }
        if (recorder != nullptr) {
            record_frame(*recorder, keys, players, settings);
        }
        // Both are taken every frame, so that neither is left pending.
        bool help_wanted = help_key.pressed();
        help_wanted = take_focus_lost() || help_wanted;
        if (mute_key.pressed() && sound != nullptr) {
            toggle_sound(*sound);
        }

        if (settings.quit == 1) {
            return;
        }
        if (settings.new_game == 1) {
            start_new_game(map, players, settings);
            if (sound != nullptr) {
                play_new_game(*sound);
            }
        } else if (help_wanted) {
            show_help(players, settings, sound);
            mute_key.pressed();
            help_key.pressed();  // the key that closed the screen does not reopen it
            if (settings.quit == 1) {
                return;
            }
        }
    }
}
