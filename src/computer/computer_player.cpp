#include "computer/computer_player.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Directions as the controls number them: 0 up, 1 down, 2 left, 3 right.
constexpr int step_x[4] = {0, 0, -1, 1};
constexpr int step_y[4] = {-1, 1, 0, 0};
constexpr int opposite[4] = {1, 0, 3, 2};

// How far each level looks; cells are pixels.
constexpr int easy_reaction_frames = 7;   // about a quarter of a second at 30 frames a second
constexpr int easy_sight_pixels = 10;     // straight ahead: free this far keeps it going
constexpr int easy_room_cap = 48;         // the room it counts around a turn
constexpr int normal_space_cap = 3000;    // space counted per way, at most
constexpr int hard_reach_cap = 20000;    // space counted per way when the ways part
constexpr int hard_space_cap = 2500;     // each part counted after a second step
constexpr int hard_territory_depth = 36;  // steps of the territory search around its head
constexpr int hard_alone_check_frames = 16;
constexpr int head_on_penalty = 3000;

std::uint64_t split_mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint32_t next_random(ComputerPlayer& computer)
{
    std::uint64_t& x = computer.random;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return static_cast<std::uint32_t>((x * 2685821657736338717ull) >> 32);
}

// A number from 0 to n - 1.
int random_below(ComputerPlayer& computer, int n)
{
    return static_cast<int>((static_cast<std::uint64_t>(next_random(computer)) * static_cast<std::uint64_t>(n)) >> 32);
}

int cell_of(const ComputerSight& s, int x, int y)
{
    return (y + 1) * s.stride + (x + 1);
}

int offset_of(const ComputerSight& s, int k)
{
    return step_y[k] * s.stride + step_x[k];
}

// The way a player goes, or -1 while it stands.
int direction_of(const Player& p)
{
    for (int k = 0; k < 4; ++k) {
        if (p.dx == step_x[k] && p.dy == step_y[k]) {
            return k;
        }
    }
    return -1;
}

// A fresh run of `count` stamps for searches; every stamp handed out before
// is lower, so "stamped by this search session" is mark >= base.
std::uint32_t take_stamps(ComputerSight& s, std::uint32_t count)
{
    if (s.stamp > 0xFFFFFFFFu - count - 1) {
        std::fill(s.mark.begin(), s.mark.end(), 0u);
        s.stamp = 0;
    }
    const std::uint32_t base = s.stamp + 1;
    s.stamp += count;
    return base;
}

// The free cells around some start cells sorted into connected parts.
struct Parts {
    int of_start[4] = {};  // part of each start
    int size[4] = {};      // cells of each part counted, at most the cap
    int count = 0;
    bool joined = false;   // all starts in one part, stopped before counting it
};

// Sorts `starts` (free cells) into the connected parts of the free cells,
// counting each part up to `cap` cells. With `stop_when_joined`, stops as
// soon as one search has reached every start: all ways then lead to the
// same space and its size does not matter.
Parts group_cells(ComputerSight& s, const int* starts, int n, int cap, bool stop_when_joined)
{
    Parts parts;
    if (n == 1 && stop_when_joined) {
        parts.count = 1;
        parts.joined = true;
        return parts;
    }
    const std::uint32_t base = take_stamps(s, static_cast<std::uint32_t>(n));
    int part_of_search[4] = {-1, -1, -1, -1};
    std::uint32_t* mark = s.mark.data();
    const std::uint8_t* blocked = s.blocked.data();
    std::int32_t* queue = s.queue.data();
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    for (int i = 0; i < n; ++i) {
        const int start = starts[i];
        if (mark[start] >= base) {
            parts.of_start[i] = part_of_search[mark[start] - base];
            continue;
        }
        const std::uint32_t stamp = base + static_cast<std::uint32_t>(i);
        int part = parts.count++;
        part_of_search[i] = part;
        parts.of_start[i] = part;
        mark[start] = stamp;
        int head = 0;
        int tail = 0;
        queue[tail++] = start;
        int counted = 1;
        int joined = 1;
        bool done = false;
        while (head < tail && counted < cap && !done) {
            const int c = queue[head++];
            for (int d = 0; d < 4; ++d) {
                const int nb = c + offsets[d];
                if (blocked[nb] != 0 || mark[nb] == stamp) {
                    continue;
                }
                if (mark[nb] >= base) {
                    // An earlier search stopped at its cap before it got
                    // here: the same part, and a large one.
                    const int other = part_of_search[mark[nb] - base];
                    --parts.count;
                    part_of_search[i] = other;
                    parts.of_start[i] = other;
                    part = other;
                    counted = cap;
                    done = true;
                    break;
                }
                mark[nb] = stamp;
                queue[tail++] = nb;
                ++counted;
                if (stop_when_joined && i == 0) {
                    for (int j = 1; j < n; ++j) {
                        joined += starts[j] == nb;
                    }
                    if (joined == n) {
                        parts.count = 1;
                        parts.joined = true;
                        for (int j = 0; j < n; ++j) {
                            parts.of_start[j] = 0;
                        }
                        return parts;
                    }
                }
            }
        }
        parts.size[part] = std::max(parts.size[part], std::min(counted, cap));
    }
    return parts;
}

