#pragma once

#include <cstdint>

#include "computer/computer_player.h"
#include "computer/computer_sight.h"
#include "play/controls.h"
#include "play/player.h"

// What every computer level does around its choice: the ways it may take,
// drawing from its own generator, and turning. Directions are numbered as
// the controls number them: 0 up, 1 down, 2 left, 3 right.

constexpr int step_x[4] = {0, 0, -1, 1};
constexpr int step_y[4] = {-1, 1, 0, 0};
constexpr int opposite[4] = {1, 0, 3, 2};

// The cell offset of one step in direction k.
inline int offset_of(const ComputerSight& s, int k)
{
    return step_y[k] * s.stride + step_x[k];
}

// The way a player goes, or -1 while it stands.
int direction_of(const Player& p);

// A number from 0 to n - 1 from the computer's generator, which it advances.
int random_below(ComputerPlayer& computer, int n);

// The way's candidates: every direction but back, whose next cell is free.
struct Candidates {
    int direction[4] = {};
    int cell[4] = {};
    int count = 0;
};

// The candidates of player `p` on the sight.
Candidates free_ways(const ComputerSight& s, const Player& p);

// One of the best-scored candidates, ties drawn by the generator. Scores are
// 64-bit so that a sum of counts never depends on the platform.
int pick_best(ComputerPlayer& computer, const Candidates& ways, const std::int64_t* score);

// The controls that take seat `slot` from way `current` to way `k`:
// nothing when it goes that way already.
ControlKeys turn_to(int slot, int current, int k);

// Blocked neighbours of a cell: a way that keeps to walls fills the space it
// leaves behind without holes.
int walls_beside(const ComputerSight& s, int cell);

// Free neighbours of a cell.
inline int free_beside(const ComputerSight& s, int cell)
{
    return 4 - walls_beside(s, cell);
}
