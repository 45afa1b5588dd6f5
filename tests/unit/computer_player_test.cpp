#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "computer/computer_player.h"
#include "play/controls.h"
#include "play/frame_step.h"
#include "play/map_generation.h"

namespace {

constexpr ComputerLevel all_levels[] = {ComputerLevel::cautious, ComputerLevel::easy, ComputerLevel::normal,
                                        ComputerLevel::hard};

// Directions as the controls number them.
enum Way { up, down, left, right, keep };
constexpr int way_dx[4] = {0, 0, -1, 1};
constexpr int way_dy[4] = {-1, 1, 0, 0};

// A computer that looks in its first frame (easy otherwise waits for its
// turn to look).
ComputerPlayer fresh(int slot, ComputerLevel level, std::uint32_t seed = 7)
{
    ComputerPlayer c = make_computer_player(slot, level, seed);
    c.reaction_wait = 0;
    return c;
}

// The way a computer's controls send seat `slot`, or keep.
Way way_of(ControlKeys keys, int slot)
{
    EXPECT_EQ(keys & ~slot_controls(slot), 0u) << "bits outside the seat";
    for (int k = 0; k < 4; ++k) {
        if (keys & (ControlKeys{1} << (1 + 4 * slot + k))) {
            EXPECT_EQ(keys, ControlKeys{1} << (1 + 4 * slot + k)) << "more than one way";
            return static_cast<Way>(k);
        }
    }
    return keep;
}

// A small map drawn from rows of text in the map's top left corner: '#' a
// wall, '.' free, '1' to '4' the head of that player; the rest of the map is
// wall, as if the rows were all of it. Every player in play moves the way
// given for it.
struct Board {
    Map map;
    Players players{};
    GameSettings settings;

    Board(const std::vector<std::string>& rows, std::vector<Way> ways)
    {
        clear_map(map, 3);
        settings.player_count = static_cast<int>(ways.size());
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                const char c = rows[y][x];
                if (c == '.') {
                    put_pixel(map, x, y, 0);
                } else if (c >= '1' && c <= '4') {
                    Player& p = players[c - '1'];
                    p.x = x;
                    p.y = y;
                    p.color = 14;
                    put_pixel(map, x, y, p.color);
                }
            }
        }
        for (int i = 0; i < static_cast<int>(ways.size()); ++i) {
            if (ways[i] != keep) {
                players[i].dx = way_dx[ways[i]];
                players[i].dy = way_dy[ways[i]];
                players[i].moving = 1;
            }
        }
    }

    // Asks the computer on a sight shared by every board of the test
    // program: made once (its work arrays are large), and told to forget
    // what it measured on the board before.
    Way choose(ComputerPlayer& computer)
    {
        static ComputerSight sight;
        forget_measurements(sight);
        look_at_map(sight, map);
        return way_of(computer_controls(computer, sight, players, settings, true), computer.slot);
    }
};

TEST(ComputerPlayer, NeverTurnsBackNorIntoAPixelItSeesBlockedWhileAnotherWayIsFree)
{
    std::mt19937 rng(11);
    for (ComputerLevel level : all_levels) {
        SCOPED_TRACE(level_name(level));
        for (int round = 0; round < 300; ++round) {
            // A 9x9 room with random walls around a head in its middle.
            std::vector<std::string> rows(9, std::string(9, '.'));
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const bool edge = x == 0 || y == 0 || x == 8 || y == 8;
                    if (edge || std::uniform_int_distribution<int>(0, 99)(rng) < 35) {
                        rows[y][x] = '#';
                    }
                }
            }
            rows[4][4] = '1';
            const Way going = static_cast<Way>(std::uniform_int_distribution<int>(0, 3)(rng));
            rows[4 - way_dy[going]][4 - way_dx[going]] = '#';  // its trail behind it
            Board board(rows, {going});
            ComputerPlayer computer = fresh(0, level, static_cast<std::uint32_t>(round));
            const Way chosen = board.choose(computer);
            const Way goes = chosen == keep ? going : chosen;
            bool free_way = false;
            for (int k = 0; k < 4; ++k) {
                free_way = free_way || (k != (going ^ 1) && rows[4 + way_dy[k]][4 + way_dx[k]] == '.');
            }
            EXPECT_NE(goes, going ^ 1) << "turned back, round " << round;
            if (free_way) {
                EXPECT_EQ(rows[4 + way_dy[goes]][4 + way_dx[goes]], '.') << "round " << round;
            }
        }
    }
}

// Small maps where only some ways are right.
struct ForcedCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Way> ways;  // of every player in play; player 1 is the computer
    std::vector<ComputerLevel> levels;
    std::vector<Way> right;  // the ways it may take (keep: straight on)
};

class ComputerForced : public testing::TestWithParam<ForcedCase> {};

