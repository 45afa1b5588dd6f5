#include "computer/hard_level.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "computer/search.h"
#include "computer/ways.h"

namespace {

constexpr int near_steps = 12;        // another head this near (rows plus columns): its replies count
constexpr int far_search_frames = 3;  // far from every head: a whole-map search this often
constexpr int whole_look_cap = 64;    // cells a look for a cut goes around a step before it searches
constexpr std::uint32_t far_map_age = 2;  // frames the distances of a head beyond 2 * near_steps may be old
constexpr std::uint32_t mid_map_age = 1;  // the same for a head beyond near_steps
constexpr int corridor_limit = 512;   // cells of a one-cell corridor followed before judging
constexpr int near_look = 6;          // rows and columns around a way searched for a loop to the others
constexpr std::int64_t dead_end = -(std::int64_t{1} << 40);
constexpr std::uint16_t unreached = 0xFFFF;

// Free neighbours of `cell` other than those in `except` (n cells).
int free_neighbours(const ComputerSight& s, int cell, int* out)
{
    int n = 0;
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    for (int k = 0; k < 4; ++k) {
        const int nb = cell + offsets[k];
        if (s.blocked[nb] == 0) {
            out[n++] = nb;
        }
    }
    return n;
}

// Distances over the whole map from the head of seat j, shared by every
// hard computer: measured again when older than `max_age` frames. `age`
// is set to the map's age; a head goes at most one cell a frame, so the
// map less its age is never more than the distance now, walls aside.
const std::uint16_t* head_map(ComputerSight& s, const Players& players, int j, std::uint32_t max_age,
                              std::uint32_t& age)
{
    age = s.frame - s.heads_frame[j];
    // Heads measured in turn, each in frames of its own, so that a frame
    // seldom measures them all.
    const bool its_turn = age > 0 && (s.frame + static_cast<std::uint32_t>(j)) % (max_age + 1) == 0;
    if (s.heads_frame[j] == 0 || age > max_age || its_turn) {
        age = 0;
        const int start = cell_of(s, players[j].x, players[j].y);
        measure_distances(s, &start, 1, 0, s.head_distance[j].data());
        s.heads_frame[j] = s.frame;
    }
    return s.head_distance[j].data();
}

// Distances from `start` (reached one frame from now), over the cells where
// it can still come before `still` (the other heads' nearest distance):
// beyond a cell another head reaches as soon, no cell can be won through it.
void measure_until_beaten(ComputerSight& s, int start, const std::uint16_t* still, std::uint16_t* distance)
{
    measure_until(s, &start, 1, 1, still, distance);
}

// Cells `mine` reaches strictly before `theirs` and `still`, less the cells
// `theirs` reaches strictly before `mine` and `still`.
std::int64_t territory_lead(const std::uint16_t* mine, const std::uint16_t* theirs, const std::uint16_t* still,
                            int cells)
{
    std::int32_t ahead = 0;
    std::int32_t behind = 0;
    for (int c = 0; c < cells; ++c) {
        const std::uint16_t a = mine[c];
        const std::uint16_t b = theirs[c];
        const std::uint16_t o = still[c];
        ahead += (a < b) & (a < o);
        behind += (b < a) & (b < o);
    }
    return static_cast<std::int64_t>(ahead) - behind;
}

// Cells `mine` reaches strictly before `still`, less those `still` reaches
// strictly before `mine`.
std::int64_t lead_on_still(const std::uint16_t* mine, const std::uint16_t* still, int cells)
{
    std::int32_t ahead = 0;
    std::int32_t behind = 0;
    for (int c = 0; c < cells; ++c) {
        ahead += mine[c] < still[c];
        behind += still[c] < mine[c];
    }
    return static_cast<std::int64_t>(ahead) - behind;
}

// A one-cell corridor walked from `cell` on: its cells, blocked until
// reopen() frees them again, and where it forks or ends.
struct Corridor {
    int walked[corridor_limit];
    int length = 0;
    int end = 0;
    int next[4];  // the free neighbours of its end
    int n_next = 0;

    Corridor(ComputerSight& s, int cell) : end(cell)
    {
        while (true) {
            s.blocked[end] = 1;
            walked[length++] = end;
            n_next = free_neighbours(s, end, next);
            if (n_next != 1 || length == corridor_limit) {
                break;
            }
            end = next[0];
        }
    }

