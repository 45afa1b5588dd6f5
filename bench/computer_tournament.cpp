// Plays computer players against each other headless, through the game's own
// play operations, and prints one line per pairing:
//   computers: hard vs normal: hard wins 812 of 1000
// (a game whose last players crash in the same frame counts half), the
// line of one hard computer against three normal ones, the line of hard
// against the old hard level, and the cost of three hard computers'
// decisions in one frame. Games run through the frame step, as live play
// does. Maps: by default 10 obstacles of size 40 per 100x100 block on
// 320x240; each pairing is one run seeded once, places alternate from game
// to game.
//
// usage: computer_tournament [--obstacles N] [--size N] [--players N]
//                            [GAMES] [SEED] [ONLY]
//   --obstacles, --size  the map's obstacles per 100x100 block and their size
//   --players            seats of the cost games (three of them hard)
//   ONLY  plays only the pairings whose line holds this word (and measures
//         the cost only when it is "cost")


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "allegro_fixture.h"
#include "computer/computer_player.h"
#include "headless_display.h"
#include "play/controls.h"
#include <memory>

#include "play/frame_step.h"
#include "play/map_generation.h"

namespace {

// The tournament's players and map: `players` on 320x240 with 10 obstacles
// of size 40 per 100x100, the game's generator seeded with `seed` and the
// first map drawn, as a run starts.
struct MapChoice {
    int obstacles = 10;  // per 100x100 block
    int size = 40;       // pixels
    int players = 4;     // seats of the cost games
};

struct Table {
    GameState state;

