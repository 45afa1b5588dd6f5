/*
 * Chooses the direction keys of the computer seats for one frame. merge_computer_controls clears
 * those seats' bits, asks whether a person has started, has the map read once into the shared
 * sight and ORs in each computer's choice, which computer_controls gets from the routine of its
 * level. Easy and normal score their free ways and let pick_best decide; cautious draws a way only
 * when it cannot go on. Generator state and wait counter live in each ComputerPlayer and change as
 * it chooses, so a skipped or repeated call changes later choices.
 */
#include "computer/computer_player.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "computer/hard_level.h"
#include "computer/old_hard_level.h"
#include "computer/search.h"
#include "computer/ways.h"

namespace {

// How far the simple levels look; cells are pixels.
constexpr int easy_reaction_frames = 7;  // about a quarter of a second at 30 frames a second
constexpr int easy_sight_pixels = 10;    // straight ahead: free this far keeps it going
constexpr int easy_room_cap = 48;        // the room it counts around a turn
constexpr int normal_space_cap = 3000;   // space counted per way, at most

// The splitmix64 step: it spreads inputs that differ in a few bits, such as neighbouring seats,
// over all 64 bits. Unsigned arithmetic wraps, and exactly one input gives 0.
std::uint64_t split_mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Free cells in a straight line from `cell` on, up to `limit`.
int free_run(const ComputerSight& s, int cell, int k, int limit)
{
    const int step = offset_of(s, k);
    int run = 0;
    // The blocked border ends the run at the map's edge, so no edge test is needed as long as
    // `cell` lies in the grid.
    for (int c = cell; run < limit && s.blocked[c] == 0; c += step) {
        ++run;
    }
    return run;
}

// A standing head has a negative direction, which matches no free way, so it starts in a drawn
// one. The generator advances only when a way is drawn.
ControlKeys cautious_choice(ComputerPlayer& computer, ComputerSight& s, const Player& p)
{
    const int current = direction_of(p);
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    for (int i = 0; i < ways.count; ++i) {
        if (ways.direction[i] == current) {
            return 0;
        }
    }
    return direction_control(computer.slot, ways.direction[random_below(computer, ways.count)]);
}

ControlKeys easy_choice(ComputerPlayer& computer, ComputerSight& s, const Player& p)
{
    const int current = direction_of(p);
    // A standing computer skips the wait, so it chooses a way as soon as it may start.
    if (current >= 0 && computer.reaction_wait > 0) {
        --computer.reaction_wait;
        return 0;
    }
    // The look itself is one of the seven frames: six calls return early and the seventh looks
    // again.
    computer.reaction_wait = easy_reaction_frames - 1;
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    std::int64_t score[4];
    for (int i = 0; i < ways.count; ++i) {
        const int run = free_run(s, ways.cell[i], ways.direction[i], easy_sight_pixels);
        // Ten free cells outlast the seven frames to the next look, so the full wait set above may
        // stand.
        if (ways.direction[i] == current && run >= easy_sight_pixels) {
            return 0;
        }
        const Parts room = group_cells(s, &ways.cell[i], 1, easy_room_cap, false);
        // Room weighs four times the straight run: room 20 with run 3 scores 83 and beats room 18
        // with run 10, which scores 82.
        score[i] = 4 * static_cast<std::int64_t>(room.size[0]) + run;
    }
    const int chosen = pick_best(computer, ways, score);
    // A wall it sees coming is a turn it can time; only what it has not seen
    // yet waits for the next look.
    const int run = free_run(s, ways.cell[chosen], ways.direction[chosen], easy_sight_pixels);
    // With run 5 the wait is 3: the next look comes four cells on, with one free cell still ahead.
    // A run of 2 or less looks again in the next frame, and a long one is held to the usual wait
    // of 6.
    computer.reaction_wait = std::min(easy_reaction_frames - 1, std::max(0, run - 2));
    return turn_to(computer.slot, current, ways.direction[chosen]);
}

ControlKeys normal_choice(ComputerPlayer& computer, ComputerSight& s, const Player& p)
{
    const int current = direction_of(p);
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    const Parts parts = group_cells(s, ways.cell, ways.count, normal_space_cap, true);
    std::int64_t score[4];
    for (int i = 0; i < ways.count; ++i) {
        // When all ways lead into one space they get the same value, and no part's size is read.
        const int space = parts.joined ? normal_space_cap : parts.size[parts.of_start[i]];
        // Doubling the space leaves the 1 for going straight to break ties only: 500 cells
        // straight on give 1001, 501 cells after a turn give 1002.
        score[i] = 2 * static_cast<std::int64_t>(space) + (ways.direction[i] == current ? 1 : 0);
    }
    const int chosen = pick_best(computer, ways, score);
    return turn_to(computer.slot, current, ways.direction[chosen]);
}

}  // namespace

const char* level_name(ComputerLevel level)
{
    switch (level) {
    case ComputerLevel::cautious: return "cautious";
    case ComputerLevel::easy: return "easy";
    case ComputerLevel::normal: return "normal";
    case ComputerLevel::hard: return "hard";
    case ComputerLevel::old_hard: return "old hard";
    }
    return "normal";
}

// On false, `level` keeps the value the caller gave it.
bool parse_level(std::string_view name, ComputerLevel& level)
{
    for (ComputerLevel l : {ComputerLevel::cautious, ComputerLevel::easy, ComputerLevel::normal, ComputerLevel::hard}) {
        if (name == level_name(l)) {
            level = l;
            return true;
        }
    }
    return false;
}

