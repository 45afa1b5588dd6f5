#include "app/frame_loop.h"

#include <memory>

#include "app/help_screen.h"
#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/result_screens.h"
#include "play/screen.h"
#include "play/text_page.h"
#include "replay/recorder.h"
#include "sound/sound.h"

namespace {

// How many frames go by for each one shown while the computers play on
// alone.
constexpr int computers_alone_speed = 8;

// What the result screens say under their texts, and the mark of a game
// the computers play on alone fast.
constexpr const char* result_hint = "Space or Enter: next game, Esc: end";
constexpr const char* computers_alone_mark = "computers playing on: x8";

// Takes the presses that came during a frame: F1 asks for the help screen,
// the others go to `other` (M for sound); the rest mean nothing in play.
// Every press is taken, so that none is left over for a screen that comes
// later. `pressed` is set when any key was pressed afresh.
bool help_pressed(const OtherPress& other, bool& pressed)
{
    bool help = false;
    ScreenPress press;
    while (take_press(press)) {
        help = help || (press.key == ScreenKey::f1 && !press.repeat);
        pressed = pressed || !press.repeat;
        other(press);
    }
    return help;
}

// Whether the game has people in it and every one of them is out, while
// computers play on: nobody's key can change anything any more.
bool only_computers_in_play(const Players& players, const GameSettings& settings, const ComputerTeam* computers)
{
    if (computers == nullptr) {
        return false;
    }
    bool people = false;
    for (int slot = 0; slot < settings.player_count && slot < player_slots; ++slot) {
        if (computer_in_seat(*computers, slot) == nullptr) {
            people = true;
            if (players[slot].place == 0) {
                return false;
            }
        }
    }
    return people;
}

// Presents `map` with one line of `text` at the bottom, drawn on the copy
// `presented` and never on the map, whose pixels the rules read and the
// recording checks.
void present_with_line(const Map& map, Map& presented, const char* text)
{
    presented = map;
    draw_text(presented, text, 8, map_height - 12, page_title_color);
    present_frame(presented);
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
    // What is presented when it is more than the map: drawn on a copy.
    auto presented = std::make_unique<Map>();
    // The result screen says what to press, on the picture only; the map
    // keeps the result texts alone.
    hooks.result_screen = [&](const Map& shown) {
        *presented = shown;
        draw_text(*presented, result_hint, 8, map_height - 12, page_title_color);
        show_result(*presented, settings);
    };
    hooks.wait_on_result = [&] { wait_for_continue(settings.player_count == 1, mute_key); };
    // Once every person in the game is out, the computers play on fast,
    // marked as such, until the game ends or a key is pressed: frames are
    // frames, only fewer of them are shown and waited for.
    bool computers_fast_stopped = false;
    bool computers_fast = false;
    int frames_unshown = 0;
    hooks.present = [&](const Map& shown, const FrameReport& report) {
        if (sound != nullptr && !report.game_over) {
            play_frame_sounds(*sound, report.crashed, false, players, settings);
        }
        computers_fast = !report.game_over && !computers_fast_stopped &&
                         only_computers_in_play(players, settings, computers);
        if (!computers_fast) {
            frames_unshown = 0;
            present_frame(shown);
        } else if (++frames_unshown == computers_alone_speed) {
            frames_unshown = 0;
            present_with_line(shown, *presented, computers_alone_mark);
        }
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
        if (report.new_game_started) {
            computers_fast_stopped = false;
        }
        // Both are taken every frame, so that neither is left pending.
        bool pressed = false;
        bool help_wanted = help_pressed(mute_key, pressed);
        help_wanted = take_focus_lost() || help_wanted;
        // A key pressed while the computers play on fast: the rest of this
        // game at the usual speed.
        if (pressed && computers_fast) {
            computers_fast_stopped = true;
        }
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
