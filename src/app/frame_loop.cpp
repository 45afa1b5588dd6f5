#include "app/frame_loop.h"

#include "app/help_screen.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_end.h"
#include "replay/recorder.h"

namespace {

// Takes the presses that came during a frame: F1 asks for the help screen;
// the rest mean nothing in play. Every press is taken, so that none is
// left over for a screen that comes later.
bool help_pressed()
{
    bool help = false;
    ScreenPress press;
    while (take_press(press)) {
        help = help || (press.key == ScreenKey::f1 && !press.repeat);
    }
    return help;
}

}  // namespace

void run_frame_loop(BITMAP* map, Players& players, GameSettings& settings, Recorder* recorder,
                    ComputerTeam* computers)
{
    FrameHooks hooks;
    hooks.game_over = [&](BITMAP* game_map, const FrameReport&) {
        if (recorder != nullptr) {
            record_game_over(*recorder, game_map, players, settings);
        }
    };
    hooks.wait_on_result = [&] { wait_for_continue(settings.player_count == 1); };
    hooks.present = present_frame;
    hooks.controls = [&](const FrameReport& report) {
        handle_input();
        // A computer's seat takes its choice in place of any key held for it;
        // after a game's end the players are set up afresh anyway.
        const ControlKeys keys = take_controls();
        return computers != nullptr && !report.game_over
                   ? merge_computer_controls(*computers, keys, map, players, settings)
                   : keys;
    };
    hooks.frame_end = [&](const FrameReport& report) {
        if (close_requested()) {
            settings.quit = 1;
        }
        if (recorder != nullptr) {
            record_frame(*recorder, report.controls, players, settings);
        }
    };

    for (;;) {
        const FrameReport report = play_frame(map, players, settings, hooks);
        // Both are taken every frame, so that neither is left pending.
        bool help_wanted = help_pressed();
        help_wanted = take_focus_lost() || help_wanted;
        if (settings.quit == 1) {
            return;
        }
        if (help_wanted && !report.new_game_started) {
            show_help(players, settings, computers);
            if (settings.quit == 1) {
                return;
            }
        }
    }
}
