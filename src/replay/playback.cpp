#include "replay/playback.h"

#include <allegro.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/display.h"
#include "platform/input.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_end.h"
#include "play/screen.h"
#include "play/game_settings.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "play/player.h"
#include "play/text_page.h"
#include "replay/checksum.h"
#include "sound/sound.h"

namespace {

// What the person watching a replay asks of it: taken from the input door
// between frames, never mixed with the recorded controls.
struct Viewer {
    bool stop = false;
    bool fast = false;
    // A page for the help screen and the pause notice; never the map, which
    // is the collision store.
    BITMAP* page = nullptr;
    // The run's sounds; none when absent.
    Sound* sound = nullptr;
};

constexpr int result_screen_ms = 2000;
constexpr int fast_factor = 4;

void draw_replay_help(BITMAP* page)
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

void show_help_page(Viewer& v, BITMAP* shown)
{
    draw_replay_help(v.page);
    present_frame(v.page);
    hold_page(v);
    present_frame(shown);
}

void show_pause_page(Viewer& v, BITMAP* shown)
{
    blit(shown, v.page, 0, 0, 0, 0, shown->w, shown->h);
    textout_ex(v.page, font, "paused - Space goes on", 8, shown->h - 12, 15, 0);
    present_frame(v.page);
    hold_page(v);
    present_frame(shown);
}

// One press of the viewer's: Esc ends, F1 shows the keys, Space pauses, M
// turns sound off and on.
// True when the replay is to end.
bool take_viewer_press(Viewer& v, const ScreenPress& p, BITMAP* shown)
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
void look_at_viewer(Viewer& v, BITMAP* shown)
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
void hold_result_screen(Viewer& v, BITMAP* map)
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

// The control keys of one recorded game, frame by frame.
struct KeyCursor {
    const RecordedGame* game = nullptr;
    std::size_t next = 0;
    ControlKeys keys = 0;
    std::uint32_t frame = 0;

