#pragma once

// The seeded random draws behind every per-line choice (stagger, colour,
// shape). One unsigned 64-bit state per line; the same seed and line index
// always give the same sequence of draws.

#include <cstdint>

// nextRandom()
//
// Advances `state` by one SplitMix64 step and returns its output as a double
// in [0, 1) with 53 random bits.
double nextRandom(std::uint64_t& state);

// seededState()
//
// seed (taken as an unsigned 32-bit value) x seedFactor + index x
// indexFactor + offset, modulo 2^64: the starting state of one family of
// per-line draws; each family has constants of its own.
std::uint64_t seededState(std::int32_t seed, std::int64_t index, std::uint64_t seedFactor,
                          std::uint64_t indexFactor, std::uint64_t offset);

// lineRandomState()
//
// The starting state of line `index` for `seed` ("Stagger Seed", taken as an
// unsigned 32-bit value). Used by the procedural lines and, with the artwork
// line index, by the artwork renderer.
std::uint64_t lineRandomState(std::int32_t seed, std::int64_t index);
