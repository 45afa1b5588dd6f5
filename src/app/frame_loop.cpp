#include "app/frame_loop.h"

#include "app/help_screen.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/result_screens.h"
#include "play/screen.h"
#include "replay/recorder.h"
#include "sound/sound.h"

namespace {

// Takes the presses that came during a frame: F1 asks for the help screen,
// the others go to `other` (M for sound); the rest mean nothing in play.
// Every press is taken, so that none is left over for a screen that comes
// later.
bool help_pressed(const OtherPress& other)
{
    bool help = false;
    ScreenPress press;
    while (take_press(press)) {
        help = help || (press.key == ScreenKey::f1 && !press.repeat);
        other(press);
    }
    return help;
}

}  // namespace

void run_frame_loop(Map& map, Players& players, GameSettings& settings, Recorder* recorder, Sound* sound,
                    ComputerTeam* computers)
{
    // M turns sound off and on, in play and on the result and help screens.
    const OtherPress mute_key = [sound](const ScreenPress& p) {
        if (sound != nullptr && p.key == ScreenKey::mute && !p.repeat) {
            toggle_sound(*sound);
        }
    };
    FrameHooks hooks;
    // A crash sounds right before the picture that first shows its mark: in
    // the frame that ends a game, the last look before the result screen.
    hooks.game_over = [&](const Map& game_map, const FrameReport& report) {
        show_ending_crash(game_map, settings);
        if (sound != nullptr) {
            play_frame_sounds(*sound, report.crashed, true, players, settings);
        }
        if (recorder != nullptr) {
            record_game_over(*recorder, game_map, players, settings);
        }
    };
    hooks.last_look = [&](const Map& shown) { hold_last_look(shown, settings); };
    hooks.result_screen = [&](const Map& shown) { show_result(shown, settings); };
    hooks.wait_on_result = [&] { wait_for_continue(settings.player_count == 1, mute_key); };
    hooks.present = [&](const Map& shown, const FrameReport& report) {
        if (sound != nullptr && !report.game_over) {
            play_frame_sounds(*sound, report.crashed, false, players, settings);
        }
        present_frame(shown);
    };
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
        if (sound != nullptr && report.new_game_started) {
            play_new_game(*sound);
        }
        // Both are taken every frame, so that neither is left pending.
        bool help_wanted = help_pressed(mute_key);
        help_wanted = take_focus_lost() || help_wanted;
        if (settings.quit == 1) {
            return;
        }
        if (help_wanted && !report.new_game_started) {
            show_help(players, settings, mute_key, computers);
            if (settings.quit == 1) {
                return;
            }
        }
    }
}