// The way's candidates: every direction but back, whose next cell is free.
struct Candidates {
    int direction[4];
    int cell[4];
    int count = 0;
};

Candidates free_ways(const ComputerSight& s, const Player& p)
{
    Candidates ways;
    const int current = direction_of(p);
    const int head = cell_of(s, p.x, p.y);
    for (int k = 0; k < 4; ++k) {
        if (current >= 0 && k == opposite[current]) {
            continue;
        }
        const int cell = head + offset_of(s, k);
        if (s.blocked[cell] == 0) {
            ways.direction[ways.count] = k;
            ways.cell[ways.count] = cell;
            ++ways.count;
        }
    }
    return ways;
}

// One of the best-scored candidates, ties drawn by the generator.
int pick_best(ComputerPlayer& computer, const Candidates& ways, const long* score)
{
    long best = score[0];
    for (int i = 1; i < ways.count; ++i) {
        best = std::max(best, score[i]);
    }
    int tied[4];
    int n = 0;
    for (int i = 0; i < ways.count; ++i) {
        if (score[i] == best) {
            tied[n++] = i;
        }
    }
    return tied[n == 1 ? 0 : random_below(computer, n)];
}

// The controls that take a player from `current` to way `k`: nothing when it
// goes that way already.
ControlKeys turn_to(int slot, int current, int k)
{
    return k == current ? 0 : direction_control(slot, k);
}

// Free cells in a straight line from the cell after `cell`, up to `limit`.
int free_run(const ComputerSight& s, int cell, int k, int limit)
{
    const int step = offset_of(s, k);
    int run = 0;
    for (int c = cell; run < limit && s.blocked[c] == 0; c += step) {
        ++run;
    }
    return run;
}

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
    if (current >= 0 && computer.reaction_wait > 0) {
        --computer.reaction_wait;
        return 0;
    }
    computer.reaction_wait = easy_reaction_frames - 1;
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    long score[4];
    for (int i = 0; i < ways.count; ++i) {
        const int run = free_run(s, ways.cell[i], ways.direction[i], easy_sight_pixels);
        if (ways.direction[i] == current && run >= easy_sight_pixels) {
            return 0;
        }
        const Parts room = group_cells(s, &ways.cell[i], 1, easy_room_cap, false);
        score[i] = 4L * room.size[0] + run;
    }
    const int chosen = pick_best(computer, ways, score);
    // A wall it sees coming is a turn it can time; only what it has not seen
    // yet waits for the next look.
    const int run = free_run(s, ways.cell[chosen], ways.direction[chosen], easy_sight_pixels);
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
    long score[4];
    for (int i = 0; i < ways.count; ++i) {
        const long space = parts.joined ? normal_space_cap : parts.size[parts.of_start[i]];
        score[i] = 2 * space + (ways.direction[i] == current ? 1 : 0);
    }
    const int chosen = pick_best(computer, ways, score);
    return turn_to(computer.slot, current, ways.direction[chosen]);
}

