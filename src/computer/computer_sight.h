#pragma once

#include <cstdint>
#include <vector>

#include "play/map.h"
#include "play/player.h"

// One cell on the stack of the chambers' depth-first search (search.h):
// the cell, the next of its four neighbours to look at, the earliest
// discovery its subtree reaches back to, and what its subtree adds to the
// chamber it lies in (cells by colour, the best pocket hanging off it, the
// cells the search watches for).
struct ChamberStep {
    std::int32_t cell = 0;
    std::int32_t low = 0;
    std::int32_t cells[2] = {};
    std::int32_t best_pocket = 0;
    std::int32_t next = 0;
    std::uint32_t watched = 0;
};

// What the computers see of one frame and the work space of their searches,
// shared by every computer of a run so that the map is read once a frame.
// Cells are map pixels on a grid one cell wider on every side, whose frame
// of cells is blocked, so that "off the map blocks" needs no test: the cell
// of pixel (x, y) is (y + 1) * stride + (x + 1). Distances are steps
// (frames), 0xFFFF where a search did not get.
struct ComputerSight {
    int width = 0;   // of the map, pixels
    int height = 0;
    int stride = 0;  // width + 2
    std::vector<std::uint8_t> blocked;  // 1 where the map's pixel is not 0
    // Frames looked at since the run started; searches measured in one
    // frame are shared by every computer of that frame.
    std::uint32_t frame = 0;
    // Search bookkeeping: a cell belongs to the search stamped on it.
    std::vector<std::uint32_t> mark;
    std::uint32_t stamp = 0;
    std::vector<std::int32_t> queue;
    // The chambers' search: each cell's discovery number (valid where the
    // search's stamp is on it) and the search's stack.
    std::vector<std::int32_t> discovered;
    std::vector<ChamberStep> chamber_stack;
    // Per seat: distances from its head over the whole map, measured in
    // frame heads_frame[seat] (hard's view of where each player gets first).
    std::vector<std::uint16_t> head_distance[player_slots];
    std::uint32_t heads_frame[player_slots] = {};
    // The frame in which a hard computer last searched another head's
    // replies.
    std::uint32_t deep_search_frame = 0;
    // Distances from a computer's candidate cell and from another head's
    // replies, one map per reply.
    std::vector<std::uint16_t> move_distance;
    std::vector<std::uint16_t> reply_distance[3];
    // The nearest distance of the heads a search leaves where they stand.
    std::vector<std::uint16_t> still_distance;
    // The old hard level's territory: distances from each head up to its
    // depth, measured once a frame when heads_measured is false.
    std::vector<std::uint16_t> near_distance[player_slots];
    bool heads_measured = false;
};

// Allocates every work array of the sight for a map of width x height
// pixels. Called when a run's computers are made, so that no decision
// allocates; look_at_map calls it again only if the map's size changes.
void prepare_sight(ComputerSight& sight, int width, int height);

// Reads the map into the sight: the only place where the computers read the
// map. Called once a frame, after the frame's moves and drawing and before
// any computer chooses (computers_controls does it).
void look_at_map(ComputerSight& sight, const Map& map);

// Forgets every measurement the sight keeps from one frame to the next (the
// heads' distance maps), so that the next look_at_map starts as a new run's
// would. For a sight that is shown maps unrelated to each other, as tests
// do; a run's frames never need it.
void forget_measurements(ComputerSight& sight);

// The cell of map pixel (x, y).
inline int cell_of(const ComputerSight& s, int x, int y)
{
    return (y + 1) * s.stride + (x + 1);
}

// Checkerboard colour of a cell (0 or 1): each step changes it.
inline int colour_of(const ComputerSight& s, int cell)
{
    return (cell / s.stride + cell % s.stride) & 1;
}
