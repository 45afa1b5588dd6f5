#pragma once

#include <cstdint>

#include "computer/computer_sight.h"

// The one breadth-first search every computer level builds on, and the
// counts made with it. Cells and distances are the sight's (see
// computer_sight.h).

// What a search does with a cell it reaches for the first time.
enum class Reach : std::uint8_t {
    go,    // counted, and its neighbours searched
    hold,  // counted, but the search goes no further from it
    skip,  // not counted, not searched from
    stop,  // the whole search ends here, this cell not counted
};

// A fresh run of `count` stamps for searches; every stamp handed out before
// is lower, so "stamped by this search session" is mark >= base.
std::uint32_t take_stamps(ComputerSight& s, std::uint32_t count);

// Searches the free cells from `starts` (n cells at distance 0), layer by
// layer, stamping each reached cell with `stamp`. `reach(cell, distance)` is
// asked once per reached cell, before the stamp is written (so it may look
// at what an earlier search left in s.mark), and says what to do with it.
// Blocked cells are never reached; a start is reached even if blocked (a
// head stands on its own pixel). Returns the number of cells counted.
template <class OnReach>
int breadth_first(ComputerSight& s, std::uint32_t stamp, const int* starts, int n, OnReach&& reach)
{
    std::uint32_t* mark = s.mark.data();
    const std::uint8_t* blocked = s.blocked.data();
    std::int32_t* queue = s.queue.data();
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    int head = 0;
    int tail = 0;
    int counted = 0;
    for (int i = 0; i < n; ++i) {
        const int c = starts[i];
        if (mark[c] == stamp) {
            continue;
        }
        const Reach r = reach(c, 0);
        if (r == Reach::stop) {
            return counted;
        }
        mark[c] = stamp;
        counted += r != Reach::skip;
        if (r == Reach::go) {
            queue[tail++] = c;
        }
    }
    int layer_end = tail;
    int distance = 1;
    while (head < tail) {
        if (head == layer_end) {
            layer_end = tail;
            ++distance;
        }
        const int c = queue[head++];
        for (int k = 0; k < 4; ++k) {
            const int nb = c + offsets[k];
            if (blocked[nb] != 0 || mark[nb] == stamp) {
                continue;
            }
            const Reach r = reach(nb, distance);
            if (r == Reach::stop) {
                return counted;
            }
            mark[nb] = stamp;
            counted += r != Reach::skip;
            if (r == Reach::go) {
                queue[tail++] = nb;
            }
        }
    }
    return counted;
}

// Distances from `starts` to every free cell they reach, written into
// `distance` (0xFFFF elsewhere); `first` is the distance of the starts.
// Returns the cells reached.
int measure_distances(ComputerSight& s, const int* starts, int n, int first, std::uint16_t* distance);

// measure_distances that goes no further from a cell whose distance is not
// below `limit` there (that cell itself is measured): where another head
// comes as soon, nothing beyond can be won through it. The distance map is
// its own record of what was reached, so it leaves s.mark alone.
int measure_until(ComputerSight& s, const int* starts, int n, int first, const std::uint16_t* limit,
                  std::uint16_t* distance);

// The free cells around some start cells sorted into connected parts.
struct Parts {
    int of_start[8] = {};  // part of each start
    int size[8] = {};      // cells of each part counted, at most the cap
    int count = 0;
    bool joined = false;   // all starts in one part, stopped before counting it
};

// Sorts `starts` (free cells, at most 8) into the connected parts of the
// free cells, counting each part up to `cap` cells. With
// `stop_when_joined`, stops as soon as one search has reached every start:
// all ways then lead to the same space and its size does not matter.
Parts group_cells(ComputerSight& s, const int* starts, int n, int cap, bool stop_when_joined);

// Free cells of one connected part by checkerboard colour.
struct Tally {
    int cells[2] = {};
};

// The part of the free cells that holds `start`, counted by colour.
Tally tally_part(ComputerSight& s, int start);

// The longest path that can still be walked in a part of `tally`, whose
// first cell has colour `first`: a walk changes colour at every step, so it
// can use at most one cell more of its first colour than of the other.
int walk_bound(const Tally& tally, int first);

// The longest walk still open from `root` (a cell the walk stands on, counted
// as its first, blocked or not) through the free cells joined to it, weighing
// the chambers of that space. A free cell whose removal parts the space is a
// door: what lies behind it, seen from the root, is a pocket. A chamber is
// worth the walk_bound of its own cells (pockets left out) plus its best
// pocket only, since a walk that goes through a door never comes back to the
// other pockets. One depth-first search of the space, with no recursion and
// no allocation (the sight's discovered and chamber_stack). With `mates`,
// also tells which of `cells` (at most 8) lie in the root's own chamber (bit
// i for cells[i]): a walk from any of those that is no door weighs the same
// chambers.
int chamber_walk(ComputerSight& s, int root, const int* cells = nullptr, int n = 0, unsigned* mates = nullptr);

// Which of `cells` (at most 8) lie in the chamber of `root` as seen from it,
// counting only the free cells at most `reach` rows and columns from it (bit
// i for cells[i]). A cell found there shares a loop of free cells with the
// root, so it does on the whole map too: unless it is itself a door, a walk
// from either weighs the same chambers. A cell not found may still share
// one farther off.
unsigned chamber_mates_nearby(ComputerSight& s, int root, const int* cells, int n, int reach);
