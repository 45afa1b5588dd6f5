#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "play/controls.h"
#include "play/game_settings.h"
#include "computer/computer_sight.h"
#include "play/player.h"

// How well a computer player plays.
//   cautious: keeps its direction until the next pixel blocks, then turns to
//             a free side drawn by its generator (the tournament's baseline);
//   easy:     looks a few pixels ahead and reacts only every few frames,
//             about a human's reaction time;
//   normal:   counts the space each way leads to and takes the largest;
//   hard:     counts the cells it reaches before every other head over the
//             whole map, for each of its ways against each reply of a head
//             near it, and once alone fills its space without cutting it in
//             two;
//   old_hard: hard as it was before it saw the whole map: territory only
//             36 steps around its head. Kept for the tournament to measure
//             hard against; no player is offered it.
enum class ComputerLevel : std::uint8_t { cautious, easy, normal, hard, old_hard };

// "cautious", "easy", "normal", "hard" or "old hard".
const char* level_name(ComputerLevel level);

// The level named `name` (as level_name writes it), of the four a player may
// choose from; false for anything else.
bool parse_level(std::string_view name, ComputerLevel& level);

// One computer player: the seat it steers, its level and its own random
// generator (xorshift64*), seeded from the run's seed and the seat, so that a
// seed gives the same choices on every machine and the maps' generator is
// never touched.
struct ComputerPlayer {
    int slot = 0;
    ComputerLevel level = ComputerLevel::normal;
    std::uint64_t random = 1;
    // easy: frames left before it looks again; old_hard: frames left before
    // it looks again whether its space is cut off from every other head.
    int reaction_wait = 0;
    // hard and old_hard: cut off from every other head for the rest of this
    // game.
    bool alone = false;
    // hard, alone: the free cells of its space by checkerboard colour once
    // its head is at cell `space_head` (the sight's cells), or -1 when they
    // must be counted again. Alone, only its own steps change its space.
    std::int32_t space_cells[2] = {};
    std::int32_t space_head = -1;
};

// The computer player for seat `slot` of a run started with `run_seed`.
ComputerPlayer make_computer_player(int slot, ComputerLevel level, std::uint32_t run_seed);

// The direction the computer in seat `computer.slot` takes for the next
// frame's move, as that seat's direction bit of the controls (bit
// 1 + 4 * slot + k, k = 0 up, 1 down, 2 left, 3 right), or 0 to keep going
// (or to stand). It never turns back onto its own trail, and never turns
// into a pixel it sees blocked while another way is free. Until
// `humans_started` it stands, as a fair start; after that it always starts,
// even boxed in at its start (it then goes up and is out), so that a game
// of computers alone always ends. Depends only on the sight,
// the players and its generator, which it advances. Call look_at_map first
// in each frame.
ControlKeys computer_controls(ComputerPlayer& computer, ComputerSight& sight, const Players& players,
                              const GameSettings& settings, bool humans_started);

// Every computer's choice in one frame, OR-ed together: reads the map once,
// then asks each computer in play. Called by a driver's controls hook after
// the frame is presented; the result replaces those seats' keys.
ControlKeys computers_controls(std::vector<ComputerPlayer>& computers, ComputerSight& sight, const Map& map,
                               const Players& players, const GameSettings& settings, bool humans_started);

// True once one of the first `humans` seats has moved or holds a direction in
// `keys` (this frame's controls), or when there is no human seat at all: the
// moment computers may start. Called by drivers once a frame.
bool humans_started(const Players& players, int humans, ControlKeys keys);

// True once one of the seats in the bit mask `human_seats` (bit i: seat i)
// has moved or holds a direction in `keys`, or when there is no human seat:
// humans_started for seats chosen one by one on the start screen.
bool human_seats_started(const Players& players, unsigned human_seats, ControlKeys keys);

// The computer players of a run and what they share. Made by the run from
// the command line (the last seats), or from the seats the start screen
// chose; the start screen makes one too, for its help screen.
struct ComputerTeam {
    std::vector<ComputerPlayer> members;
    ComputerSight sight;
    // Bit i set: seat i takes part and is steered by a person.
    unsigned human_seats = 0;
};

// The last `computers` of `player_count` seats are computers at `level`.
// The team's sight is prepared for the game's 320x240 map, so that no
// decision allocates.
ComputerTeam make_computer_team(int player_count, int computers, ComputerLevel level, std::uint32_t run_seed);

// The seats of the first `player_count` marked in `computer_seats` are
// computers at `level`, the others people.
ComputerTeam make_computer_team_of_seats(int player_count, const std::array<bool, player_slots>& computer_seats,
                                         ComputerLevel level, std::uint32_t run_seed);

// The frame's controls `keys` with every computer seat's direction bits
// replaced by that computer's choice (a key held for its seat does nothing).
// Called by the frame loop once a frame, after the keys are read and before
// they are applied and recorded, so that a recorded run holds the computers'
// moves as keys and replays without them.
ControlKeys merge_computer_controls(ComputerTeam& team, ControlKeys keys, const Map& map, const Players& players,
                                    const GameSettings& settings);

// The computer in seat `slot`, or nullptr for a human seat.
const ComputerPlayer* computer_in_seat(const ComputerTeam& team, int slot);