// Distances from every head in play, up to `depth` steps, for the territory
// counts of this frame; measured once a frame for all hard computers.
void measure_heads(ComputerSight& s, const Players& players, const GameSettings& settings, int depth)
{
    if (s.heads_measured) {
        return;
    }
    s.heads_measured = true;
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    std::int32_t* queue = s.queue.data();
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (players[j].place != 0) {
            continue;
        }
        std::vector<std::uint32_t>& mark = s.head_mark[j];
        std::vector<std::uint16_t>& dist = s.head_distance[j];
        if (mark.size() != s.blocked.size()) {
            mark.assign(s.blocked.size(), 0u);
            dist.assign(s.blocked.size(), 0);
            s.head_stamp[j] = 0;
        }
        if (++s.head_stamp[j] == 0) {
            std::fill(mark.begin(), mark.end(), 0u);
            s.head_stamp[j] = 1;
        }
        const std::uint32_t stamp = s.head_stamp[j];
        const int start = cell_of(s, players[j].x, players[j].y);
        int head = 0;
        int tail = 0;
        queue[tail++] = start;
        mark[start] = stamp;
        dist[start] = 0;
        while (head < tail) {
            const int c = queue[head++];
            const int d = dist[c] + 1;
            if (d > depth) {
                break;
            }
            for (int k = 0; k < 4; ++k) {
                const int nb = c + offsets[k];
                if (s.blocked[nb] == 0 && mark[nb] != stamp) {
                    mark[nb] = stamp;
                    dist[nb] = static_cast<std::uint16_t>(d);
                    queue[tail++] = nb;
                }
            }
        }
    }
}

// Cells around `start` (the cell the computer in `slot` steps into next)
// that it reaches, within `depth` steps, before any other head in play.
// `met` is set when some other head reaches a cell of the search.
int territory(ComputerSight& s, const Players& players, const GameSettings& settings, int slot, int start,
              int depth, bool& met)
{
    int others[player_slots];
    int n = 0;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j != slot && players[j].place == 0) {
            others[n++] = j;
        }
    }
    const std::uint32_t stamp = take_stamps(s, 1);
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    std::int32_t* queue = s.queue.data();
    std::uint16_t* step = s.depth.data();
    int head = 0;
    int tail = 0;
    queue[tail++] = start;
    step[start] = 1;  // the computer is there after one move
    s.mark[start] = stamp;
    int mine = 0;
    while (head < tail) {
        const int c = queue[head++];
        const int t = step[c];
        int first_other = 0xFFFF;
        for (int i = 0; i < n; ++i) {
            const int j = others[i];
            if (s.head_mark[j][c] == s.head_stamp[j]) {
                first_other = std::min<int>(first_other, s.head_distance[j][c]);
            }
        }
        if (first_other != 0xFFFF) {
            met = true;
        }
        if (t < first_other) {
            ++mine;
        } else {
            continue;  // another head is there first: its side of the border
        }
        if (t >= depth) {
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const int nb = c + offsets[k];
            if (s.blocked[nb] == 0 && s.mark[nb] != stamp) {
                s.mark[nb] = stamp;
                step[nb] = static_cast<std::uint16_t>(t + 1);
                queue[tail++] = nb;
            }
        }
    }
    return mine;
}

// True when no other head in play can reach the computer's space: the
// whole part of the map it can reach is searched for a neighbour of another
// head.
bool cut_off_from_others(ComputerSight& s, const Players& players, const GameSettings& settings, int slot)
{
    const std::uint32_t stamp = take_stamps(s, 1);
    int other_heads[player_slots];
    int n = 0;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j != slot && players[j].place == 0) {
            other_heads[n++] = cell_of(s, players[j].x, players[j].y);
        }
    }
    if (n == 0) {
        return true;
    }
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    std::int32_t* queue = s.queue.data();
    int head = 0;
    int tail = 0;
    const int start = cell_of(s, players[slot].x, players[slot].y);
    queue[tail++] = start;
    s.mark[start] = stamp;
    while (head < tail) {
        const int c = queue[head++];
        for (int k = 0; k < 4; ++k) {
            const int nb = c + offsets[k];
            for (int i = 0; i < n; ++i) {
                if (nb == other_heads[i] && c != start) {
                    return false;
                }
            }
            if (s.blocked[nb] == 0 && s.mark[nb] != stamp) {
                s.mark[nb] = stamp;
                queue[tail++] = nb;
            }
        }
    }
    return true;
}

