// Plays many games headless, with random settings and random key presses,
// through the real play operations in the frame loop's order, and checks the
// rules of play after every frame. Every run is recorded and then verified
// from its replay file, and verified once more with one player's keys
// changed in one frame of one game, which must fail at that game.
//
// usage: soak GAMES [SEED] [--memory] [--computers]
//   --memory     also fails when the heap in use grows by more than 1 KiB
//                from the tenth game to the last
//   --computers  every player is a computer player of a level drawn for its
//                seat, in runs of two to four players; each choice is also
//                checked: never back onto its trail, never into a pixel it
//                sees blocked while another way is free

#include <malloc.h>


#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "computer/computer_player.h"
#include "headless_display.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/game_end.h"
#include "play/map_generation.h"
#include "play/movement.h"
#include "replay/playback.h"
#include "replay/recorder.h"
#include "replay/replay_file.h"

namespace {

int failures = 0;

void fail(long game, long frame, const std::string& what)
{
    if (++failures <= 20) {
        std::fprintf(stderr, "soak: game %ld, frame %ld: %s\n", game, frame, what.c_str());
    }
}

// Rules that hold after move_players in every frame of a game.
void check_places(const Players& players, const GameSettings& s, long game, long frame)
{
    std::set<int> places;
    int out = 0;
    for (int i = 0; i < s.player_count; ++i) {
        const Player& p = players[i];
        if (p.place != 0) {
            ++out;
            if (p.place < 1 || p.place > s.player_count || !places.insert(p.place).second) {
                fail(game, frame, "place " + std::to_string(p.place) + " repeated or out of range");
            }
        }
        if (p.x <= 0 || p.y <= 0 || p.x >= s.width - 1 || p.y >= s.height - 1) {
            fail(game, frame, "head off the map or on its border");
        }
    }
    // The places taken are the worst ones: player_count down to the best taken.
    for (int k = 0; k < out; ++k) {
        if (!places.count(s.player_count - k)) {
            fail(game, frame, "places taken are not the worst ones");
        }
    }
    int expected_left = out == 0 ? -1 : s.player_count - out;
    if (s.players_left != expected_left) {
        fail(game, frame, "players_left " + std::to_string(s.players_left) + ", expected " +
                              std::to_string(expected_left));
    }
}

void check_border(const Map& map, long game, long frame)
{
    for (int x = 0; x < map_width; ++x) {
        if (get_pixel(map, x, 0) == 0 || get_pixel(map, x, map_height - 1) == 0) {
            fail(game, frame, "border cleared in row");
            return;
        }
    }
    for (int y = 0; y < map_height; ++y) {
        if (get_pixel(map, 0, y) == 0 || get_pixel(map, map_width - 1, y) == 0) {
            fail(game, frame, "border cleared in column");
            return;
        }
    }
}

// Each frame, each player holds one of its keys now and then.
ControlKeys random_controls(std::mt19937& rng)
{
    std::uniform_int_distribution<int> die(0, 99);
    ControlKeys keys = 0;
    for (int slot = 0; slot < player_slots; ++slot) {
        int d = die(rng);
        if (d < 4) {
            keys |= direction_control(slot, d);
        }
    }
    return keys;
}

// A frame in which a player in play has just moved and is still in play
// after the next frame's moves: turning it back there must crash it at once.
struct Reversal {
    bool found = false;
    std::uint32_t frame = 0;  // of the game, from 0
    int slot = 0;
    int direction = 0;  // 0 up, 1 down, 2 left, 3 right: the way it moved
};

// The way a player went from `a` to `b`, or -1 when it did not move.
int direction_moved(const Player& a, const Player& b)
{
    if (a.x == b.x && a.y == b.y) {
        return -1;
    }
    return b.y < a.y ? 0 : b.y > a.y ? 1 : b.x < a.x ? 2 : 3;
}

// The replay after the round trip through its bytes, or a failure.
bool through_file(const Replay& replay, Replay& out, long game)
{
    std::vector<std::uint8_t> bytes = encode_replay(replay);
    std::string error;
    if (!decode_replay(bytes.data(), bytes.size(), out, error)) {
        fail(game, 0, "a recorded run cannot be read back: " + error);
        return false;
    }
    return true;
}

// Holds only the key opposite to slot `r.slot`'s way in frame `r.frame` of
// `game`: one frame's keys changed in the recording.
void reverse_in(RecordedGame& game, const Reversal& r)
{
    std::vector<ControlKeys> frames(game.frames);
    ControlKeys keys = game.keys_at_start;
    std::size_t next = 0;
    for (std::uint32_t f = 0; f < game.frames; ++f) {
        while (next < game.changes.size() && game.changes[next].frame == f) {
            keys ^= ControlKeys{1} << game.changes[next++].key;
        }
        frames[f] = keys;
    }
    static constexpr int opposite[4] = {1, 0, 3, 2};
    const int first_bit = 1 + 4 * r.slot;
    frames[r.frame] &= ~(ControlKeys{0xF} << first_bit);
    frames[r.frame] |= ControlKeys{1} << (first_bit + opposite[r.direction]);
    game.changes.clear();
    keys = game.keys_at_start;
    for (std::uint32_t f = 0; f < game.frames; ++f) {
        for (ControlKeys changed = frames[f] ^ keys; changed != 0; changed &= changed - 1) {
            game.changes.push_back({f, static_cast<std::uint8_t>(__builtin_ctz(changed))});
        }
        keys = frames[f];
    }
}

// Verifies the run's recording, then the recording with one reversal, which
// must fail at the reversal's game.
void verify_run(const Replay& recorded, const std::vector<Reversal>& reversals, std::mt19937& rng, long game)
{
    Replay replay;
    if (!through_file(recorded, replay, game)) {
        return;
    }
    std::ostringstream report;
    if (verify_replay(replay, report) != 0) {
        fail(game, 0, "the run's replay does not verify: " + report.str());
        return;
    }
    std::vector<std::size_t> candidates;
    for (std::size_t g = 0; g < reversals.size() && g < replay.games.size(); ++g) {
        if (reversals[g].found) {
            candidates.push_back(g);
        }
    }
    if (candidates.empty()) {
        return;
    }
    const std::size_t g = candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)];
    reverse_in(replay.games[g], reversals[g]);
    Replay changed;
    if (!through_file(replay, changed, game)) {
        return;
    }
    std::ostringstream changed_report;
    const std::string expected = "game " + std::to_string(g + 1) + " differs at frame ";
    if (verify_replay(changed, changed_report) != 1 || changed_report.str().find(expected) == std::string::npos) {
        fail(game, 0, "a reversal in game " + std::to_string(g + 1) + " of a run is not found there: " +
                          changed_report.str());
    }
}

