#include "computer/search.h"

#include <algorithm>
#include <cstdlib>

std::uint32_t take_stamps(ComputerSight& s, std::uint32_t count)
{
    if (s.stamp > 0xFFFFFFFFu - count - 1) {
        std::fill(s.mark.begin(), s.mark.end(), 0u);
        s.stamp = 0;
    }
    const std::uint32_t base = s.stamp + 1;
    s.stamp += count;
    return base;
}

namespace {

// The breadth-first search of the distance maps, with the map itself as the
// record of reached cells; without `limit` every reached cell goes on.
template <bool limited>
int measure(ComputerSight& s, const int* starts, int n, int first, const std::uint16_t* limit,
            std::uint16_t* distance)
{
    constexpr std::uint16_t unreached = 0xFFFF;
    constexpr std::uint16_t wall = 0xFFFE;  // a blocked cell, while the search runs
    const std::size_t cells = s.blocked.size();
    const std::uint8_t* blocked = s.blocked.data();
    // Blocked cells marked in the map itself: one look a neighbour.
    for (std::size_t c = 0; c < cells; ++c) {
        distance[c] = static_cast<std::uint16_t>(unreached - blocked[c]);
    }
    std::int32_t* queue = s.queue.data();
    const int stride = s.stride;
    int tail = 0;
    int reached = 0;
    const std::uint16_t d0 = static_cast<std::uint16_t>(std::clamp(first, 0, 0xFFFD));
    for (int i = 0; i < n; ++i) {
        const int c = starts[i];
        if (distance[c] < wall) {
            continue;
        }
        distance[c] = d0;
        ++reached;
        if (!limited || d0 < limit[c]) {
            queue[tail++] = c;
        }
    }
    for (int head = 0; head < tail; ++head) {
        const int c = queue[head];
        const std::uint16_t d = static_cast<std::uint16_t>(std::min(distance[c] + 1, 0xFFFD));
        const int around[4] = {c - stride, c + stride, c - 1, c + 1};
        for (const int nb : around) {
            if (distance[nb] != unreached) {
                continue;
            }
            distance[nb] = d;
            ++reached;
            if (!limited || d < limit[nb]) {
                queue[tail++] = nb;
            }
        }
    }
    for (std::size_t c = 0; c < cells; ++c) {
        distance[c] = distance[c] == wall ? unreached : distance[c];
    }
    return reached;
}

}  // namespace

int measure_distances(ComputerSight& s, const int* starts, int n, int first, std::uint16_t* distance)
{
    return measure<false>(s, starts, n, first, nullptr, distance);
}

int measure_until(ComputerSight& s, const int* starts, int n, int first, const std::uint16_t* limit,
                  std::uint16_t* distance)
{
    return measure<true>(s, starts, n, first, limit, distance);
}

Parts group_cells(ComputerSight& s, const int* starts, int n, int cap, bool stop_when_joined)
{
    Parts parts;
    n = std::min(n, 8);
    if (n == 1 && stop_when_joined) {
        parts.count = 1;
        parts.joined = true;
        return parts;
    }
    const std::uint32_t base = take_stamps(s, static_cast<std::uint32_t>(n));
    int part_of_search[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
        const int start = starts[i];
        if (s.mark[start] >= base) {
            parts.of_start[i] = part_of_search[s.mark[start] - base];
            continue;
        }
        const std::uint32_t stamp = base + static_cast<std::uint32_t>(i);
        int part = parts.count++;
        part_of_search[i] = part;
        parts.of_start[i] = part;
        int counted = 0;
        int joined = 1;
        bool all_joined = false;
        breadth_first(s, stamp, &start, 1, [&](int cell, int) {
            if (counted >= cap) {
                return Reach::stop;
            }
            if (cell != start && s.mark[cell] >= base) {
                // An earlier search stopped at its cap before it got here:
                // the same part, and a large one.
                const int other = part_of_search[s.mark[cell] - base];
                --parts.count;
                part_of_search[i] = other;
                parts.of_start[i] = other;
                part = other;
                counted = cap;
                return Reach::stop;
            }
            ++counted;
            if (stop_when_joined && i == 0 && cell != start) {
                for (int j = 1; j < n; ++j) {
                    joined += starts[j] == cell;
                }
                if (joined == n) {
                    all_joined = true;
                    return Reach::stop;
                }
            }
            return Reach::go;
        });
        if (all_joined) {
            parts = Parts{};
            parts.count = 1;
            parts.joined = true;
            return parts;
        }
        parts.size[part] = std::max(parts.size[part], std::min(counted, cap));
    }
    return parts;
}

