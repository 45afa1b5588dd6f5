#include "computer/search.h"

#include <algorithm>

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
