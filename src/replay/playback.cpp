/*
 * Plays a recorded run again through the game's own frame step and stops at the first departure
 * from the recording. Each step_playback call first closes the previous frame with its recorded
 * keys and checks it, then advances one new frame, so a caller can show a frame before its
 * controls are applied. An empty `difference` means that everything so far agrees. start_playback
 * must come first, and the Replay must outlive the Playback, which points into it.
 */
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

void start_keys(RecordedKeys& keys, const RecordedGame& game)
{
    keys = RecordedKeys{};
    keys.game = &game;
    keys.keys = game.keys_at_start;
}

// Gives the keys held in the current frame and moves on to the next, so it must be called exactly
// once a frame. Each change flips one key's bit: with keys 0001, a change of key 2 gives 0101,
// held until key 2 changes again. The changes must be in frame order, since one for a frame
// already passed would hold up all that follow.
ControlKeys read_keys(RecordedKeys& keys)
{
    const auto& changes = keys.game->changes;
    while (keys.next < changes.size() && changes[keys.next].frame == keys.frame) {
        keys.keys ^= ControlKeys{1} << changes[keys.next].key;
        ++keys.next;
    }
    ++keys.frame;
    return keys.keys;
}

// keys.frame counts the frames read so far, so this turns true right after the last frame's keys
// are read, and is true at once for a game of 0 frames.
bool keys_at_end(const RecordedKeys& keys)
{
    return keys.frame >= keys.game->frames;
}

// An index equal to games.size() stands for the stretch after the last finished game, which is
// kept in replay.last.
const RecordedGame& current_game(const Playback& p)
{
    return p.game < p.replay->games.size() ? p.replay->games[p.game] : p.replay->last;
}

std::string differs(const Playback& p, const std::string& what)
{
    const std::string version_note =
        p.replay->game_version == TRAILS_VERSION ? "" : " (recorded by trails " + p.replay->game_version + ")";
    return "game " + std::to_string(p.game + 1) + " differs at frame " + std::to_string(p.keys.frame) + ": " + what +
           version_note;
}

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
        // Scores add up over the run, so a game's own points are the total less the total before
        // it: 12 after 9 shows as 3.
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

void start_playback(Playback& p, const Replay& replay)
{
    p = Playback{};
    p.replay = &replay;
    p.state.settings.player_count = replay.player_count;
    p.state.settings.obstacle_density = replay.obstacle_density;
    p.state.settings.obstacle_size = replay.obstacle_size;
    start_run(p.state, replay.seed);
    // Comes after p.replay is set, because current_game reads it; a replay without finished games
    // starts directly on replay.last.
    start_keys(p.keys, current_game(p));
}

namespace {

// Closes the frame played last with its recorded controls and checks what
// the recording says of it: a game's end, or the run's.
void close_recorded_frame(Playback& p, std::ostream* lines)
{
    const Replay& replay = *p.replay;
    GameState& s = p.state;
    // The controls come before every check below, since they may set new_game or quit.
    apply_frame_controls(s, read_keys(p.keys));
    if (s.settings.new_game == 1) {
        if (p.game == replay.games.size()) {
            p.difference = differs(p, "the game ends here; the recording does not end it");
        } else if (!keys_at_end(p.keys)) {
            p.difference = differs(p, "the game ends here; the recording ends it at frame " +
                                          std::to_string(current_game(p).frames));
        } else {
            const RecordedGame& recorded = current_game(p);
            // map_sum was taken by step_playback when the frame reported game_over; the players
            // are summed only now.
            const bool map_ok = p.map_sum == recorded.map_checksum;
            const bool players_ok = players_checksum(s.players, s.settings) == recorded.players_checksum;
            if (!map_ok || !players_ok) {
                p.difference = differs(p, std::string(!map_ok && !players_ok ? "the map and the players at the "
                                                                               "game's end are"
                                                      : !map_ok ? "the map at the game's end is"
                                                                : "the players at the game's end are") +
                                              " not as recorded");
            } else {
                if (lines != nullptr) {
                    *lines << game_line(static_cast<int>(p.game + 1), recorded.frames, s.players, s.settings,
                                        p.scores_before)
                           << '\n';
                }
                // Becomes the base for the next game's points, so it must follow game_line, which
                // still needs the old totals.
                for (int i = 0; i < player_slots; ++i) {
                    p.scores_before[i] = s.players[i].score;
                }
                // The index moves first, so that current_game picks the next game's keys, or
                // replay.last after the final one.
                ++p.game;
                start_keys(p.keys, current_game(p));
            }
        }
    } else if (keys_at_end(p.keys) && p.game < replay.games.size()) {
        p.difference = differs(p, "the recording ends the game here; it goes on");
    }
    if (!p.difference.empty()) {
        return;
    }
    // The run ends where the recording says: with Esc among the keys, or
    // by the close button or the help screen, which it noted as its end.
    const bool run_over = p.game == replay.games.size() && keys_at_end(p.keys) && replay.end != RunEnd::cut_short;
    if (run_over) {
        s.settings.quit = 1;
    } else if (s.settings.quit == 1) {
        p.difference = differs(p, "Esc ends the run here; the recording goes on");
    }
}

// The run has been played whole: its last state against the recording.
void finish_playback(Playback& p, std::ostream* lines)
{
    p.over = true;
    const Replay& replay = *p.replay;
    // A run cut short is not compared here; its finished games were already checked one by one.
    if (replay.end != RunEnd::cut_short) {
        const bool map_ok = map_checksum(p.state.map) == replay.last.map_checksum;
        const bool players_ok = players_checksum(p.state.players, p.state.settings) == replay.last.players_checksum;
        if (!map_ok || !players_ok) {
            p.difference = differs(p, "the state at the run's end is not as recorded");
            return;
        }
    }
    if (lines != nullptr) {
        *lines << run_line(replay, p.state.run_frames, p.state.players, p.state.settings) << '\n';
    }
}

}  // namespace

// Returns an empty report once the run is over, including on the call that finds a difference or
// finishes the run; callers tell the two apart by p.difference.
FrameReport step_playback(Playback& p, std::ostream* lines)
{
    if (p.over) {
        return {};
    }
    // On the first call no frame has been played yet, so there is nothing to close.
    if (p.started) {
        close_recorded_frame(p, lines);
        if (!p.difference.empty()) {
            p.over = true;
            return {};
        }
        if (p.state.settings.quit == 1) {
            finish_playback(p, lines);
            return {};
        }
    }
    // A run cut short, or ended in the frame that left a result screen,
    // has no frames after its last game.
    if (p.game == p.replay->games.size() && keys_at_end(p.keys)) {
        finish_playback(p, lines);
        return {};
    }
    p.started = true;
    const FrameReport report = advance_frame(p.state);
    if (report.game_over) {
        // Summed at once, before the next call applies this frame's controls.
        p.map_sum = map_checksum(p.state.map);
    }
    return report;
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
    // Reached only by a value that is none of the enumerators.
    return "ended";
}

// Returns 0 when the whole run agrees and 1 otherwise. Lines of the games that agreed are written
// as they finish, so they stand before the difference.
int verify_replay(const Replay& replay, std::ostream& out)
{
    auto playback = std::make_unique<Playback>();
    start_playback(*playback, replay);
    while (!playback->over) {
        step_playback(*playback, &out);
    }
    if (!playback->difference.empty()) {
        out << playback->difference << '\n';
        return 1;
    }
    return 0;
}
