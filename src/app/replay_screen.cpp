#include "app/replay_screen.h"

#include <memory>
#include <utility>

#include "platform/input.h"
#include "play/game_end.h"
#include "play/text_page.h"
#include "replay/playback.h"
#include "sound/sound.h"

namespace {

// Turns a game's last picture stays, and turns its result screen stays
// (each counting four while the fast key is held).
constexpr int last_look_turns = 15;
constexpr int result_turns = 60;
constexpr int fast_factor = 4;

// The viewer's state beside the playback's.
struct Viewer {
    Playback playback;
    Sound* sound = nullptr;
    enum class Phase : std::uint8_t { playing, last_look, result } phase = Phase::playing;
    // Turns of the last look or the result screen shown, fast ones counting
    // four.
    int phase_turns = 0;
    // Esc, or Esc on one of the viewer's pages: the replay ends.
    bool stop = false;
};

void draw_replay_help(Map& page)
{
    TextPage text = start_text_page(page);
    write_line(text, "TRAILS - replay, paused", page_title_color);
    skip_line(text);
    write_line(text, "The run plays as it was played.", page_text_color);
    skip_line(text);
    write_line(text, "Esc          end the replay", page_text_color);
    write_line(text, "Space        pause and go on", page_text_color);
    write_line(text, "Tab (held)   four times as fast", page_text_color);
    write_line(text, "F1           this help", page_text_color);
    write_line(text, "F11          fullscreen", page_text_color);
    write_line(text, "M            sound off or on", page_text_color);
    skip_line(text);
    write_line(text, "F1, Space or Enter: back to the replay", page_title_color);
}

// A page over the replay (its help, or the pause notice), left with F1,
// Space or Enter; Esc ends the replay.
Screen make_viewer_page(const std::shared_ptr<Viewer>& viewer, bool help)
{
    Screen page;
    page.is_help = help;
    page.press = [viewer](ScreenStack& stack, const ScreenPress& p) {
        Screen& self = *stack.screens.back();
        if (p.key == ScreenKey::esc) {
            viewer->stop = true;
            self.done = true;
        } else if (p.key == ScreenKey::f1 || p.key == ScreenKey::space || p.key == ScreenKey::enter) {
            self.done = true;
        }
    };
    if (help) {
        page.draw = [](Map& picture) { draw_replay_help(picture); };
    } else {
        page.draw = [viewer](Map& picture) {
            picture = viewer->playback.state.map;
            draw_text(picture, "paused - Space goes on", 8, map_height - 12, 15);
        };
    }
    return page;
}

// Plays the frames of one turn: one, or four while the fast key is held.
void play_turn(Viewer& v)
{
    const int frames = screen_key_held(ScreenKey::tab) ? fast_factor : 1;
    for (int i = 0; i < frames && !v.playback.over; ++i) {
        const FrameReport report = step_playback(v.playback, nullptr);
        if (v.playback.over) {
            return;
        }
        if (v.sound != nullptr) {
            if (report.new_game_started) {
                play_new_game(*v.sound);
            }
            play_frame_sounds(*v.sound, report.crashed, report.game_over, v.playback.state.players,
                              v.playback.state.settings);
        }
        if (report.game_over) {
            v.phase = Viewer::Phase::last_look;
            v.phase_turns = 0;
            return;
        }
    }
}

void step(Viewer& v)
{
    const int counted = screen_key_held(ScreenKey::tab) ? fast_factor : 1;
    switch (v.phase) {
    case Viewer::Phase::playing:
        play_turn(v);
        break;
    case Viewer::Phase::last_look:
        if (++v.phase_turns >= last_look_turns) {
            v.phase = Viewer::Phase::result;
            v.phase_turns = 0;
            // The several-player table forgets every key pressed until it
            // shows, as in play.
            if (v.playback.state.settings.player_count != 1) {
                forget_presses();
            }
        }
        break;
    case Viewer::Phase::result:
        v.phase_turns += counted;
        if (v.phase_turns >= result_turns) {
            v.phase = Viewer::Phase::playing;
        }
        break;
    }
}

}  // namespace

Screen make_replay_screen(const Replay& replay, Sound* sound, std::function<void(const std::string&)> ended)
{
    auto viewer = std::make_shared<Viewer>();
    start_playback(viewer->playback, replay);
    viewer->sound = sound;
    Screen screen;
    screen.press = [viewer](ScreenStack& stack, const ScreenPress& p) {
        if (p.key == ScreenKey::esc) {
            viewer->stop = true;
        } else if (p.key == ScreenKey::space) {
            push_screen(stack, make_viewer_page(viewer, false));
        }
    };
    screen.step = [viewer](ScreenStack& stack) {
        if (!viewer->stop) {
            step(*viewer);
        }
        if (viewer->stop || viewer->playback.over) {
            stack.screens.back()->done = true;
        }
    };
    screen.draw = [viewer](Map& picture) {
        const GameState& s = viewer->playback.state;
        if (viewer->phase == Viewer::Phase::result) {
            draw_result_screen(picture, s.players, s.settings);
            lighten_texts(picture);
        } else {
            picture = s.map;
        }
    };
    screen.help = [viewer] { return make_viewer_page(viewer, true); };
    screen.leave = [viewer, ended = std::move(ended)](bool) {
        if (ended) {
            ended(viewer->playback.difference);
        }
    };
    return screen;
}