// The choice `keys` of the computers in `computers` is fair play on `map`:
// nobody turned back onto its own trail, and nobody turned into a blocked
// pixel while another way was free.
void check_choices(const std::vector<ComputerPlayer>& computers, ControlKeys keys, const Map& map,
                   const Players& players, long game, long frame)
{
    static constexpr int step_x[4] = {0, 0, -1, 1};
    static constexpr int step_y[4] = {-1, 1, 0, 0};
    static constexpr int opposite[4] = {1, 0, 3, 2};
    for (const ComputerPlayer& c : computers) {
        const Player& p = players[c.slot];
        int chosen = -1;
        for (int k = 0; k < 4; ++k) {
            if (keys & direction_control(c.slot, k)) {
                chosen = k;
            }
        }
        if (chosen < 0) {
            continue;
        }
        int current = -1;
        for (int k = 0; k < 4; ++k) {
            if (p.dx == step_x[k] && p.dy == step_y[k]) {
                current = k;
            }
        }
        if (current >= 0 && chosen == opposite[current]) {
            fail(game, frame, "a computer turned back onto its trail");
        }
        auto free_at = [&](int k) { return get_pixel(map, p.x + step_x[k], p.y + step_y[k]) == 0; };
        bool any_free = false;
        for (int k = 0; k < 4; ++k) {
            any_free = any_free || ((current < 0 || k != opposite[current]) && free_at(k));
        }
        if (any_free && !free_at(chosen)) {
            fail(game, frame, "a computer turned into a blocked pixel while another way was free");
        }
    }
}

