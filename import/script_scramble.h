#pragma once

// The keystream that hides the export script inside the module: the script's
// bytes are stored XORed with the low byte of a 32-bit xorshift generator
// (x ^= x << 13; x ^= x >> 17; x ^= x << 5), one generator step per byte,
// starting from a fixed seed. XOR with the same stream undoes it, so one
// function both scrambles (at build time) and unscrambles (at import time).
//
//   std::vector<std::uint8_t> stored = scrambleBytes(script, kExportScriptSeed);
//   assert(scrambleBytes(stored, kExportScriptSeed) == script);

#include <cstdint>
#include <span>
#include <vector>

// The generator's starting state for the export script. Any non-zero value
// works as long as the stored bytes were made with it; zero would give a
// stream of zeros.
inline constexpr std::uint32_t kExportScriptSeed = 0x6A3D91C5u;

// xorshift32Step()
//
// Advances the generator state one step and returns the new state.
constexpr std::uint32_t xorshift32Step(std::uint32_t state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// scrambleBytes()
//
// Returns `bytes` with byte i XORed with the low 8 bits of the state after
// the generator's (i + 1)-th step from `seed`. Its own inverse.
std::vector<std::uint8_t> scrambleBytes(std::span<const std::uint8_t> bytes, std::uint32_t seed);