    void reopen(ComputerSight& s) const
    {
        for (int i = 0; i < length; ++i) {
            s.blocked[walked[i]] = 0;
        }
    }
};

// How hard's filling judges stepping from `head` into `cell`: the cell and
// any one-cell corridor after it are walked (blocked for the judgement,
// then freed again); the walk then ends where the way forks, and the parts
// of the free cells around that end and around the head's other ways are
// counted.
FillJudgement judge_step(ComputerSight& s, int head, int cell, const Tally& space)
{
    int others[4];
    int n_others = 0;
    {
        int around[4];
        const int n = free_neighbours(s, head, around);
        for (int i = 0; i < n; ++i) {
            if (around[i] != cell) {
                others[n_others++] = around[i];
            }
        }
    }
    const Corridor walk(s, cell);
    const int length = walk.length;
    const int n_next = walk.n_next;
    const int* next = walk.next;
    FillJudgement judged;
    if (n_next == 0) {
        judged.walk = length;
        // Whole only if nothing is left behind.
        judged.whole = n_others == 0;
    } else {
        int starts[8];
        int n = 0;
        for (int i = 0; i < n_next; ++i) {
            starts[n++] = next[i];
        }
        for (int i = 0; i < n_others; ++i) {
            if (s.blocked[others[i]] == 0) {
                starts[n++] = others[i];
            }
        }
        const Parts parts = group_cells(s, starts, n, 1 << 30, true);
        const int first = colour_of(s, walk.end) ^ 1;
        if (parts.joined || parts.count == 1) {
            // The space less the walk, counted once for every way.
            Tally rest = space;
            for (int i = 0; i < length; ++i) {
                --rest.cells[colour_of(s, walk.walked[i])];
            }
            judged.whole = true;
            judged.walk = length + walk_bound(rest, first);
        } else {
            // Only the parts beside the walk's end can still be used.
            int best = 0;
            for (int i = 0; i < n_next; ++i) {
                bool counted = false;
                for (int k = 0; k < i; ++k) {
                    counted = counted || parts.of_start[k] == parts.of_start[i];
                }
                if (!counted) {
                    best = std::max(best, walk_bound(tally_part(s, next[i]), first));
                }
            }
            judged.whole = false;
            judged.walk = length + best;
        }
    }
    walk.reopen(s);
    return judged;
}

// The walk a step into `cell` leaves open, weighing the chambers of the
// space beyond: the one-cell corridor after it, then the chambers seen from
// the corridor's end.
int chamber_step(ComputerSight& s, int cell)
{
    const Corridor walk(s, cell);
    const int open = walk.n_next == 0 ? walk.length : walk.length - 1 + chamber_walk(s, walk.end);
    walk.reopen(s);
    return open;
}

// The free cells the head at `head` can reach, by colour.
Tally space_of(ComputerSight& s, int head)
{
    Tally space;
    breadth_first(s, take_stamps(s, 1), &head, 1, [&](int cell, int) {
        if (cell != head) {
            ++space.cells[colour_of(s, cell)];
        }
        return Reach::go;
    });
    return space;
}

// Filling its own space, cut off from every other head.
int fill_choice(ComputerPlayer& computer, ComputerSight& s, const Player& p, const Candidates& ways)
{
    const int head = cell_of(s, p.x, p.y);
    const int current = direction_of(p);
    Tally space;
    if (computer.space_head == head) {
        space.cells[0] = computer.space_cells[0];
        space.cells[1] = computer.space_cells[1];
    } else {
        space = space_of(s, head);
    }
    FillJudgement judged[4];
    int whole_ways = 0;
    for (int i = 0; i < ways.count; ++i) {
        judged[i] = judge_step(s, head, ways.cell[i], space);
        whole_ways += judged[i].whole ? 1 : 0;
    }
    // A whole space first. Among several whole ways, or when every way
    // parts the space, the walk the chambers beyond each way leave: a
    // part's checkerboard count overrates one whose pockets a walk can only
    // visit one of, and of two ways into one space, the one that takes a
    // pocket before the room it opens on leaves the longer walk.
    int weighed[4];
    int n_weighed = 0;
    for (int i = 0; i < ways.count; ++i) {
        if (whole_ways == 0 || (whole_ways > 1 && judged[i].whole)) {
            weighed[n_weighed++] = i;
        }
    }
    int walk[4];
    for (int i = 0; i < ways.count; ++i) {
        walk[i] = judged[i].walk;
    }
    if (n_weighed > 1) {
        // Whole ways whose cells lie in one chamber (a loop of free cells
        // joins them near the head) weigh the same chambers: their walks
        // are alike, and the whole map's search is left out. Most steps of
        // a fill are such, away from doors and pockets.
        bool alike = whole_ways > 1;
        int cells[4];
        for (int k = 0; k < n_weighed && alike; ++k) {
            cells[k] = ways.cell[weighed[k]];
            // A way into a one-cell corridor is judged from its end.
            alike = free_beside(s, cells[k]) != 1;
        }
        if (alike) {
            const unsigned mates = chamber_mates_nearby(s, cells[0], cells, n_weighed, near_look);
            alike = mates == (1u << n_weighed) - 1u;
        }
        if (!alike) {
            // One search of the whole space for every chamber the ways
            // enter: whole ways it finds in the chamber of the one it
            // starts from walk as far.
            unsigned known = 0;
            for (int k = 0; k < n_weighed; ++k) {
                if ((known >> k) & 1u) {
                    continue;
                }
                const int cell = ways.cell[weighed[k]];
                if (whole_ways > 1 && free_beside(s, cell) != 1) {
                    int others[4];
                    int n_others = 0;
                    for (int j = 0; j < n_weighed; ++j) {
                        const int other = ways.cell[weighed[j]];
                        others[n_others++] = free_beside(s, other) != 1 ? other : -1;
                    }
                    unsigned mates = 0;
                    const int open = chamber_walk(s, cell, others, n_others, &mates);
                    for (int j = 0; j < n_weighed; ++j) {
                        if (j == k || ((mates >> j) & 1u) != 0) {
                            walk[weighed[j]] = open;
                            known |= 1u << j;
                        }
                    }
                } else {
                    walk[weighed[k]] = chamber_step(s, cell);
                }
            }
        }
    }
    std::int64_t score[4];
    for (int i = 0; i < ways.count; ++i) {
        // Then the longest walk; then along walls; then straight on.
        score[i] = (judged[i].whole ? std::int64_t{1} << 40 : 0) + static_cast<std::int64_t>(walk[i]) * 64 +
                   4 * walls_beside(s, ways.cell[i]) + (ways.direction[i] == current ? 1 : 0);
    }
    const int chosen = pick_best(computer, ways, score);
    // A step that keeps the space whole takes one cell of it.
    computer.space_head = judged[chosen].whole ? ways.cell[chosen] : -1;
    computer.space_cells[0] = space.cells[0];
    computer.space_cells[1] = space.cells[1];
    --computer.space_cells[colour_of(s, ways.cell[chosen])];
    return chosen;
}

// True when stepping from `head` into `cell` leaves the free cells around
// both joined within a few cells: a step that may go unsearched. A step
// that cuts the space, or whose cells join only far away, is searched.
bool keeps_joined(ComputerSight& s, int head, int cell)
{
    int starts[8];
    int n = 0;
    s.blocked[cell] = 1;
    n += free_neighbours(s, cell, starts);
    const int ahead = n;
    n += free_neighbours(s, head, starts + n);
    const bool joined = ahead > 0 && group_cells(s, starts, n, whole_look_cap, true).joined;
    s.blocked[cell] = 0;
    return joined;
}

// Among other heads: the whole-map territory after each way, against the
// nearest head's replies when it is near.
int fight_choice(ComputerPlayer& computer, ComputerSight& s, const Players& players, const GameSettings& settings,
                 const Candidates& ways)
{
    const Player& p = players[computer.slot];
    const int current = direction_of(p);
    const int cells = static_cast<int>(s.blocked.size());
    // One computer a frame searches the replies of a head near it, so that
    // several hard computers close together stay within a frame's time; the
    // others count the heads where they stand.
    const bool deep = s.deep_search_frame != s.frame;
    int nearest = -1;
    int nearest_steps = deep ? near_steps + 1 : 0;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j == computer.slot || players[j].place != 0) {
            continue;
        }
        const int steps = std::abs(players[j].x - p.x) + std::abs(players[j].y - p.y);
        if (steps < nearest_steps) {
            nearest_steps = steps;
            nearest = j;
        }
    }
    // The nearest distance of every other head that stays where it is.
    std::uint16_t* still = s.still_distance.data();
    std::fill(still, still + cells, unreached);
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j == computer.slot || players[j].place != 0 || j == nearest) {
            continue;
        }
        const int steps = std::abs(players[j].x - p.x) + std::abs(players[j].y - p.y);
        std::uint32_t age = 0;
        const std::uint32_t max_age = steps > 2 * near_steps ? far_map_age : steps > near_steps ? mid_map_age : 0;
        const std::uint16_t* d = head_map(s, players, j, max_age, age);
        const std::uint16_t a = static_cast<std::uint16_t>(age);
        for (int c = 0; c < cells; ++c) {
            const std::uint16_t now = d[c] > a ? static_cast<std::uint16_t>(d[c] - a) : std::uint16_t{0};
            still[c] = std::min(still[c], d[c] == unreached ? unreached : now);
        }
    }
    // The nearest head's replies: its free ways, reached one frame from now.
    Candidates replies;
    if (nearest >= 0) {
        s.deep_search_frame = s.frame;
        replies = free_ways(s, players[nearest]);
        replies.count = std::min(replies.count, 3);
        for (int r = 0; r < replies.count; ++r) {
            measure_until_beaten(s, replies.cell[r], still, s.reply_distance[r].data());
        }
    }
    // Cut off from every other head: filling from now on.
    bool reachable = false;
    for (int i = 0; i < ways.count && !reachable; ++i) {
        reachable = still[ways.cell[i]] != unreached;
        for (int r = 0; r < replies.count; ++r) {
            reachable = reachable || s.reply_distance[r][ways.cell[i]] != unreached;
        }
    }
    if (!reachable) {
        computer.alone = true;
        return fill_choice(computer, s, p, ways);
    }
    std::int64_t score[4];
    for (int i = 0; i < ways.count; ++i) {
        std::uint16_t* mine = s.move_distance.data();
        if (free_beside(s, ways.cell[i]) == 0) {
            score[i] = dead_end;
            continue;
        }
        measure_until_beaten(s, ways.cell[i], still, mine);
        std::int64_t worst = 0;
        if (nearest < 0 || replies.count == 0) {
            // No head near enough to reply (or the nearest is boxed in and
            // out next frame): the others as they stand; a cell beside
            // another head it may enter too.
            worst = lead_on_still(mine, still, cells);
            for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
                if (j != computer.slot && players[j].place == 0 &&
                    std::abs(players[j].x + 1 - ways.cell[i] % s.stride) +
                            std::abs(players[j].y + 1 - ways.cell[i] / s.stride) ==
                        1) {
                    worst = -static_cast<std::int64_t>(cells);
                }
            }
        } else {
            worst = std::int64_t{1} << 40;
            for (int r = 0; r < replies.count; ++r) {
                std::int64_t value;
                if (replies.cell[r] == ways.cell[i]) {
                    // Both enter the same cell and, going on, crash in the
                    // next frame: counted as a loss, worse than any share of
                    // the map, better than a dead end.
                    value = -static_cast<std::int64_t>(cells);
                } else {
                    value = territory_lead(mine, s.reply_distance[r].data(), still, cells);
                }
                worst = std::min(worst, value);
            }
        }
        score[i] = worst;
    }
    for (int i = 0; i < ways.count; ++i) {
        if (score[i] > dead_end) {
            score[i] = score[i] * 16 + 2 * walls_beside(s, ways.cell[i]) + (ways.direction[i] == current ? 1 : 0);
        }
    }
    return pick_best(computer, ways, score);
}

}  // namespace

