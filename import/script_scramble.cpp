/*
 * Copies the input and XORs the copy with a seeded keystream, leaving the caller's bytes
 * untouched.
 */
#include "import/script_scramble.h"

std::vector<std::uint8_t> scrambleBytes(std::span<const std::uint8_t> bytes, std::uint32_t seed)
{
    std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
    std::uint32_t state = seed;
    for (std::uint8_t& byte : out) {
        // Stepping before the XOR means byte 0 is masked by the first stepped state, not the seed.
        state = xorshift32Step(state);
        byte ^= static_cast<std::uint8_t>(state & 0xFFu);
    }
    return out;
}
