#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "computer/computer_player.h"
#include "computer/hard_level.h"
#include "computer/search.h"
#include "computer/ways.h"
#include "play/frame_step.h"
#include "play/map_generation.h"
#include "replay/replay.h"
#include "replay/replay_file.h"

namespace {

// Plays the first game of a recorded run through the frame step and calls
// `look(frame, map, players, settings)` after each frame up to `last`
// (frames of the game counted from 0, as the recording counts them).
void play_recorded(const std::string& name, std::uint32_t last,
                   const std::function<void(std::uint32_t, const Map&, const Players&, const GameSettings&)>& look)
{
    Replay replay;
    std::string error;
    ASSERT_TRUE(read_replay_file(std::string(TRAILS_UNIT_FIXTURES) + "/" + name, replay, error)) << error;
    ASSERT_FALSE(replay.games.empty());
    const RecordedGame& game = replay.games[0];
    auto state = std::make_unique<GameState>();
    GameState& s = *state;
    s.settings.player_count = replay.player_count;
    s.settings.obstacle_density = replay.obstacle_density;
    s.settings.obstacle_size = replay.obstacle_size;
    start_run(s, replay.seed);
    ControlKeys keys = game.keys_at_start;
    std::size_t next = 0;
    std::uint32_t frame = 0;
    while (frame <= last && !advance_frame(s).game_over) {
        look(frame, s.map, s.players, s.settings);
        while (next < game.changes.size() && game.changes[next].frame == frame) {
            keys ^= ControlKeys{1} << game.changes[next].key;
            ++next;
        }
        ++frame;
        apply_frame_controls(s, keys);
    }
    ASSERT_GT(frame, last) << "the game ended before the position";
}

// A stretch of a recorded game where hard, alone, steered itself into a
// step that cut its own space in two; `blunder` is the frame whose position
// it left by such a step while another way kept the space whole.
struct RecordedPosition {
    const char* file;
    int seat;  // hard's seat in the recording
    std::uint32_t first;  // frames looked at
    std::uint32_t blunder;
    std::uint32_t last;
};

// The way seat `slot` is sent by `keys`, or `current` when they hold none.
int way_sent(ControlKeys keys, int slot, int current)
{
    for (int k = 0; k < 4; ++k) {
        if (keys & direction_control(slot, k)) {
            return k;
        }
    }
    return current;
}

TEST(HardComputer, KeepsItsSpaceWholeInTheRecordedPositions)
{
    for (const RecordedPosition& at :
         {RecordedPosition{"hard-cuts-its-region-empty-map.trails", 1, 1700, 1732, 1770},
          RecordedPosition{"hard-cuts-its-region-obstacles.trails", 0, 1600, 1638, 1645}}) {
        SCOPED_TRACE(at.file);
        ComputerSight sight;
        int positions = 0;
        bool blunder_seen = false;
        Player before{};
        FillJudgement judged[4];
        Candidates ways;
        play_recorded(at.file, at.last, [&](std::uint32_t frame, const Map& map, const Players& players,
                                           const GameSettings& settings) {
            const Player& p = players[at.seat];
            if (frame == at.blunder + 1) {
                // The recording's own step from the blunder's position cut the
                // space while another way kept it whole.
                bool whole_way = false;
                for (int i = 0; i < ways.count; ++i) {
                    whole_way = whole_way || judged[i].whole;
                    if (before.x + step_x[ways.direction[i]] == p.x && before.y + step_y[ways.direction[i]] == p.y) {
                        EXPECT_FALSE(judged[i].whole) << "the recording no longer holds the blunder";
                        blunder_seen = true;
                    }
                }
                EXPECT_TRUE(whole_way);
            }
            if (frame < at.first || p.place != 0) {
                return;
            }
            look_at_map(sight, map);
            ways = free_ways(sight, p);
            before = p;
            bool whole_way = false;
            for (int i = 0; i < ways.count; ++i) {
                judged[i] = judge_fill_step(sight, p, ways.cell[i]);
                whole_way = whole_way || judged[i].whole;
            }
            ComputerPlayer hard = make_computer_player(at.seat, ComputerLevel::hard, frame);
            const int chosen =
                way_sent(computer_controls(hard, sight, players, settings, true), at.seat, direction_of(p));
            EXPECT_TRUE(hard.alone) << "frame " << frame;
            if (!whole_way) {
                return;
            }
            ++positions;
            bool kept_whole = false;
            for (int i = 0; i < ways.count; ++i) {
                kept_whole = kept_whole || (ways.direction[i] == chosen && judged[i].whole);
            }
            EXPECT_TRUE(kept_whole) << "frame " << frame << ": way " << chosen << " cuts the space";
        });
        EXPECT_TRUE(blunder_seen);
        EXPECT_GT(positions, 10);
    }
}

// A space drawn from rows of text for the chambers' estimate: '.' free,
// 'R' the cell the walk starts on (free), 'r' the same cell blocked (as the
// end of a step's corridor is while it is judged); everything else, and all
// around the rows, blocked.
struct ChamberCase {
    const char* name;
    std::vector<std::string> rows;
    int walk;
};

// Draws `rows` on the sight as ChamberCase reads them; returns the cell of
// the 'R' or 'r', and the cells of 'a', 'b', ... (free) in `named`.
int draw_space(ComputerSight& sight, const std::vector<std::string>& rows, int* named = nullptr)
{
    int width = 0;
    for (const std::string& row : rows) {
        width = std::max(width, static_cast<int>(row.size()));
    }
    prepare_sight(sight, width, static_cast<int>(rows.size()));
    int root = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            const char ch = rows[y][x];
            const int cell = cell_of(sight, x, y);
            const bool letter = ch >= 'a' && ch <= 'h';
            sight.blocked[cell] = ch == '.' || ch == 'R' || letter ? 0 : 1;
            root = ch == 'R' || ch == 'r' ? cell : root;
            if (letter && named != nullptr) {
                named[ch - 'a'] = cell;
            }
        }
    }
    return root;
}