std::size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak GAMES [SEED] [--memory] [--computers]\n");
        return 2;
    }
    const long games = std::atol(argv[1]);
    const unsigned seed = argc > 2 && argv[2][0] != '-' ? static_cast<unsigned>(std::atol(argv[2])) : 1;
    bool memory = false;
    bool with_computers = false;
    for (int i = 2; i < argc; ++i) {
        memory = memory || std::strcmp(argv[i], "--memory") == 0;
        with_computers = with_computers || std::strcmp(argv[i], "--computers") == 0;
    }

    start_allegro_headless();
    std::mt19937 rng(seed);

    // A game ends at the latest when every pixel of the map is taken.
    const long frame_limit = 320L * 240L;
    auto state = std::make_unique<GameState>();
    GameState& s = *state;
    Map& map = s.map;
    Players& players = s.players;
    GameSettings& settings = s.settings;
    long game = 0;
    long total_frames = 0;
    std::size_t heap_at_tenth = 0;
    auto started = std::chrono::steady_clock::now();

    while (game < games) {
        // A run: random answers, then several games in a row.
        settings = GameSettings{};
        settings.player_count = std::uniform_int_distribution<int>(with_computers ? 2 : 1, 4)(rng);
        settings.obstacle_density = std::uniform_int_distribution<int>(0, 100)(rng);
        settings.obstacle_size = std::uniform_int_distribution<int>(0, 100)(rng);
        int games_in_run = std::uniform_int_distribution<int>(1, 10)(rng);
        // Each run draws its maps from a seed of its own, as the game does.
        const auto run_seed = static_cast<std::uint32_t>(rng());
        start_run(s, run_seed);
        Recorder recorder;
        start_recording(recorder, "", run_seed, settings);
        std::vector<Reversal> reversals;
        std::vector<ComputerPlayer> computers;
        ComputerSight sight;
        if (with_computers) {
            for (int slot = 0; slot < settings.player_count; ++slot) {
                const auto level = static_cast<ComputerLevel>(std::uniform_int_distribution<int>(0, 3)(rng));
                computers.push_back(make_computer_player(slot, level, run_seed));
            }
        }

        for (int g = 0; g < games_in_run && game < games; ++g, ++game) {
            if (game == 10) {
                heap_at_tenth = heap_in_use();
            }
            // The game is set up here rather than in its first frame, so that
            // the players before the first move are known.
            if (settings.new_game == 1) {
                start_new_game(map, players, settings);
            }
            long frame = 0;
            Reversal reversal;
            int eligible = 0;
            std::array<int, player_slots> moved_before{-1, -1, -1, -1};
            Players before_moves = players;
            int scores[player_slots];

            // The game's own frames, with random controls and the rules
            // checked where each holds.
            for (;;) {
                if (++frame > frame_limit) {
                    fail(game, frame, "the game does not end");
                    start_new_game(map, players, settings);
                    break;
                }
                for (int i = 0; i < player_slots; ++i) {
                    scores[i] = players[i].score;
                }
                const FrameReport report = advance_frame(s);
                if (report.game_over) {
                    check_border(map, game, frame);
                    record_game_over(recorder, map, players, settings);
                }
                ControlKeys keys = 0;
                if (!with_computers) {
                    keys = random_controls(rng);
                } else if (!report.game_over) {
                    keys = computers_controls(computers, sight, map, players, settings, true);
                    check_choices(computers, keys, map, players, game, frame);
                }
                apply_frame_controls(s, keys);
                if (!report.game_over) {
                    check_places(players, settings, game, frame);
                    check_border(map, game, frame);
                }
                // A player that moved in the frame before and is still in
                // play now could have been turned back there; pick one.
                for (int i = 0; i < settings.player_count; ++i) {
                    if (moved_before[i] >= 0 && players[i].place == 0 &&
                        std::uniform_int_distribution<int>(0, eligible++)(rng) == 0) {
                        reversal = {true, static_cast<std::uint32_t>(frame - 2), i, moved_before[i]};
                    }
                    moved_before[i] = direction_moved(before_moves[i], players[i]);
                }
                for (int i = 0; i < player_slots; ++i) {
                    if (players[i].score < scores[i]) {
                        fail(game, frame, "a score fell");
                    }
                }
                record_frame(recorder, keys, players, settings);
                // The next game starts with the next frame.
                if (settings.new_game == 1) {
                    break;
                }
                before_moves = players;
            }
            total_frames += frame;
            reversals.push_back(reversal);
        }
        finish_recording(recorder, RunEnd::cut_short, map, players, settings);
        verify_run(recorder.replay, reversals, rng, game);
    }

    const std::size_t heap_at_end = heap_in_use();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("soak: %ld games, %ld frames in %.2f s: %.0f games/s\n", game, total_frames, seconds,
                seconds > 0 ? game / seconds : 0.0);
    if (memory && games > 10) {
        std::printf("soak: heap in use %zu bytes at game 10, %zu at the end\n", heap_at_tenth, heap_at_end);
        // A leak of even one block every few dozen games passes this bound;
        // a one-off lazy allocation inside the library does not.
        if (heap_at_end > heap_at_tenth + 1024) {
            fail(game, 0, "the heap grew");
        }
    }
    std::printf("%ld passed, %d failed\n", game - std::min<long>(failures, game), failures);
    return failures == 0 ? 0 : 1;
}
