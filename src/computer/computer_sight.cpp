/*
 * Turns the map's pixels into the bordered grid of 0 and 1 that the computers search, and numbers
 * the frames so that a stored measurement can be told from a fresh one. prepare_sight sizes the
 * arrays; look_at_map then refills the grid and moves the frame number on with each call.
 */
#include "computer/computer_sight.h"

#include <algorithm>
#include <cstring>

void prepare_sight(ComputerSight& s, int width, int height)
{
    s.width = width;
    s.height = height;
    s.stride = width + 2;
    const std::size_t cells = static_cast<std::size_t>(s.stride) * static_cast<std::size_t>(height + 2);
    // All cells start blocked and look_at_map writes only the inner ones, which keeps the border
    // blocked. A 320x240 map takes 322 * 242 = 77924 cells.
    s.blocked.assign(cells, 1);
    s.mark.assign(cells, 0u);
    s.stamp = 0;
    s.queue.assign(cells, 0);
    s.discovered.assign(cells, 0);
    s.chamber_stack.assign(cells, ChamberStep{});
    s.still_distance.assign(cells, 0xFFFF);
    s.move_distance.assign(cells, 0xFFFF);
    for (int i = 0; i < player_slots; ++i) {
        s.head_distance[i].assign(cells, 0xFFFF);
        s.heads_frame[i] = 0;
        s.near_distance[i].assign(cells, 0xFFFF);
    }
    for (int i = 0; i < 3; ++i) {
        s.reply_distance[i].assign(cells, 0xFFFF);
    }
}

void look_at_map(ComputerSight& s, const Map& map)
{
    if (s.width != map_width || s.height != map_height || s.blocked.empty()) {
        prepare_sight(s, map_width, map_height);
    }
    const int width = s.width;
    const int height = s.height;
    const int stride = s.stride;
    std::uint8_t* blocked = s.blocked.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* __restrict row = map.pixels.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* __restrict out = blocked + static_cast<std::size_t>(y + 1) * stride + 1;
        // Eight pixels at a time: each byte becomes 1 when it is not 0.
        constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
        int x = 0;
        for (; x + 8 <= width; x += 8) {
            std::uint64_t w;
            std::memcpy(&w, row + x, 8);
            // Adding 0x7F sets a byte's top bit when any lower bit is set, without carrying into
            // the next byte: 0x05 becomes 0x84. OR-ing `w` back in catches 0x80, whose low bits
            // are all 0.
            const std::uint64_t nonzero = (((w & low7) + low7) | w) & ~low7;
            const std::uint64_t ones = nonzero >> 7;
            std::memcpy(out + x, &ones, 8);
        }
        for (; x < width; ++x) {
            out[x] = row[x] != 0 ? 1 : 0;
        }
    }
    ++s.frame;
    if (s.frame == 0) {
        // After 2^32 frames: no measurement may look fresh.
        std::fill(std::begin(s.heads_frame), std::end(s.heads_frame), 0u);
        // Frame 0 stays reserved as the mark of a head not yet measured.
        s.frame = 1;
    }
    s.heads_measured = false;
}

void forget_measurements(ComputerSight& s)
{
    std::fill(std::begin(s.heads_frame), std::end(s.heads_frame), 0u);
    s.deep_search_frame = 0;
    s.heads_measured = false;
}