// Counts blocked neighbours of a cell: a way that keeps to walls fills the
// space it leaves behind without holes.
int walls_beside(const ComputerSight& s, int cell)
{
    return s.blocked[cell - s.stride] + s.blocked[cell + s.stride] + s.blocked[cell - 1] + s.blocked[cell + 1];
}

// The space the computer keeps after stepping into `cell`: its next cells
// sorted into parts; stepping there can cut the space in two, and only one
// part can then be used. `whole` is the space of the way before that step.
// Each cell cut off counts one and a half, so that a way that keeps the space
// whole wins over one that keeps as much but leaves a hole.
long space_after_step(ComputerSight& s, int cell, long whole)
{
    int next[4];
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        const int nb = cell + offset_of(s, k);
        if (s.blocked[nb] == 0) {
            next[n++] = nb;
        }
    }
    if (n == 0) {
        return 0;  // a dead end: one more move, then the crash
    }
    s.blocked[cell] = 1;
    const Parts parts = group_cells(s, next, n, hard_space_cap, true);
    s.blocked[cell] = 0;
    if (parts.joined || parts.count == 1) {
        return whole - 1;
    }
    long largest = 0;
    long rest = 0;
    for (int i = 0; i < parts.count; ++i) {
        largest = std::max<long>(largest, parts.size[i]);
        rest += parts.size[i];
    }
    rest -= largest;
    if (largest < hard_space_cap) {
        return largest - rest / 2;  // every part counted to its last cell
    }
    return std::max(0L, whole - 1 - rest - rest / 2);
}

ControlKeys hard_choice(ComputerPlayer& computer, ComputerSight& s, const Players& players,
                        const GameSettings& settings)
{
    const Player& p = players[computer.slot];
    const int current = direction_of(p);
    if (current < 0) {
        computer.alone = false;
        computer.reaction_wait = computer.slot;
    }
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    // Once cut off, it stays so for the rest of the game; looked at now and
    // then, each computer in a frame of its own.
    if (!computer.alone && current >= 0 && --computer.reaction_wait <= 0) {
        computer.reaction_wait = hard_alone_check_frames;
        computer.alone = cut_off_from_others(s, players, settings, computer.slot);
    }
    const Parts parts = group_cells(s, ways.cell, ways.count, hard_reach_cap, true);
    long space[4];
    for (int i = 0; i < ways.count; ++i) {
        const long whole = parts.joined ? hard_reach_cap : parts.size[parts.of_start[i]];
        space[i] = space_after_step(s, ways.cell[i], whole);
    }
    long score[4];
    if (computer.alone) {
        // Filling its own space: keep every cell usable, along the walls.
        for (int i = 0; i < ways.count; ++i) {
            score[i] = 16 * space[i] + 2 * walls_beside(s, ways.cell[i]) + (ways.direction[i] == current ? 1 : 0);
        }
    } else {
        measure_heads(s, players, settings, hard_territory_depth + 1);
        for (int i = 0; i < ways.count; ++i) {
            bool met = false;
            const long mine = territory(s, players, settings, computer.slot, ways.cell[i], hard_territory_depth, met);
            bool head_on = false;
            for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
                const Player& o = players[j];
                if (j != computer.slot && o.place == 0 &&
                    std::abs(o.x - (p.x + step_x[ways.direction[i]])) + std::abs(o.y - (p.y + step_y[ways.direction[i]])) == 1) {
                    head_on = true;
                }
            }
            score[i] = 4 * space[i] + 4 * mine + walls_beside(s, ways.cell[i]) +
                       (ways.direction[i] == current ? 1 : 0) - (head_on ? head_on_penalty : 0);
        }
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
    }
    return "normal";
}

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
    computer.random = split_mix((static_cast<std::uint64_t>(run_seed) << 8) ^ static_cast<std::uint64_t>(slot + 1));
    if (computer.random == 0) {
        computer.random = 1;
    }
    // Computers in neighbouring seats look again in different frames.
    computer.reaction_wait = slot;
    return computer;
}

