/*
 * Reduces the map and the players to 32-bit sums: start sets a 64-bit value, mix takes in one word
 * at a time, and fold xors its halves together. Recorded sums are compared with these, so a change
 * to any constant, word or order makes existing recordings fail.
 */
#include "replay/checksum.h"

#include <cstring>

namespace {

// One 64-bit word into the running value: xor, multiply by the golden-ratio
// constant, rotate left by 29.
std::uint64_t mix(std::uint64_t h, std::uint64_t word)
{
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return (h << 29) | (h >> 35);
}

std::uint64_t start(std::uint32_t a, std::uint32_t b)
{
    return 0x243F6A8885A308D3ull ^ ((static_cast<std::uint64_t>(a) << 32) | b);
}

std::uint32_t fold(std::uint64_t h)
{
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// Eight bytes as a little-endian word.
std::uint64_t word_at(const unsigned char* p)
{
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) {
        w = (w << 8) | p[i];
    }
    return w;
}

}  // namespace

std::uint32_t map_checksum(const Map& map)
{
    const int w = map_width;
    std::uint64_t h = start(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(map_height));
    for (int y = 0; y < map_height; ++y) {
        const unsigned char* row = map.pixels.data() + y * w;
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            h = mix(h, word_at(row + x));
        }
        // At 320 pixels a row is exactly 40 words, so this runs only for a width that is not a
        // multiple of 8.
        if (x < w) {
            // The row's last bytes, padded with zeros.
            unsigned char tail[8] = {};
            std::memcpy(tail, row + x, static_cast<std::size_t>(w - x));
            h = mix(h, word_at(tail));
        }
    }
    return fold(h);
}

std::uint32_t players_checksum(const Players& players, const GameSettings& settings)
{
    auto pair = [](std::int32_t low, std::int32_t high) {
        // The cast to unsigned keeps a negative low value from spreading its sign over the high
        // half.
        return static_cast<std::uint32_t>(low) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32);
    };
    std::uint64_t h = start(static_cast<std::uint32_t>(settings.player_count), 0);
    for (int i = 0; i < settings.player_count && i < player_slots; ++i) {
        const Player& p = players[i];
        h = mix(h, pair(p.x, p.y));
        h = mix(h, pair(p.place, p.score));
    }
    return fold(h);
}
