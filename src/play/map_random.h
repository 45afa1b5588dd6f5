#pragma once

#include <array>
#include <cstdint>

// The maps' random numbers: the game's own generator, owned by the run and
// shared with nothing else in the process, so that no library drawing from
// the C library's generator can shift a map. It gives exactly the sequence
// Debian's C library gives for rand() after srand(seed): an additive
// feedback generator over 31 words (r[i] = r[i-31] + r[i-3], modulo 2^32),
// filled from the seed by Park and Miller's multiplier, its first 310 values
// discarded, each value its top 31 bits. Keeping that sequence keeps every
// recorded run drawing the maps it drew when it was played, on any machine
// and in any build. Values are 0 .. 2^31 - 1.
struct MapRandom {
    std::array<std::uint32_t, 31> words{};
    // Indices into words of the two taps, the front one 3 ahead of the rear.
    std::uint8_t front = 3;
    std::uint8_t rear = 0;
    bool operator==(const MapRandom&) const = default;
};

// Starts the sequence of `seed`, as srand(seed) does; 0 counts as 1. Called
// once a run, by whoever starts it (live play, a replay, a test), before the
// first map.
void seed_map_random(MapRandom& random, std::uint32_t seed);

// The next value of the sequence, as rand() gives it. Called by create_map
// only.
std::int32_t next_map_random(MapRandom& random);