void look_at_map(ComputerSight& s, const Map& map)
{
    if (s.width != map_width || s.height != map_height) {
        s.width = map_width;
        s.height = map_height;
        s.stride = map_width + 2;
        const std::size_t cells = static_cast<std::size_t>(s.stride) * (map_height + 2);
        s.blocked.assign(cells, 1);
        s.mark.assign(cells, 0u);
        s.stamp = 0;
        s.queue.assign(cells, 0);
        s.depth.assign(cells, 0);
        for (auto& m : s.head_mark) {
            m.clear();
        }
    }
    const int width = s.width;
    const int height = s.height;
    const int stride = s.stride;
    std::uint8_t* blocked = s.blocked.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict row = map.pixels.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* __restrict out = blocked + static_cast<std::size_t>(y + 1) * stride + 1;
        // Eight pixels at a time: each byte becomes 1 when it is not 0.
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            std::uint64_t w;
            std::memcpy(&w, row + x, 8);
            const std::uint64_t nonzero = (((w & low7) + low7) | w) & ~low7;
            const std::uint64_t ones = nonzero >> 7;
            std::memcpy(out + x, &ones, 8);
        }
        for (; x < width; ++x) {
            out[x] = row[x] != 0 ? 1 : 0;
        }
    }
    s.heads_measured = false;
}

ControlKeys computer_controls(ComputerPlayer& computer, ComputerSight& sight, const Players& players,
                              const GameSettings& settings, bool humans_started)
{
    if (computer.slot < 0 || computer.slot >= settings.player_count || computer.slot >= player_slots) {
        return 0;
    }
    const Player& p = players[computer.slot];
    if (p.place != 0 || !humans_started) {
        return 0;
    }
    ControlKeys choice = 0;
    switch (computer.level) {
    case ComputerLevel::cautious: choice = cautious_choice(computer, sight, p); break;
    case ComputerLevel::easy: choice = easy_choice(computer, sight, p); break;
    case ComputerLevel::normal: choice = normal_choice(computer, sight, p); break;
    case ComputerLevel::hard: choice = hard_choice(computer, sight, players, settings); break;
    }
    // Boxed in where it stands, a computer has no free way; standing there
    // for good would keep a game of computers alone from ever ending.
    if (choice == 0 && direction_of(p) < 0 && free_ways(sight, p).count == 0) {
        choice = direction_control(computer.slot, 0);
    }
    return choice;
}

ControlKeys computers_controls(std::vector<ComputerPlayer>& computers, ComputerSight& sight, const Map& map,
                               const Players& players, const GameSettings& settings, bool humans_started)
{
    if (computers.empty()) {
        return 0;
    }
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
    if ((human_seats & ((1u << player_slots) - 1u)) == 0) {
        return true;
    }
    for (int i = 0; i < player_slots; ++i) {
        if ((human_seats & (1u << i)) == 0) {
            continue;
        }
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
    for (int slot = 0; slot < std::clamp(player_count, 0, player_slots); ++slot) {
        if (computer_seats[slot]) {
            team.members.push_back(make_computer_player(slot, level, run_seed));
        } else {
            team.human_seats |= 1u << slot;
        }
    }
    return team;
}

ControlKeys merge_computer_controls(ComputerTeam& team, ControlKeys keys, const Map& map, const Players& players,
                                    const GameSettings& settings)
{
    if (team.members.empty()) {
        return keys;
    }
    for (const ComputerPlayer& computer : team.members) {
        keys &= ~slot_controls(computer.slot);
    }
    const bool started = human_seats_started(players, team.human_seats, keys);
    return keys | computers_controls(team.members, team.sight, map, players, settings, started);
}

const ComputerPlayer* computer_in_seat(const ComputerTeam& team, int slot)
{
    for (const ComputerPlayer& computer : team.members) {
        if (computer.slot == slot) {
            return &computer;
        }
    }
    return nullptr;
}