    Table(int count, std::uint32_t seed, const MapChoice& choice)
    {
        state.settings.player_count = count;
        state.settings.obstacle_density = choice.obstacles;
        state.settings.obstacle_size = choice.size;
        start_run(state, seed);
    }
};

// Processor time of this thread: the decisions' own cost, which another
// program taking the processor meanwhile does not inflate (though this
// virtual machine's own pauses do: see measure_cost).
double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// How one game went for each seat: 1 a win, 0.5 a shared first place (the
// last ones crashed in the same frame), 0 otherwise.
struct GameResult {
    double first[player_slots] = {};
    long frames = 0;
};

// Plays one game on `map`, already drawn, with one computer per seat,
// through the frame step; the next game is set up when it returns. The
// seats in `timed` have the processor time of their decisions in each frame
// (the map read included) added to `timings`.
GameResult play_game(GameState& state, std::vector<ComputerPlayer>& seats, ComputerSight& sight,
                     const std::vector<int>& timed, std::vector<double>* timings)
{
    const Map& map = state.map;
    const Players& players = state.players;
    const GameSettings& settings = state.settings;
    GameResult result;
    std::vector<ComputerPlayer> timed_seats;
    std::vector<ComputerPlayer> other_seats;
    for (const ComputerPlayer& c : seats) {
        (std::find(timed.begin(), timed.end(), c.slot) != timed.end() ? timed_seats : other_seats).push_back(c);
    }
    for (;;) {
        const FrameReport report = advance_frame(state);
        ++result.frames;
        if (report.game_over) {
            // The last ones out in the same frame share first place.
            int last_out = 0;
            for (int i = 0; i < settings.player_count; ++i) {
                last_out += report.crashed[i];
            }
            for (int i = 0; i < settings.player_count; ++i) {
                if (settings.players_left == 0) {
                    result.first[i] = report.crashed[i] ? 1.0 / last_out : 0.0;
                } else {
                    result.first[i] = players[i].place == 1 ? 1.0 : 0.0;
                }
            }
            apply_frame_controls(state, 0);
            return result;
        }
        ControlKeys keys = 0;
        if (timed_seats.empty()) {
            keys = computers_controls(other_seats, sight, map, players, settings, true);
        } else {
            const double start = thread_cpu_ms();
            keys = computers_controls(timed_seats, sight, map, players, settings, true);
            timings->push_back(thread_cpu_ms() - start);
            for (ComputerPlayer& c : other_seats) {
                keys |= computer_controls(c, sight, players, settings, true);
            }
        }
        apply_frame_controls(state, keys);
    }
}

// Plays `games` games of `levels` (one per seat; seat order rotated by one
// every game) and returns how often the computer of levels[0] finished
// first.
double play_pairing(const std::vector<ComputerLevel>& levels, long games, std::uint32_t seed, const MapChoice& choice,
                    long& frames)
{
    const int count = static_cast<int>(levels.size());
    auto table = std::make_unique<Table>(count, seed, choice);
    ComputerSight sight;
    prepare_sight(sight, table->state.settings.width, table->state.settings.height);
    double firsts = 0;
    frames = 0;
    for (long g = 0; g < games; ++g) {
        const int shift = static_cast<int>(g % count);
        std::vector<ComputerPlayer> seats;
        for (int i = 0; i < count; ++i) {
            const int slot = (i + shift) % count;
            seats.push_back(make_computer_player(slot, levels[i], seed + static_cast<std::uint32_t>(g)));
        }
        const GameResult result = play_game(table->state, seats, sight, {}, nullptr);
        firsts += result.first[shift];
        frames += result.frames;
    }
    return firsts;
}

// Three hard computers and, with four seats, one normal one play games;
// the time of the three hard ones' decisions (the map read included) in
// each frame. The sight is prepared once before the first game, as a run
// does, and the first frame of the run is left out of the largest time.
// The games are played twice, frame for frame the same (the computers are
// deterministic): for the largest frame, a frame's time is the lower of its
// two, so that a frame in which this virtual machine's processor was taken
// away (its time counted as the thread's, some 100 ms at a time, on
// different frames each pass) does not stand for the decisions' cost. The
// median, p99 and mean are the first pass's, and its own largest frame is
// printed beside.
void measure_cost(long games, std::uint32_t seed, const MapChoice& choice)
{
    const int count = std::max(3, std::min(choice.players, 4));
    auto pass = [&]() {
        auto table = std::make_unique<Table>(count, seed, choice);
        const GameSettings& settings = table->state.settings;
        ComputerSight sight;
        prepare_sight(sight, settings.width, settings.height);
        std::vector<double> timings;
        for (long g = 0; g < games; ++g) {
            std::vector<ComputerPlayer> seats;
            std::vector<int> timed;
            for (int slot = 0; slot < count; ++slot) {
                const bool hard = slot >= count - 3;
                seats.push_back(make_computer_player(slot, hard ? ComputerLevel::hard : ComputerLevel::normal,
                                                     seed + static_cast<std::uint32_t>(g)));
                if (hard) {
                    timed.push_back(slot);
                }
            }
            play_game(table->state, seats, sight, timed, &timings);
        }
        return timings;
    };
    const std::vector<double> first = pass();
    const std::vector<double> second = pass();
    if (first.size() != second.size() || first.empty()) {
        std::printf("computers: the two passes of the cost games differ (%zu and %zu frames)\n", first.size(),
                    second.size());
        return;
    }
    // The median and p99 of one pass; the largest frame of the lower of
    // the two.
    std::vector<double> lower(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        lower[i] = std::min(first[i], second[i]);
    }
    auto largest_after_first = [](const std::vector<double>& t) {
        return t.size() > 1 ? *std::max_element(t.begin() + 1, t.end()) : 0.0;
    };
    const double largest = largest_after_first(lower);
    const double one_pass_largest = largest_after_first(first);
    const auto over = std::count_if(lower.begin() + 1, lower.end(), [](double t) { return t > 4.0; });
    double total = 0;
    for (double t : first) {
        total += t;
    }
    const double mean = total / static_cast<double>(first.size());
    std::vector<double> timings = first;
    std::sort(timings.begin(), timings.end());
    const double median = timings[timings.size() / 2];
    const double p99 = timings[std::min(timings.size() - 1, timings.size() * 99 / 100)];
    std::printf("computers: three hard computers' decisions in a frame (processor time): median %.3f ms, p99 %.3f ms, "
                "largest after the first frame %.3f ms and %ld frames over 4 ms (the lower of two passes) "
                "(%zu frames, budget 0.5, 2 and 4 ms; one pass's largest %.3f ms; mean %.3f ms)\n",
                median, p99, largest, static_cast<long>(over), timings.size(), one_pass_largest, mean);
}

void print_pairing(ComputerLevel a, ComputerLevel b, long games, std::uint32_t seed, const MapChoice& choice)
{
    long frames = 0;
    const auto start = std::chrono::steady_clock::now();
    const double wins = play_pairing({a, b}, games, seed, choice, frames);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("computers: %s vs %s: %s wins %g of %ld\n", level_name(a), level_name(b), level_name(a), wins, games);
    std::fprintf(stderr, "  (%ld frames, %.1f s)\n", frames, seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    MapChoice choice;
    std::vector<const char*> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--obstacles" || arg == "--size" || arg == "--players") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            (arg == "--obstacles" ? choice.obstacles : arg == "--size" ? choice.size : choice.players) = value;
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: computer_tournament [--obstacles N] [--size N] [--players N] [GAMES] [SEED] "
                                 "[ONLY]\n");
            return 2;
        } else {
            plain.push_back(argv[i]);
        }
    }
    const long games = plain.size() > 0 ? std::atol(plain[0]) : 1000;
    const std::uint32_t seed = plain.size() > 1 ? static_cast<std::uint32_t>(std::atol(plain[1])) : 2024;
    start_allegro_headless();
    headless::reset();
    std::printf("computers: map of %d obstacles of size %d per 100x100\n", choice.obstacles, choice.size);

    const char* only = plain.size() > 2 ? plain[2] : nullptr;
    auto wanted = [only](const char* line) { return only == nullptr || std::strstr(line, only) != nullptr; };
    if (wanted("easy vs cautious")) {
        print_pairing(ComputerLevel::easy, ComputerLevel::cautious, games, seed, choice);
    }
    if (wanted("normal vs easy")) {
        print_pairing(ComputerLevel::normal, ComputerLevel::easy, games, seed, choice);
    }
    if (wanted("hard vs normal")) {
        print_pairing(ComputerLevel::hard, ComputerLevel::normal, games, seed, choice);
    }
    if (wanted("hard vs old hard")) {
        print_pairing(ComputerLevel::hard, ComputerLevel::old_hard, games, seed, choice);
    }
    if (wanted("hard vs three normal")) {
        long frames = 0;
        const double firsts = play_pairing({ComputerLevel::hard, ComputerLevel::normal, ComputerLevel::normal,
                                            ComputerLevel::normal},
                                           games, seed, choice, frames);
        std::printf("computers: hard vs three normal: hard first in %g of %ld\n", firsts, games);
        std::fflush(stdout);
    }
    if (wanted("cost")) {
        measure_cost(std::max(10L, games / 20), seed, choice);
    }
    return 0;
}