TEST_P(ComputerForced, TakesARightWay)
{
    const ForcedCase& c = GetParam();
    for (ComputerLevel level : c.levels) {
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::string(level_name(level)) + " seed " + std::to_string(seed));
            Board board(c.rows, c.ways);
            ComputerPlayer computer = fresh(0, level, seed);
            const Way chosen = board.choose(computer);
            EXPECT_NE(std::find(c.right.begin(), c.right.end(), chosen), c.right.end()) << "chose " << chosen;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComputerForced,
    testing::Values(
        // The corridor turns: up is the only way on.
        ForcedCase{"corridor",
                   {"##########",
                    "#######..#",
                    "#######.##",
                    "#1.....###",
                    "##########"},
                   {right},
                   {ComputerLevel::cautious, ComputerLevel::easy, ComputerLevel::normal, ComputerLevel::hard},
                   {keep}},
        ForcedCase{"corridor_end",
                   {"##########",
                    "#####.####",
                    "#####.####",
                    "#....1####",
                    "##########"},
                   {right},
                   {ComputerLevel::cautious, ComputerLevel::easy, ComputerLevel::normal, ComputerLevel::hard},
                   {up}},
        // Down leads into a pocket of four pixels, up into the room.
        ForcedCase{"dead_end_pocket",
                   {"##############",
                    "#............#",
                    "#............#",
                    "#............#",
                    "#####.########",
                    "#####1########",
                    "#####.########",
                    "####...#######",
                    "##############"},
                   {right},
                   {ComputerLevel::easy, ComputerLevel::normal, ComputerLevel::hard},
                   {up}},
        // A pocket larger than easy's look: the ones that count space see it.
        ForcedCase{"large_pocket",
                   {"##############################",
                    "#............................#",
                    "#............................#",
                    "#............................#",
                    "#............................#",
                    "#####.########################",
                    "#####1########################",
                    "#####.########################",
                    "#####.......................##",
                    "#####.......................##",
                    "#####.......................##",
                    "##############################"},
                   {right},
                   {ComputerLevel::normal, ComputerLevel::hard},
                   {up}},
        // Alone, between two parts: up holds more pixels, but behind a
        // small room whose two long pockets can't both be walked (at most
        // 16 pixels that way); down is one plain room of 21.
        ForcedCase{"pockets_behind_doors",
                   {"########################",
                    "#..........#############",
                    "##########............##",
                    "##########..############",
                    "##########.#############",
                    "##########.#############",
                    "##########1#############",
                    "##########.#############",
                    "########.....###########",
                    "########.....###########",
                    "########.....###########",
                    "########.....###########",
                    "########################"},
                   {right},
                   {ComputerLevel::hard},
                   {down}},
        // Going on puts it beside player 2's head, which can step into the
        // same pixel: up and down leave as much room and no such meeting.
        ForcedCase{"head_on",
                   {"###############",
                    "#.............#",
                    "#.............#",
                    "#.............#",
                    "#.....1.2.....#",
                    "#.............#",
                    "#.............#",
                    "#.............#",
                    "###############"},
                   {right, left},
                   {ComputerLevel::hard},
                   {up, down}}),
    [](const testing::TestParamInfo<ForcedCase>& info) { return std::string(info.param.name); });

// One game of four computers, one of each level, on a map drawn from
// `map_seed`; every frame's controls in order.
std::vector<ControlKeys> play_a_game(std::uint32_t map_seed, std::uint32_t computer_seed,
                                     MapRandom* random_after = nullptr)
{
    auto state = std::make_unique<GameState>();
    GameState& s = *state;
    s.settings.player_count = 4;
    s.settings.obstacle_density = 10;
    s.settings.obstacle_size = 40;
    start_run(s, map_seed);
    std::vector<ComputerPlayer> computers;
    for (int slot = 0; slot < 4; ++slot) {
        computers.push_back(make_computer_player(slot, all_levels[slot], computer_seed));
    }
    ComputerSight sight;
    std::vector<ControlKeys> frames;
    bool over = false;
    while (!over && frames.size() < 100000) {
        over = advance_frame(s).game_over;
        frames.push_back(computers_controls(computers, sight, s.map, s.players, s.settings, true));
        apply_frame_controls(s, frames.back());
    }
    // The next game's map is drawn as its first frame starts.
    advance_frame(s);
    if (random_after != nullptr) {
        *random_after = s.settings.map_random;
    }
    return frames;
}

TEST(ComputerPlayer, SameSeedSameChoicesAndTheGameGeneratorUntouched)
{
    MapRandom after_game;
    const std::vector<ControlKeys> first = play_a_game(5, 99, &after_game);
    // The maps' generator is where two maps (the game's and the next one's)
    // leave it: computers never draw from it.
    Map scratch;
    GameSettings settings;
    settings.obstacle_density = 10;
    settings.obstacle_size = 40;
    seed_map_random(settings.map_random, 5);
    create_map(scratch, settings);
    create_map(scratch, settings);
    EXPECT_EQ(next_map_random(after_game), next_map_random(settings.map_random));

    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(play_a_game(5, 99), first);
    EXPECT_NE(play_a_game(5, 100), first);
}

TEST(ComputerPlayer, StandsUntilAHumanStarts)
{
    for (ComputerLevel level : all_levels) {
        Board board({"#######", "#.....#", "#.1.2.#", "#.....#", "#######"}, {keep, keep});
        ComputerPlayer computer = fresh(1, level);
        ComputerSight sight;
        look_at_map(sight, board.map);
        EXPECT_EQ(computer_controls(computer, sight, board.players, board.settings, false), 0u);
        EXPECT_NE(way_of(computer_controls(computer, sight, board.players, board.settings, true), 1), keep)
            << level_name(level) << " does not start";

        // Boxed in at its start, it starts all the same (and is out), so that
        // a game of computers alone ends.
        Board boxed({"#####", "##1##", "#####"}, {keep});
        ComputerPlayer alone = fresh(0, level);
        EXPECT_NE(boxed.choose(alone), keep) << level_name(level) << " stands boxed in for good";
    }

    Players players{};
    EXPECT_TRUE(humans_started(players, 0, 0)) << "no human: computers start at once";
    EXPECT_FALSE(humans_started(players, 2, slot_controls(2)));
    EXPECT_TRUE(humans_started(players, 2, ControlKeys{1} << (1 + 4 * 1 + 3)));
    players[0].dx = -1;
    EXPECT_TRUE(humans_started(players, 1, 0));
}

}  // namespace
