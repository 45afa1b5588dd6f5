#include "app/frame_loop.h"

#include <allegro.h>

#include "app/help_screen.h"
#include "platform/display.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/movement.h"
#include "replay/recorder.h"

namespace {

// F1 opens the help screen when it goes down, not while it is held, so the
// key that closed the screen does not open it again.
struct HelpKey {
    bool was_down = false;

    bool pressed()
    {
        bool down = key[KEY_F1] != 0;
        bool fresh = down && !was_down;
        was_down = down;
        return fresh;
    }
};

}  // namespace

void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings, Recorder* recorder,
                    ComputerTeam* computers)
{
    HelpKey help_key;
    for (;;) {
        move_players(map, players, settings);
        draw_players(map, players, settings);
        if (recorder != nullptr && game_is_over(players, settings)) {
            record_game_over(*recorder, map);
        }
        check_game_end(map, players, settings);
        present_frame(map);
        // Keys read now steer the next frame's moves.
        handle_input();
        ControlKeys keys = sample_control_keys();
        if (computers != nullptr) {
            keys = merge_computer_controls(*computers, keys, map, players, settings);
        }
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

        if (settings.quit == 1) {
            return;
        }
        if (settings.new_game == 1) {
            start_new_game(map, players, settings);
        } else if (help_wanted) {
            show_help(players, settings, computers);
            help_key.pressed();  // the key that closed the screen does not reopen it
            if (settings.quit == 1) {
                return;
            }
        }
    }
}
