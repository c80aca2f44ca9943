/*
 * Pins the exact numbers of the line random generator and of the state it starts from, since any
 * change to them would change every line built from a given seed.
 */
#include "render/line_random.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(NextRandom, SplitMix64FromStateZero) {
    std::uint64_t state = 0;
    const double r = nextRandom(state);
    EXPECT_EQ(state, 0x9E3779B97F4A7C15ull);
    // The shift keeps the top 53 bits, which a double holds exactly, so exact equality is
    // justified.
    EXPECT_EQ(r, std::ldexp(static_cast<double>(0xE220A8397B1DCDAFull >> 11), -53));
}

TEST(NextRandom, StaysInUnitInterval) {
    // From the highest state, the very first step wraps round.
    std::uint64_t state = 0xFFFFFFFFFFFFFFFFull;
    for (int i = 0; i < 10000; ++i) {
        const double r = nextRandom(state);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(LineRandomState, SeedIsUnsigned32AndIndexSigned64) {
    constexpr std::uint64_t kSeedMul = 0xD7C523BAC9B6E37Full;
    constexpr std::uint64_t kIndexMul = 0x360E611891144D9Bull;
    constexpr std::uint64_t kOffset = 0xE4DAFAED4DA71D7Eull;
    EXPECT_EQ(lineRandomState(0, 0), kOffset);
    EXPECT_EQ(lineRandomState(3, 5), 3 * kSeedMul + 5 * kIndexMul + kOffset);
    // Seed -1 is 0xFFFFFFFF, not sign-extended to 64 bits.
    EXPECT_EQ(lineRandomState(-1, 0), 0xFFFFFFFFull * kSeedMul + kOffset);
    // Index -1 wraps modulo 2^64.
    EXPECT_EQ(lineRandomState(0, -1), kOffset - kIndexMul);
}

}  // namespace