FillJudgement judge_fill_step(ComputerSight& s, const Player& p, int cell)
{
    const int head = cell_of(s, p.x, p.y);
    return judge_step(s, head, cell, space_of(s, head));
}

ControlKeys hard_choice(ComputerPlayer& computer, ComputerSight& s, const Players& players,
                        const GameSettings& settings)
{
    const Player& p = players[computer.slot];
    const int current = direction_of(p);
    if (current < 0) {
        // A new game: not alone; computers in neighbouring seats search in
        // different frames.
        computer.alone = false;
        computer.space_head = -1;
        computer.reaction_wait = computer.slot % far_search_frames;
    }
    const Candidates ways = free_ways(s, p);
    if (ways.count == 0) {
        return 0;
    }
    if (computer.alone) {
        return turn_to(computer.slot, current, ways.direction[fill_choice(computer, s, p, ways)]);
    }
    bool near = false;
    for (int j = 0; j < settings.player_count && j < player_slots; ++j) {
        if (j != computer.slot && players[j].place == 0 &&
            std::abs(players[j].x - p.x) + std::abs(players[j].y - p.y) <= near_steps) {
            near = true;
        }
    }
    // Far from every head, between searches: straight on while that step
    // keeps the free cells around it joined. Going on unlooked-at without
    // that look led it into pockets its own trail then closed.
    --computer.reaction_wait;
    if (!near && computer.reaction_wait > 0 && current >= 0) {
        for (int i = 0; i < ways.count; ++i) {
            if (ways.direction[i] == current && free_beside(s, ways.cell[i]) > 0 &&
                keeps_joined(s, cell_of(s, p.x, p.y), ways.cell[i])) {
                return 0;
            }
        }
    }
    computer.reaction_wait = far_search_frames;
    const int chosen = fight_choice(computer, s, players, settings, ways);
    return turn_to(computer.slot, current, ways.direction[chosen]);
}