    void start(const RecordedGame& g)
    {
        game = &g;
        next = 0;
        keys = g.keys_at_start;
        frame = 0;
    }
    ControlKeys read()
    {
        while (next < game->changes.size() && game->changes[next].frame == frame) {
            keys ^= ControlKeys{1} << game->changes[next].key;
            ++next;
        }
        ++frame;
        return keys;
    }
    bool at_end() const { return frame >= game->frames; }
};

const char* place_name(int place)
{
    static const char* const names[] = {"", "1st", "2nd", "3rd", "4th"};
    return place >= 1 && place <= 4 ? names[place] : "?";
}

// One game's line: each player's place, points and total, or the score.
std::string game_line(int number, std::uint32_t frames, const Players& players, const GameSettings& settings,
                      const std::array<int, player_slots>& before)
{
    std::ostringstream line;
    line << "game " << number << " (" << frames << " frames):";
    if (settings.player_count == 1) {
        line << " score " << players[0].score - before[0] << ", total " << players[0].score;
    } else {
        for (int i = 0; i < settings.player_count; ++i) {
            line << (i == 0 ? " " : "; ") << "player " << i + 1 << " " << place_name(players[i].place) << ", "
                 << players[i].score - before[i] << " points, total " << players[i].score;
        }
    }
    return line.str();
}

std::string run_line(const Replay& replay, std::uint64_t frames, const Players& players,
                     const GameSettings& settings)
{
    std::ostringstream line;
    line << "run (" << replay.games.size() << (replay.games.size() == 1 ? " game, " : " games, ") << frames << " frames, " << run_end_text(replay.end)
         << "):";
    if (settings.player_count == 1) {
        line << " score " << players[0].score;
    } else {
        for (int i = 0; i < settings.player_count; ++i) {
            line << (i == 0 ? " " : ", ") << "player " << i + 1 << " has " << players[i].score << " points";
        }
    }
    return line.str();
}

// Plays the whole replay on `map`. With a viewer, the frames go to the
// window; without one, nothing is shown and every game is checked. Returns
// an empty string when all matched, else the line naming the first
// difference; `report` gets the lines of the games that matched.
std::string play_back(const Replay& replay, BITMAP* map, Viewer* viewer, std::ostream* report)
{
    auto settings = std::make_unique<GameSettings>();
    settings->player_count = replay.player_count;
    settings->obstacle_density = replay.obstacle_density;
    settings->obstacle_size = replay.obstacle_size;
    seed_map_random(settings->map_random, replay.seed);
    Players players{};
    create_players(players, *settings);
    clear_bitmap(map);
    create_map(map, *settings);

    const std::string version_note =
        replay.game_version == TRAILS_VERSION ? "" : " (recorded by trails " + replay.game_version + ")";
    auto differs = [&](std::size_t game, std::uint32_t frame, const std::string& what) {
        return "game " + std::to_string(game + 1) + " differs at frame " + std::to_string(frame) + ": " + what +
               version_note;
    };

    std::size_t game = 0;
    auto segment = [&]() -> const RecordedGame& {
        return game < replay.games.size() ? replay.games[game] : replay.last;
    };
    KeyCursor cursor;
    cursor.start(segment());
    std::array<int, player_slots> scores_before{};
    std::uint64_t run_frames = 0;
    std::uint32_t map_sum = 0;
    std::string difference;

    // The frame as live play plays it, with the recorded controls.
    FrameHooks hooks;
    Sound* sound = viewer != nullptr ? viewer->sound : nullptr;
    hooks.game_over = [&](BITMAP* game_map, const FrameReport& report) {
        map_sum = map_checksum(game_map);
        if (sound != nullptr) {
            play_frame_sounds(*sound, report.crashed, true, players, *settings);
        }
    };
    hooks.controls = [&](const FrameReport&) { return cursor.read(); };
    if (viewer != nullptr) {
        hooks.wait_on_result = [viewer, map] { hold_result_screen(*viewer, map); };
        hooks.present = [&](BITMAP* shown, const FrameReport& report) {
            if (sound != nullptr && !report.game_over) {
                play_frame_sounds(*sound, report.crashed, false, players, *settings);
            }
            if (!viewer->fast || run_frames % fast_factor == 0 || settings->new_game == 1) {
                present_frame(shown);
            }
        };
    }
    hooks.frame_end = [&](const FrameReport&) {
        ++run_frames;
        const std::uint32_t frame = cursor.frame;
        if (settings->new_game == 1) {
            if (game == replay.games.size()) {
                difference = differs(game, frame, "the game ends here; the recording does not end it");
            } else if (!cursor.at_end()) {
                difference = differs(game, frame,
                                     "the game ends here; the recording ends it at frame " +
                                         std::to_string(segment().frames));
            } else {
                const RecordedGame& recorded = segment();
                bool map_ok = map_sum == recorded.map_checksum;
                bool players_ok = players_checksum(players, *settings) == recorded.players_checksum;
                if (!map_ok || !players_ok) {
                    difference = differs(game, frame,
                                         std::string(!map_ok && !players_ok ? "the map and the players at the "
                                                                              "game's end are"
                                                     : !map_ok ? "the map at the game's end is"
                                                               : "the players at the game's end are") +
                                             " not as recorded");
                } else {
                    if (report != nullptr) {
                        *report << game_line(static_cast<int>(game + 1), recorded.frames, players, *settings,
                                             scores_before)
                                << '\n';
                    }
                    for (int i = 0; i < player_slots; ++i) {
                        scores_before[i] = players[i].score;
                    }
                    ++game;
                    cursor.start(segment());
                }
            }
        } else if (cursor.at_end() && game < replay.games.size()) {
            difference = differs(game, frame, "the recording ends the game here; it goes on");
        }
        if (!difference.empty()) {
            settings->quit = 1;  // no further game is set up
            return;
        }
        // The run ends where the recording says: with Esc among the keys, or
        // by the close button or the help screen, which it noted as its end.
        const bool run_over = game == replay.games.size() && cursor.at_end() && replay.end != RunEnd::cut_short;
        if (run_over) {
            settings->quit = 1;
        } else if (settings->quit == 1) {
            difference = differs(game, frame, "Esc ends the run here; the recording goes on");
        }
    };

    for (;;) {
        // A run cut short, or ended in the frame that left a result screen,
        // has no frames after its last game.
        if (game == replay.games.size() && cursor.at_end()) {
            break;
        }
        const FrameReport frame_report = play_frame(map, players, *settings, hooks);
        if (sound != nullptr && frame_report.new_game_started) {
            play_new_game(*sound);
        }
        if (!difference.empty()) {
            return difference;
        }
        if (settings->quit == 1) {
            break;
        }
        if (viewer != nullptr) {
            if (!viewer->stop) {
                look_at_viewer(*viewer, map);
            }
            if (viewer->stop) {
                return "";
            }
        }
    }

    if (replay.end != RunEnd::cut_short) {
        bool map_ok = map_checksum(map) == replay.last.map_checksum;
        bool players_ok = players_checksum(players, *settings) == replay.last.players_checksum;
        if (!map_ok || !players_ok) {
            return differs(game, cursor.frame, "the state at the run's end is not as recorded");
        }
    }
    if (report != nullptr) {
        *report << run_line(replay, run_frames, players, *settings) << '\n';
    }
    return "";
}

}  // namespace

std::string run_end_text(RunEnd end)
{
    switch (end) {
    case RunEnd::cut_short:
        return "cut short after its last saved game";
    case RunEnd::esc:
        return "ended with Esc";
    case RunEnd::window_closed:
        return "ended by closing the window";
    case RunEnd::other:
        return "ended on the help screen or by a signal";
    }
    return "ended";
}

int verify_replay(const Replay& replay, std::ostream& out)
{
    BITMAP* map = create_bitmap(replay.width, replay.height);
    std::string difference = play_back(replay, map, nullptr, &out);
    destroy_bitmap(map);
    if (!difference.empty()) {
        out << difference << '\n';
        return 1;
    }
    return 0;
}

std::string watch_replay(const Replay& replay, Sound* sound)
{
    Viewer viewer;
    viewer.sound = sound;
    BITMAP* map = create_bitmap(replay.width, replay.height);
    viewer.page = create_bitmap(replay.width, replay.height);
    std::string difference = play_back(replay, map, &viewer, nullptr);
    destroy_bitmap(viewer.page);
    destroy_bitmap(map);
    return difference;
}
