#include "replay/playback.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_settings.h"
#include "play/map_generation.h"
#include "play/player.h"
#include "replay/checksum.h"

namespace {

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

}  // namespace

std::string play_back(const Replay& replay, Map& map, const ReplayShow* show, std::ostream* report)
{
    auto settings = std::make_unique<GameSettings>();
    settings->player_count = replay.player_count;
    settings->obstacle_density = replay.obstacle_density;
    settings->obstacle_size = replay.obstacle_size;
    seed_map_random(settings->map_random, replay.seed);
    Players players{};
    create_players(players, *settings);
    clear_map(map);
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
    hooks.game_over = [&](const Map& game_map, const FrameReport& report) {
        map_sum = map_checksum(game_map);
        if (show != nullptr && show->game_over) {
            show->game_over(game_map, players, *settings, report);
        }
    };
    hooks.controls = [&](const FrameReport&) { return cursor.read(); };
    if (show != nullptr) {
        if (show->last_look) {
            hooks.last_look = [&](const Map& shown) { show->last_look(shown, *settings); };
        }
        if (show->result_screen) {
            hooks.result_screen = [&](const Map& shown) { show->result_screen(shown, *settings); };
        }
        if (show->wait_on_result) {
            hooks.wait_on_result = [&] { show->wait_on_result(map); };
        }
        if (show->present) {
            hooks.present = [&](const Map& shown, const FrameReport& report) {
                show->present(shown, players, *settings, report);
            };
        }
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
        if (show != nullptr && show->new_game && frame_report.new_game_started) {
            show->new_game();
        }
        if (!difference.empty()) {
            return difference;
        }
        if (settings->quit == 1) {
            break;
        }
        if (show != nullptr && show->between_frames && show->between_frames(map)) {
            return "";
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
    auto map = std::make_unique<Map>();
    std::string difference = play_back(replay, *map, nullptr, &out);
    if (!difference.empty()) {
        out << difference << '\n';
        return 1;
    }
    return 0;
}
