#include "replay/playback.h"

#include <allegro.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/display.h"
#include "play/controls.h"
#include "play/game_end.h"
#include "play/game_settings.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "play/player.h"
#include "play/text_page.h"
#include "replay/checksum.h"
#include "sound/sound.h"

namespace {

// What the person watching a replay asks of it: read from the keyboard
// between frames, never mixed with the recorded controls.
struct Viewer {
    bool stop = false;
    bool fast = false;
    // Whether each key was down at the last look, so that only a fresh press
    // counts.
    std::array<bool, KEY_MAX> was_down{};
    // A page for the help screen and the pause notice; never the map, which
    // is the collision store.
    BITMAP* page = nullptr;
    // The run's sounds; none when absent.
    Sound* sound = nullptr;
};

constexpr int result_screen_ms = 2000;
constexpr int viewer_poll_ms = 50;
constexpr int fast_factor = 4;
constexpr int fast_key = KEY_TAB;

bool pressed(Viewer& v, int k)
{
    bool down = key[k] != 0;
    bool fresh = down && !v.was_down[k];
    v.was_down[k] = down;
    return fresh;
}

void note_keys(Viewer& v)
{
    for (int k : {KEY_SPACE, KEY_F1, KEY_ENTER, KEY_ENTER_PAD, KEY_M}) {
        v.was_down[k] = key[k] != 0;
    }
}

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

// M switches sound, wherever the viewer looks at the keys.
void look_at_mute_key(Viewer& v)
{
    if (pressed(v, KEY_M) && v.sound != nullptr) {
        toggle_sound(*v.sound);
    }
}

// Waits on a page until F1, Space or Enter is pressed afresh, or Esc or the
// close button ends the replay.
void hold_page(Viewer& v)
{
    note_keys(v);
    for (;;) {
        pause_ms(viewer_poll_ms);
        handle_input();
        take_focus_lost();
        if (key[KEY_ESC] || close_requested()) {
            v.stop = true;
            return;
        }
        look_at_mute_key(v);
        bool resume = pressed(v, KEY_SPACE);
        resume = pressed(v, KEY_F1) || resume;
        resume = pressed(v, KEY_ENTER) || resume;
        resume = pressed(v, KEY_ENTER_PAD) || resume;
        if (resume) {
            return;
        }
    }
}

// Between frames and while a result screen stands: the viewer's keys.
void look_at_viewer(Viewer& v, BITMAP* shown)
{
    handle_input();
    if (key[KEY_ESC] || close_requested()) {
        v.stop = true;
        return;
    }
    v.fast = key[fast_key] != 0;
    look_at_mute_key(v);
    bool help = pressed(v, KEY_F1);
    help = take_focus_lost() || help;
    if (help) {
        draw_replay_help(v.page);
        present_frame(v.page);
        hold_page(v);
        present_frame(shown);
    } else if (pressed(v, KEY_SPACE)) {
        blit(shown, v.page, 0, 0, 0, 0, shown->w, shown->h);
        textout_ex(v.page, font, "paused - Space goes on", 8, shown->h - 12, 15, 0);
        present_frame(v.page);
        hold_page(v);
        present_frame(shown);
    }
}

// A result screen of the replay: shown for two seconds (half a second while
// the fast key is held).
void show_result_screen(Viewer& v, BITMAP* map)
{
    int shown_ms = 0;
    while (!v.stop && shown_ms < result_screen_ms) {
        pause_ms(viewer_poll_ms);
        look_at_viewer(v, map);
        shown_ms += v.fast ? viewer_poll_ms * fast_factor : viewer_poll_ms;
    }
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
    std::srand(replay.seed);
    Players players{};
    create_players(players, *settings);
    clear_bitmap(map);
    create_map(map, *settings);

    std::function<void()> wait = [] {};
    if (viewer != nullptr) {
        wait = [viewer, map] { show_result_screen(*viewer, map); };
    }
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

    for (;;) {
        // A run cut short, or ended in the frame that left a result screen,
        // has no frames after its last game.
        if (game == replay.games.size() && cursor.at_end()) {
            break;
        }
        // The frame, as the frame loop plays it.
        const Players before = players;
        move_players(map, players, *settings);
        draw_players(map, players, *settings);
        const bool over = game_is_over(players, *settings);
        if (over) {
            map_sum = map_checksum(map);
        }
        if (viewer != nullptr && viewer->sound != nullptr) {
            play_frame_sounds(*viewer->sound, crashes_in_frame(before, players, *settings), over, players,
                              *settings);
        }
        check_game_end(map, players, *settings, wait);
        if (viewer != nullptr && (!viewer->fast || run_frames % fast_factor == 0 || settings->new_game == 1)) {
            present_frame(map);
        }
        apply_controls(cursor.read(), players, *settings);
        ++run_frames;

        const std::uint32_t frame = cursor.frame;
        if (settings->new_game == 1) {
            if (game == replay.games.size()) {
                return differs(game, frame, "the game ends here; the recording does not end it");
            }
            if (!cursor.at_end()) {
                return differs(game, frame,
                               "the game ends here; the recording ends it at frame " +
                                   std::to_string(segment().frames));
            }
            const RecordedGame& recorded = segment();
            bool map_ok = map_sum == recorded.map_checksum;
            bool players_ok = players_checksum(players, *settings) == recorded.players_checksum;
            if (!map_ok || !players_ok) {
                return differs(game, frame,
                               std::string(!map_ok && !players_ok ? "the map and the players"
                                           : !map_ok              ? "the map"
                                                                  : "the players") +
                                   " at the game's end are not as recorded");
            }
            if (report != nullptr) {
                *report << game_line(static_cast<int>(game + 1), recorded.frames, players, *settings, scores_before)
                        << '\n';
            }
            for (int i = 0; i < player_slots; ++i) {
                scores_before[i] = players[i].score;
            }
            ++game;
            cursor.start(segment());
        } else if (cursor.at_end() && game < replay.games.size()) {
            return differs(game, frame, "the recording ends the game here; it goes on");
        }

        // The run ends where the recording says: with Esc among the keys, or
        // by the close button or the help screen, which it noted as its end.
        const bool run_over = game == replay.games.size() && cursor.at_end() && replay.end != RunEnd::cut_short;
        if (run_over) {
            settings->quit = 1;
        } else if (settings->quit == 1) {
            return differs(game, frame, "Esc ends the run here; the recording goes on");
        }
        if (settings->quit == 1) {
            break;
        }
        if (settings->new_game == 1) {
            start_new_game(map, players, *settings);
            if (viewer != nullptr && viewer->sound != nullptr) {
                play_new_game(*viewer->sound);
            }
        }
        if (viewer != nullptr) {
            look_at_viewer(*viewer, map);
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
    note_keys(viewer);
    std::string difference = play_back(replay, map, &viewer, nullptr);
    destroy_bitmap(viewer.page);
    destroy_bitmap(map);
    return difference;
}