ComputerPlayer make_computer_player(int slot, ComputerLevel level, std::uint32_t run_seed)
{
    ComputerPlayer computer;
    computer.slot = slot;
    computer.level = level;
    // The seat goes into the low eight bits, below the run's seed, so each pair of seed and seat
    // gives its own input: seed 5 and seat 2 give 1280 ^ 3 = 1283.
    computer.random = split_mix((static_cast<std::uint64_t>(run_seed) << 8) ^ static_cast<std::uint64_t>(slot + 1));
    // An xorshift generator never leaves state 0.
    if (computer.random == 0) {
        computer.random = 1;
    }
    // Computers in neighbouring seats look again in different frames.
    computer.reaction_wait = slot;
    return computer;
}

ControlKeys computer_controls(ComputerPlayer& computer, ComputerSight& sight, const Players& players,
                              const GameSettings& settings, bool humans_started)
{
    // Tested before `players` is indexed with the seat.
    if (computer.slot < 0 || computer.slot >= settings.player_count || computer.slot >= player_slots) {
        return 0;
    }
    const Player& p = players[computer.slot];
    // A computer that is out or still held back leaves here, with its generator and wait
    // untouched.
    if (p.place != 0 || !humans_started) {
        return 0;
    }
    ControlKeys choice = 0;
    switch (computer.level) {
    case ComputerLevel::cautious: choice = cautious_choice(computer, sight, p); break;
    case ComputerLevel::easy: choice = easy_choice(computer, sight, p); break;
    case ComputerLevel::normal: choice = normal_choice(computer, sight, p); break;
    case ComputerLevel::hard: choice = hard_choice(computer, sight, players, settings); break;
    case ComputerLevel::old_hard: choice = old_hard_choice(computer, sight, players, settings); break;
    }
    // Boxed in where it stands, a computer has no free way; standing there
    // for good would keep a game of computers alone from ever ending.
    if (choice == 0 && direction_of(p) < 0 && free_ways(sight, p).count == 0) {
        choice = direction_control(computer.slot, 0);
    }
    return choice;
}

ControlKeys computers_controls(std::vector<ComputerPlayer>& computers, ComputerSight& sight, BITMAP* map,
                               const Players& players, const GameSettings& settings, bool humans_started)
{
    if (computers.empty()) {
        return 0;
    }
    // One reading before the loop: the computers choose from the same picture, and none is told
    // what another chose in this frame.
    look_at_map(sight, map);
    ControlKeys keys = 0;
    for (ComputerPlayer& computer : computers) {
        keys |= computer_controls(computer, sight, players, settings, humans_started);
    }
    return keys;
}

bool humans_started(const Players& players, int humans, ControlKeys keys)
{
    const int seats = std::clamp(humans, 0, player_slots);
    return human_seats_started(players, (1u << seats) - 1u, keys);
}

bool human_seats_started(const Players& players, unsigned human_seats, ControlKeys keys)
{
    // Bits above the last seat are ignored, so a mask holding only such bits counts as no human
    // seat.
    if ((human_seats & ((1u << player_slots) - 1u)) == 0) {
        return true;
    }
    for (int i = 0; i < player_slots; ++i) {
        if ((human_seats & (1u << i)) == 0) {
            continue;
        }
        // A place counts as started too, so a person already out does not keep the computers
        // standing.
        if (players[i].moving != 0 || players[i].dx != 0 || players[i].dy != 0 || players[i].place != 0 ||
            (keys & slot_controls(i)) != 0) {
            return true;
        }
    }
    return false;
}

ComputerTeam make_computer_team(int player_count, int computers, ComputerLevel level, std::uint32_t run_seed)
{
    player_count = std::clamp(player_count, 0, player_slots);
    // Clamped after the player count, on which it depends: 3 players with 5 computers asked for
    // makes all 3 seats computers, and 4 with 1 makes only seat 3 one.
    computers = std::clamp(computers, 0, player_count);
    std::array<bool, player_slots> seats{};
    for (int slot = player_count - computers; slot < player_count; ++slot) {
        seats[slot] = true;
    }
    return make_computer_team_of_seats(player_count, seats, level, run_seed);
}

ComputerTeam make_computer_team_of_seats(int player_count, const std::array<bool, player_slots>& computer_seats,
                                         ComputerLevel level, std::uint32_t run_seed)
{
    ComputerTeam team;
    const GameSettings game;
    prepare_sight(team.sight, game.width, game.height);
    for (int slot = 0; slot < std::clamp(player_count, 0, player_slots); ++slot) {
        if (computer_seats[slot]) {
            team.members.push_back(make_computer_player(slot, level, run_seed));
        } else {
            // Seats from player_count on get neither a member nor a bit here.
            team.human_seats |= 1u << slot;
        }
    }
    return team;
}

ControlKeys merge_computer_controls(ComputerTeam& team, ControlKeys keys, BITMAP* map, const Players& players,
                                    const GameSettings& settings)
{
    if (team.members.empty()) {
        return keys;
    }
    for (const ComputerPlayer& computer : team.members) {
        // Without this, a key held for the seat would be OR-ed with the computer's choice and give
        // two directions at once.
        keys &= ~slot_controls(computer.slot);
    }
    const bool started = human_seats_started(players, team.human_seats, keys);
    return keys | computers_controls(team.members, team.sight, map, players, settings, started);
}

// The pointer leads into the team's own vector, so it holds only while `members` is not resized.
const ComputerPlayer* computer_in_seat(const ComputerTeam& team, int slot)
{
    for (const ComputerPlayer& computer : team.members) {
        if (computer.slot == slot) {
            return &computer;
        }
    }
    return nullptr;
}
