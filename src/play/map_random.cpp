#include "play/map_random.h"

namespace {

constexpr int word_count = 31;

std::uint32_t step(MapRandom& random)
{
    std::uint32_t& front = random.words[random.front];
    front += random.words[random.rear];
    random.front = static_cast<std::uint8_t>((random.front + 1) % word_count);
    random.rear = static_cast<std::uint8_t>((random.rear + 1) % word_count);
    return front >> 1;
}

}  // namespace

void seed_map_random(MapRandom& random, std::uint32_t seed)
{
    if (seed == 0) {
        seed = 1;
    }
    // The C library keeps the seed in a signed 32-bit word and computes
    // 16807 * word % (2^31 - 1) in pieces that cannot overflow; the
    // arithmetic is done the same way, with signed division, so that seeds
    // of 2^31 and above fill the same words.
    std::int32_t word = static_cast<std::int32_t>(seed);
    random.words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < word_count; ++i) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        std::int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0) {
            next += 2147483647;
        }
        word = static_cast<std::int32_t>(next);
        random.words[i] = static_cast<std::uint32_t>(word);
    }
    random.front = 3;
    random.rear = 0;
    for (int i = 0; i < word_count * 10; ++i) {
        step(random);
    }
}

std::int32_t next_map_random(MapRandom& random)
{
    return static_cast<std::int32_t>(step(random));
}
