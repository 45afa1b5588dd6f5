#include "replay/replay_viewer.h"

#include <memory>

#include "platform/display.h"
#include "platform/input.h"
#include "play/map.h"
#include "play/result_screens.h"
#include "play/screen.h"
#include "play/text_page.h"
#include "replay/playback.h"
#include "sound/sound.h"

namespace {

// What the person watching a replay asks of it: taken from the input door
// between frames, never mixed with the recorded controls.
struct Viewer {
    bool stop = false;
    bool fast = false;
    // A page for the help screen and the pause notice; never the map, which
    // is the collision store.
    Map page;
    // The run's sounds; none when absent.
    Sound* sound = nullptr;
};

constexpr int result_screen_ms = 2000;
constexpr int fast_factor = 4;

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

// Waits on a page until F1, Space or Enter is pressed afresh, or Esc or the
// close button ends the replay.
void hold_page(Viewer& v)
{
    bool resumed = wait_on_screen([&](const ScreenPress& p) {
        if (p.key == ScreenKey::esc) {
            v.stop = true;
            return true;
        }
        return !p.repeat && (p.key == ScreenKey::f1 || p.key == ScreenKey::space || p.key == ScreenKey::enter);
    });
    v.stop = v.stop || !resumed;
    take_focus_lost();
}

void show_help_page(Viewer& v, const Map& shown)
{
    draw_replay_help(v.page);
    present_frame(v.page);
    hold_page(v);
    present_frame(shown);
}

void show_pause_page(Viewer& v, const Map& shown)
{
    v.page = shown;
    draw_text(v.page, "paused - Space goes on", 8, map_height - 12, 15);
    present_frame(v.page);
    hold_page(v);
    present_frame(shown);
}

// One press of the viewer's: Esc ends, F1 shows the keys, Space pauses, M
// turns sound off and on.
// True when the replay is to end.
bool take_viewer_press(Viewer& v, const ScreenPress& p, const Map& shown)
{
    if (p.key == ScreenKey::esc) {
        v.stop = true;
    } else if (p.key == ScreenKey::f1 && !p.repeat) {
        show_help_page(v, shown);
    } else if (p.key == ScreenKey::space && !p.repeat) {
        show_pause_page(v, shown);
    } else if (p.key == ScreenKey::mute && !p.repeat && v.sound != nullptr) {
        toggle_sound(*v.sound);
    }
    return v.stop;
}

// Between frames: the viewer's presses, the fast key, the focus.
void look_at_viewer(Viewer& v, const Map& shown)
{
    handle_input();
    ScreenPress press;
    while (!v.stop && take_press(press)) {
        take_viewer_press(v, press, shown);
    }
    if (close_requested()) {
        v.stop = true;
    }
    if (!v.stop && take_focus_lost()) {
        show_help_page(v, shown);
    }
    v.fast = screen_key_held(ScreenKey::tab);
}

// A result screen of the replay: shown for two seconds (half a second while
// the fast key is held), with the viewer's keys working meanwhile.
void hold_result_screen(Viewer& v, const Map& map)
{
    int shown_ms = 0;
    bool shown_out = wait_on_screen({
        .on_press = [&](const ScreenPress& p) { return take_viewer_press(v, p, map); },
        .on_time =
            [&](int ms) {
                v.fast = screen_key_held(ScreenKey::tab);
                shown_ms += v.fast ? ms * fast_factor : ms;
                return shown_ms >= result_screen_ms;
            },
    });
    v.stop = v.stop || !shown_out;
}

}  // namespace

std::string watch_replay(const Replay& replay, Sound* sound)
{
    auto viewer = std::make_unique<Viewer>();
    Viewer& v = *viewer;
    v.sound = sound;
    // Pictures shown, counted so that the fast key shows every fourth.
    std::uint64_t frames = 0;
    ReplayShow show;
    show.game_over = [&](const Map& map, const Players& players, const GameSettings& settings,
                         const FrameReport& report) {
        show_ending_crash(map, settings);
        if (sound != nullptr) {
            play_frame_sounds(*sound, report.crashed, true, players, settings);
        }
    };
    show.last_look = hold_last_look;
    show.result_screen = show_result;
    show.wait_on_result = [&](const Map& map) { hold_result_screen(v, map); };
    show.present = [&](const Map& map, const Players& players, const GameSettings& settings,
                       const FrameReport& report) {
        if (sound != nullptr && !report.game_over) {
            play_frame_sounds(*sound, report.crashed, false, players, settings);
        }
        if (!v.fast || frames % fast_factor == 0 || report.game_over) {
            present_frame(map);
        }
        ++frames;
    };
    show.new_game = [&] {
        if (sound != nullptr) {
            play_new_game(*sound);
        }
    };
    show.between_frames = [&](const Map& map) {
        if (!v.stop) {
            look_at_viewer(v, map);
        }
        return v.stop;
    };
    auto map = std::make_unique<Map>();
    return play_back(replay, *map, &show, nullptr);
}
