#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "computer/computer_player.h"
#include "computer/hard_level.h"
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

}  // namespace
