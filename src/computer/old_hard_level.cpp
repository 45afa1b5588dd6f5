#include "computer/old_hard_level.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "computer/search.h"
#include "computer/ways.h"

namespace {

constexpr int reach_cap = 20000;        // space counted per way when the ways part
constexpr int space_cap = 2500;         // each part counted after a second step
constexpr int territory_depth = 36;     // steps of the territory search around its head
constexpr int alone_check_frames = 16;
constexpr int head_on_penalty = 3000;

// Distances from every head in play, up to `depth` steps, for the territory
// counts of this frame; measured once a frame for all old_hard computers.
void measure_heads(ComputerSight& s, const Players& players, const GameSettings& settings, int depth)
{
    if (s.heads_measured) {
        return;
    }
    s.heads_measured = true;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (players[j].place != 0) {
            continue;
        }
        std::uint16_t* dist = s.near_distance[j].data();
        std::fill(dist, dist + s.near_distance[j].size(), static_cast<std::uint16_t>(0xFFFF));
        const int start = cell_of(s, players[j].x, players[j].y);
        breadth_first(s, take_stamps(s, 1), &start, 1, [&](int cell, int d) {
            dist[cell] = static_cast<std::uint16_t>(d);
            return d < depth ? Reach::go : Reach::hold;
        });
    }
}

// Cells around `start` (the cell the computer in `slot` steps into next)
// that it reaches, within `depth` steps, before any other head in play.
// `met` is set when some other head reaches a cell of the search.
int territory(ComputerSight& s, const Players& players, const GameSettings& settings, int slot, int start,
              int depth, bool& met)
{
    const std::uint16_t* others[player_slots];
    int n = 0;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j != slot && players[j].place == 0) {
            others[n++] = s.near_distance[j].data();
        }
    }
    return breadth_first(s, take_stamps(s, 1), &start, 1, [&](int cell, int d) {
        const int t = d + 1;  // the computer is at the start after one move
        int first_other = 0xFFFF;
        for (int i = 0; i < n; ++i) {
            first_other = std::min<int>(first_other, others[i][cell]);
        }
        if (first_other != 0xFFFF) {
            met = true;
        }
        if (t >= first_other) {
            return Reach::skip;  // another head is there first: its side of the border
        }
        return t < depth ? Reach::go : Reach::hold;
    });
}

// True when no other head in play can reach the computer's space: the
// whole part of the map it can reach is searched for a neighbour of another
// head.
bool cut_off_from_others(ComputerSight& s, const Players& players, const GameSettings& settings, int slot)
{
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
    const int start = cell_of(s, players[slot].x, players[slot].y);
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    bool met = false;
    breadth_first(s, take_stamps(s, 1), &start, 1, [&](int cell, int) {
        for (int k = 0; k < 4 && cell != start; ++k) {
            for (int i = 0; i < n; ++i) {
                if (cell + offsets[k] == other_heads[i]) {
                    met = true;
                    return Reach::stop;
                }
            }
        }
        return Reach::go;
    });
    return !met;
}

// The space the computer keeps after stepping into `cell`: its next cells
// sorted into parts; stepping there can cut the space in two, and only one
// part can then be used. `whole` is the space of the way before that step.
// Each cell cut off counts one and a half, so that a way that keeps the space
// whole wins over one that keeps as much but leaves a hole.
std::int64_t space_after_step(ComputerSight& s, int cell, std::int64_t whole)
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
    const Parts parts = group_cells(s, next, n, space_cap, true);
    s.blocked[cell] = 0;
    if (parts.joined || parts.count == 1) {
        return whole - 1;
    }
    std::int64_t largest = 0;
    std::int64_t rest = 0;
    for (int i = 0; i < parts.count; ++i) {
        largest = std::max<std::int64_t>(largest, parts.size[i]);
        rest += parts.size[i];
    }
    rest -= largest;
    if (largest < space_cap) {
        return largest - rest / 2;  // every part counted to its last cell
    }
    return std::max<std::int64_t>(0, whole - 1 - rest - rest / 2);
}

}  // namespace

ControlKeys old_hard_choice(ComputerPlayer& computer, ComputerSight& s, const Players& players,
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
        computer.reaction_wait = alone_check_frames;
        computer.alone = cut_off_from_others(s, players, settings, computer.slot);
    }
    const Parts parts = group_cells(s, ways.cell, ways.count, reach_cap, true);
    std::int64_t space[4];
    for (int i = 0; i < ways.count; ++i) {
        const std::int64_t whole = parts.joined ? reach_cap : parts.size[parts.of_start[i]];
        space[i] = space_after_step(s, ways.cell[i], whole);
    }
    std::int64_t score[4];
    if (computer.alone) {
        // Filling its own space: keep every cell usable, along the walls.
        for (int i = 0; i < ways.count; ++i) {
            score[i] = 16 * space[i] + 2 * walls_beside(s, ways.cell[i]) + (ways.direction[i] == current ? 1 : 0);
        }
    } else {
        measure_heads(s, players, settings, territory_depth + 1);
        for (int i = 0; i < ways.count; ++i) {
            bool met = false;
            const std::int64_t mine =
                territory(s, players, settings, computer.slot, ways.cell[i], territory_depth, met);
            bool head_on = false;
            for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
                const Player& o = players[j];
                if (j != computer.slot && o.place == 0 &&
                    std::abs(o.x - (p.x + step_x[ways.direction[i]])) +
                            std::abs(o.y - (p.y + step_y[ways.direction[i]])) ==
                        1) {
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