TEST(HardComputer, ChamberWalkWeighsPocketsBehindOneCellDoors)
{
    const ChamberCase cases[] = {
        // A corridor: every cell is a door to the rest of it.
        {"corridor", {"R......"}, 7},
        {"corridor_from_a_blocked_end", {"r......"}, 7},
        // Standing in a corridor's middle: only one side can be walked.
        {"between_two_corridors", {"....R......"}, 7},
        // A loop is one chamber, its spur a pocket of the cell it leaves
        // from: 14 + 2 (a chain of pockets around the loop would give 14).
        {"loop_with_a_spur",
         {"R.....",
          ".####.",
          "......",
          ".",
          "."},
         16},
        {"loop_with_a_spur_from_a_blocked_start",
         {"r.....",
          ".####.",
          "......",
          ".",
          "."},
         16},
        // A 3x3 room (9 from its corner) with pockets of 6 and 2: only the
        // better one counts, 15, where the room's checkerboard bound is 17.
        {"room_with_two_pockets",
         {"R..######",
          ".........",
          "...######",
          "#.#######",
          "#.#######"},
         15},
        // A room, a one-cell door, a larger room: 9 + 1 + 16.
        {"room_door_room",
         {"R..#....",
          "...#....",
          "........",
          "####...."},
         26},
        // A 3x3 room entered at an edge's middle, a cell of the colour the
        // room has four of: 8 of its 9 cells at most.
        {"room_from_an_edge",
         {".R.",
          "...",
          "..."},
         8},
        // A crossing: past its centre only one arm can be walked.
        {"crossing",
         {"#.#",
          "R..",
          "#.#"},
         3},
    };
    ComputerSight sight;
    for (const ChamberCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int root = draw_space(sight, c.rows);
        ASSERT_GE(root, 0);
        EXPECT_EQ(chamber_walk(sight, root), c.walk);
        // The search leaves the space as it found it: asked again, the same.
        EXPECT_EQ(chamber_walk(sight, root), c.walk);
    }
}

// Which cells a search from 'R' finds in its own chamber: 'a' and 'b', bits
// 0 and 1, looking `reach` rows and columns around the root.
struct MatesCase {
    const char* name;
    std::vector<std::string> rows;
    int reach;
    unsigned mates;
};

TEST(HardComputer, ChamberMatesShareALoopWithTheRoot)
{
    const MatesCase cases[] = {
        // One room: every cell of it.
        {"room", {"a..", "R..", "..b"}, 5, 3u},
        // The root at a corridor's end: past its first cell, every cell is
        // behind a door.
        {"corridor", {"R.a.b"}, 5, 0u},
        // Across a one-cell door: the far room is a pocket, the door too.
        {"door", {"R.a#...", "...#.b.", "...c..."}, 9, 1u},
        // A loop one cell wide: its cells share it with the root, but only
        // when the look reaches around it.
        {"loop_seen", {"Ra...", ".###.", "....b"}, 9, 3u},
        {"loop_unseen", {"Ra...", ".###.", "....b"}, 1, 0u},
    };
    ComputerSight sight;
    for (const MatesCase& c : cases) {
        SCOPED_TRACE(c.name);
        int named[3] = {-1, -1, -1};
        const int root = draw_space(sight, c.rows, named);
        ASSERT_GE(root, 0);
        ASSERT_GE(named[0], 0);
        ASSERT_GE(named[1], 0);
        EXPECT_EQ(chamber_mates_nearby(sight, root, named, 2, c.reach), c.mates);
        if (c.reach >= 9) {
            // The whole space's search finds the same.
            unsigned mates = 0;
            chamber_walk(sight, root, named, 2, &mates);
            EXPECT_EQ(mates, c.mates);
        }
    }
}

}  // namespace
