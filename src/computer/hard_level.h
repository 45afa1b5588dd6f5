#pragma once

#include "computer/computer_player.h"
#include "computer/computer_sight.h"
#include "play/controls.h"
#include "play/game_settings.h"
#include "play/player.h"

// The hard level's choice for the computer in seat computer.slot (in play,
// started). Called by computer_controls after look_at_map.
//   Among other heads it counts, over the whole map, the cells it reaches
//   strictly before every other head, after each of its ways and each reply
//   of the nearest head when that head is near; it takes the way whose worst
//   reply leaves it most ahead. With a head within 12 pixels it searches
//   in every frame; farther off every third frame, going straight on in
//   between only while that step keeps the free cells around it joined.
//   Cut off from every other head it fills its space: it takes the way that
//   leaves the longest walk still possible (bounded by the checkerboard
//   count of the part it can still reach) and never one that cuts its space
//   in two while another keeps it whole, following one-cell corridors to
//   their end before judging. Between several whole ways, or when every
//   way cuts, it weighs the chambers of the space (a chamber's own
//   checkerboard bound plus its best pocket behind a one-cell door), with
//   one search of the whole space only when no loop of free cells near the
//   head shows the ways to lie in one chamber; among equal ways it keeps to
//   walls.
ControlKeys hard_choice(ComputerPlayer& computer, ComputerSight& sight, const Players& players,
                        const GameSettings& settings);

// What hard's filling judges of one way, for the tests: the longest walk
// the way still leaves possible, and whether it keeps the space whole.
struct FillJudgement {
    int walk = 0;
    bool whole = false;
};

// Judges the step of the player `p` into `cell` (a free neighbour of its
// head) as hard's filling does.
FillJudgement judge_fill_step(ComputerSight& sight, const Player& p, int cell);