Tally tally_part(ComputerSight& s, int start)
{
    Tally tally;
    const int stride = s.stride;
    breadth_first(s, take_stamps(s, 1), &start, 1, [&](int cell, int) {
        ++tally.cells[(cell / stride + cell % stride) & 1];
        return Reach::go;
    });
    return tally;
}

int walk_bound(const Tally& tally, int first)
{
    const int same = tally.cells[first];
    const int other = tally.cells[first ^ 1];
    return same > other ? 2 * other + 1 : 2 * same;
}

namespace {

// What the chambers' search found: the walk from its root, and which of the
// watched cells lie in the root's own chamber (bit i for watch[i]).
struct ChamberLook {
    int walk = 0;
    unsigned with_root = 0;
};

// The chambers' depth-first search over the free cells for which
// inside(cell) holds; see chamber_walk.
template <class Inside>
ChamberLook chamber_search(ComputerSight& s, int root, Inside&& inside, const int* watch, int n_watch)
{
    const std::uint32_t stamp = take_stamps(s, 1);
    std::uint32_t* mark = s.mark.data();
    const std::uint8_t* blocked = s.blocked.data();
    std::int32_t* discovered = s.discovered.data();
    ChamberStep* stack = s.chamber_stack.data();
    const int offsets[4] = {-s.stride, s.stride, -1, 1};
    auto watched = [&](int cell) {
        unsigned bits = 0;
        for (int i = 0; i < n_watch; ++i) {
            bits |= watch[i] == cell ? 1u << i : 0u;
        }
        return bits;
    };
    std::int32_t count = 0;
    int top = 0;
    // The root's children are pockets of it, each a part of the space
    // without it; with only one, the root lies in that child's chamber.
    int root_children = 0;
    unsigned first_child_watched = 0;
    mark[root] = stamp;
    discovered[root] = count++;
    stack[0] = ChamberStep{};
    stack[0].cell = root;
    stack[0].watched = watched(root);
    // Each step of the tree changes colour: a cell's colour is the root's
    // flipped by its depth.
    const int root_colour = colour_of(s, root);
    stack[0].cells[root_colour] = 1;
    while (true) {
        ChamberStep& step = stack[top];
        if (step.next < 4) {
            const int nb = step.cell + offsets[step.next++];
            if (mark[nb] == stamp) {
                // Already found: a way back up the tree (or to the parent,
                // which never makes the parent's door disappear). Asked
                // before the blocked test, since the root may be blocked.
                step.low = std::min(step.low, discovered[nb]);
                continue;
            }
            if (blocked[nb] != 0 || !inside(nb)) {
                continue;
            }
            mark[nb] = stamp;
            discovered[nb] = count;
            ChamberStep& child = stack[++top];
            child = ChamberStep{};
            child.cell = nb;
            child.low = count++;
            child.cells[root_colour ^ (top & 1)] = 1;
            child.watched = watched(nb);
            continue;
        }
        // Every neighbour of the step's cell is looked at: its subtree is done.
        if (top == 0) {
            ChamberLook look;
            look.walk = walk_bound(Tally{{step.cells[0], step.cells[1]}}, root_colour) + step.best_pocket;
            look.with_root = step.watched | (root_children == 1 ? first_child_watched : 0u);
            return look;
        }
        ChamberStep& parent = stack[top - 1];
        if (top == 1) {
            first_child_watched = root_children == 0 ? step.watched : first_child_watched;
            ++root_children;
        }
        if (step.low >= discovered[parent.cell]) {
            // Nothing below reaches above the parent: the parent is the door
            // of a pocket that starts at this cell.
            const int pocket = walk_bound(Tally{{step.cells[0], step.cells[1]}}, root_colour ^ (top & 1)) +
                               step.best_pocket;
            parent.best_pocket = std::max(parent.best_pocket, pocket);
        } else {
            parent.cells[0] += step.cells[0];
            parent.cells[1] += step.cells[1];
            parent.best_pocket = std::max(parent.best_pocket, step.best_pocket);
            parent.low = std::min(parent.low, step.low);
            parent.watched |= step.watched;
        }
        --top;
    }
}

}  // namespace

int chamber_walk(ComputerSight& s, int root, const int* cells, int n, unsigned* mates)
{
    const ChamberLook look = chamber_search(s, root, [](int) { return true; }, cells, std::min(n, 8));
    if (mates != nullptr) {
        *mates = look.with_root;
    }
    return look.walk;
}

unsigned chamber_mates_nearby(ComputerSight& s, int root, const int* cells, int n, int reach)
{
    const int stride = s.stride;
    const int x0 = root % stride;
    const int y0 = root / stride;
    return chamber_search(
               s, root,
               [&](int cell) {
                   return std::abs(cell % stride - x0) <= reach && std::abs(cell / stride - y0) <= reach;
               },
               cells, std::min(n, 8))
        .with_root;
}
