#include "app/play_screen.h"

#include <utility>

#include "app/help_screen.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/text_page.h"
#include "replay/recorder.h"
#include "sound/sound.h"

namespace {

// How many frames go by for each one shown while the computers play on
// alone.
constexpr int computers_alone_speed = 8;

// Turns the last picture of a game stays: half a second at 30 a second.
constexpr int last_look_turns = 15;

// What the result screens say under their texts, and the mark of a game
// the computers play on alone fast.
constexpr const char* result_hint = "Space or Enter: next game, Esc: end";
constexpr const char* computers_alone_mark = "computers playing on: x8";

// Whether the game has people in it and every one of them is out, while
// computers play on: nobody's key can change anything any more.
bool only_computers_in_play(const PlayRun& run)
{
    if (run.computers == nullptr) {
        return false;
    }
    const GameState& s = run.state;
    bool people = false;
    for (int slot = 0; slot < s.settings.player_count && slot < player_slots; ++slot) {
        if (computer_in_seat(*run.computers, slot) == nullptr) {
            people = true;
            if (s.players[slot].place == 0) {
                return false;
            }
        }
    }
    return people;
}

// Closes the open frame with the controls read now: the input door's, with
// each computer's choice in place of its seat's keys while a game is on.
void close_frame(PlayRun& run)
{
    GameState& s = run.state;
    const ControlKeys held = take_controls();
    const ControlKeys keys = run.computers != nullptr && s.settings.new_game != 1
                                 ? merge_computer_controls(*run.computers, held, s.map, s.players, s.settings)
                                 : held;
    apply_frame_controls(s, keys);
    if (run.recorder != nullptr) {
        record_frame(*run.recorder, keys, s.players, s.settings);
    }
    if (s.settings.quit == 1) {
        run.over = true;
    }
}

// Plays one frame and makes heard and recorded what it did.
FrameReport play_one_frame(PlayRun& run)
{
    GameState& s = run.state;
    const FrameReport report = advance_frame(s);
    if (report.new_game_started) {
        run.computers_fast_stopped = false;
        if (run.sound != nullptr) {
            play_new_game(*run.sound);
        }
    }
    if (run.sound != nullptr) {
        play_frame_sounds(*run.sound, report.crashed, report.game_over, s.players, s.settings);
    }
    if (report.game_over && run.recorder != nullptr) {
        record_game_over(*run.recorder, s.map, s.players, s.settings);
    }
    return report;
}

// One turn of play: the frames of this turn (one, or several while the
// computers play on fast), each closing the one before.
void play_turn(PlayRun& run)
{
    const int frames = run.computers_fast ? computers_alone_speed : 1;
    run.computers_fast_turns = run.computers_fast ? run.computers_fast_turns + 1 : 0;
    for (int i = 0; i < frames; ++i) {
        if (run.started) {
            close_frame(run);
            if (run.over) {
                return;
            }
        }
        run.started = true;
        const FrameReport report = play_one_frame(run);
        if (report.game_over) {
            run.phase = PlayRun::Phase::last_look;
            run.look_turns = 0;
            run.computers_fast = false;
            return;
        }
    }
    run.computers_fast = !run.computers_fast_stopped && only_computers_in_play(run);
}

// The result screen comes up: the several-player table forgets every key
// pressed until it shows; the one-player screen is left at once when
// Space, Enter or Esc is held already.
void show_result(PlayRun& run)
{
    run.phase = PlayRun::Phase::result;
    if (run.state.settings.player_count != 1) {
        forget_presses();
    } else if (screen_key_held(ScreenKey::space) || screen_key_held(ScreenKey::enter) ||
               screen_key_held(ScreenKey::esc)) {
        run.phase = PlayRun::Phase::leaving_result;
    }
}

void step(PlayRun& run)
{
    // Ended on the help screen: the frame open since the pause is closed
    // with the keys held, so that the record holds every frame played.
    if (run.state.settings.quit == 1) {
        if (run.started && !run.over) {
            close_frame(run);
        }
        run.over = true;
        return;
    }
    switch (run.phase) {
    case PlayRun::Phase::playing:
        play_turn(run);
        break;
    case PlayRun::Phase::last_look:
        if (++run.look_turns >= last_look_turns) {
            show_result(run);
        }
        break;
    case PlayRun::Phase::result:
        break;
    case PlayRun::Phase::leaving_result:
        run.phase = PlayRun::Phase::playing;
        play_turn(run);
        break;
    }
    if (run.state.settings.quit == 1) {
        run.over = true;
    }
}

void press(PlayRun& run, const ScreenPress& p)
{
    if (run.phase == PlayRun::Phase::result) {
        if (p.key == ScreenKey::space || p.key == ScreenKey::enter || p.key == ScreenKey::esc) {
            run.phase = PlayRun::Phase::leaving_result;
        }
        return;
    }
    // A key pressed while the computers play on fast: the rest of this
    // game at the usual speed.
    if (run.phase == PlayRun::Phase::playing && run.computers_fast && run.computers_fast_turns > 0) {
        run.computers_fast = false;
        run.computers_fast_stopped = true;
    }
}

void draw(PlayRun& run, Map& picture)
{
    const GameState& s = run.state;
    if (run.phase == PlayRun::Phase::result || run.phase == PlayRun::Phase::leaving_result) {
        draw_result_screen(picture, s.players, s.settings);
        lighten_texts(picture);
        draw_text(picture, result_hint, 8, map_height - 12, page_title_color);
        return;
    }
    picture = s.map;
    if (run.computers_fast) {
        draw_text(picture, computers_alone_mark, 8, map_height - 12, page_title_color);
    }
}

}  // namespace

Screen make_play_screen(std::shared_ptr<PlayRun> run, std::function<void(bool closing)> left)
{
    Screen screen;
    screen.press = [run](ScreenStack&, const ScreenPress& p) { press(*run, p); };
    screen.step = [run](ScreenStack& stack) {
        step(*run);
        if (run->over) {
            stack.screens.back()->done = true;
        }
    };
    screen.draw = [run](Map& picture) { draw(*run, picture); };
    // The game pauses on the help screen only while frames are played; its
    // Esc ends the run.
    screen.help = [run]() -> Screen {
        if (run->phase != PlayRun::Phase::playing || !run->started) {
            return {};
        }
        return make_help_screen(run->state.players, run->state.settings, run->computers, HelpFrom::play,
                                [run] { run->state.settings.quit = 1; });
    };
    screen.leave = [run, left = std::move(left)](bool closing) {
        // Asked to end from outside: the frame open now is closed with the
        // keys held, so that the record holds every frame played.
        if (closing && run->started && !run->over) {
            close_frame(*run);
            run->state.settings.quit = 1;
        }
        if (left) {
            left(closing);
        }
    };
    return screen;
}
