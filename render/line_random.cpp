/*
 * Turns a seed and an index into a 64-bit state by wrapping arithmetic, then draws doubles from
 * it, each draw moving the state on.
 */
#include "render/line_random.h"

double nextRandom(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    // 53 bits fit a double exactly, so the largest draw is 1 - 2^-53.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

std::uint64_t seededState(std::int32_t seed, std::int64_t index, std::uint64_t seedFactor,
                          std::uint64_t indexFactor, std::uint64_t offset) {
    // Avoids sign extension: seed -1 becomes 4294967295.
    const std::uint64_t s = static_cast<std::uint32_t>(seed);
    const std::uint64_t i = static_cast<std::uint64_t>(index);
    return s * seedFactor + i * indexFactor + offset;
}

std::uint64_t lineRandomState(std::int32_t seed, std::int64_t index) {
    return seededState(seed, index, 0xD7C523BAC9B6E37Full, 0x360E611891144D9Bull, 0xE4DAFAED4DA71D7Eull);
}
