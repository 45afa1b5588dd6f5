/*
 * Finds the free directions around a player's head, draws one of the best scored and turns the
 * choice into controls. Control runs from free_ways, whose order the caller's scores must follow,
 * through pick_best to turn_to. Ties are drawn from the state kept in the ComputerPlayer, so equal
 * states give equal choices.
 */
#include "computer/ways.h"

#include <algorithm>

int direction_of(const Player& p)
{
    for (int k = 0; k < 4; ++k) {
        if (p.dx == step_x[k] && p.dy == step_y[k]) {
            return k;
        }
    }
    return -1;
}

namespace {

std::uint32_t next_random(ComputerPlayer& computer)
{
    std::uint64_t& x = computer.random;
    // The state must start as something other than 0, which these shifts would leave at 0.
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return static_cast<std::uint32_t>((x * 2685821657736338717ull) >> 32);
}

}  // namespace

int random_below(ComputerPlayer& computer, int n)
{
    // The top half of the product is below n without a division: a draw of 0x80000000 with n = 3
    // gives 1.
    return static_cast<int>((static_cast<std::uint64_t>(next_random(computer)) * static_cast<std::uint64_t>(n)) >> 32);
}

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

int pick_best(ComputerPlayer& computer, const Candidates& ways, const std::int64_t* score)
{
    std::int64_t best = score[0];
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
    // A lone best draws nothing, so only ties advance the generator. There must be at least one
    // candidate.
    return tied[n == 1 ? 0 : random_below(computer, n)];
}

ControlKeys turn_to(int slot, int current, int k)
{
    return k == current ? 0 : direction_control(slot, k);
}

int walls_beside(const ComputerSight& s, int cell)
{
    return s.blocked[cell - s.stride] + s.blocked[cell + s.stride] + s.blocked[cell - 1] + s.blocked[cell + 1];
}
