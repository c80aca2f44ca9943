#include "render/reciprocal_division.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/vector_units.h"

#if defined(__GNUC__) && defined(__x86_64__)

namespace {

// The numbers of `n` divided by `d` through the reciprocal, eight or four
// lanes at a time (`n` holds a multiple of eight).
__attribute__((target("avx512f"))) std::vector<double> divided512(const std::vector<double>& n,
                                                                   double d) {
    std::vector<double> out(n.size());
    const __m512d dv = _mm512_set1_pd(d), y = _mm512_set1_pd(1.0 / d);
    for (std::size_t i = 0; i < n.size(); i += 8) {
        _mm512_storeu_pd(&out[i], divideWithReciprocal(_mm512_loadu_pd(&n[i]), dv, y));
    }
    return out;
}

__attribute__((target("avx2,fma"))) std::vector<double> divided256(const std::vector<double>& n,
                                                                    double d) {
    std::vector<double> out(n.size());
    const __m256d dv = _mm256_set1_pd(d), y = _mm256_set1_pd(1.0 / d);
    for (std::size_t i = 0; i < n.size(); i += 4) {
        _mm256_storeu_pd(&out[i], divideWithReciprocal(_mm256_loadu_pd(&n[i]), dv, y));
    }
    return out;
}

std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Numbers whose quotients by `d` lie as close to a rounding boundary as
// doubles allow: each is a midpoint between two neighbouring doubles times
// `d`, rounded. Then plain ones over the range the dot kernels divide, and
// the quotients that are exact.
std::vector<double> hardNumbers(double d, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> n;
    for (int k = 0; k < 4096; ++k) {
        const double q = std::ldexp(1.0 + unit(random), static_cast<int>(random() % 12) - 6);
        // The midpoint q + half a unit is no double; one fused rounding of
        // q x d + (half a unit) x d, the latter exact, gives it times d.
        const double halfUnit = 0.5 * (std::nextafter(q, 2.0 * q) - q);
        const double below = std::fma(q, d, halfUnit * d);
        for (const double v : {below, std::nextafter(below, 0.0), std::nextafter(below, 2.0 * below)}) {
            n.push_back(k % 2 == 0 ? v : -v);
        }
    }
    for (int k = 0; k < 4096; ++k) n.push_back(unit(random) * 80.0 - 40.0);
    for (const double q : {0.0, 1.0, 0.5, 3.0, 1e-15, 123456.0}) n.push_back(q * d);
    n.push_back(std::nextafter(d, 0.0));
    n.push_back(std::nextafter(d, 2.0 * d));
    while (n.size() % 8 != 0) n.push_back(1.0);
    return n;
}

// Every quotient through the reciprocal is the very double the division
// gives, on every unit the processor has, for edge widths across the range
// the dot kernels use.
TEST(DivideWithReciprocal, GivesTheQuotientOfTheDivisionBitForBit) {
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> divisors = {0.5, 0.75, 1.0, 0.75 + 1e-9, 3.0, 7.77, 1e6 + 0.75, 2.5e154};
    for (int k = 0; k < 200; ++k) divisors.push_back(0.75 + unit(random) * 30.0);
    for (const double d : divisors) {
        SCOPED_TRACE(testing::Message() << "divisor " << d);
        const std::vector<double> n = hardNumbers(d, random);
        std::vector<std::vector<double>> results;
        if (processorHasAvx512()) results.push_back(divided512(n, d));
        if (processorHasAvx2() && processorHasFma()) results.push_back(divided256(n, d));
        for (const std::vector<double>& quotients : results) {
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < n.size(); ++i) {
                if (bitsOf(quotients[i]) != bitsOf(n[i] / d)) {
                    if (wrong++ == 0) ADD_FAILURE() << n[i] << " / " << d << " gave " << quotients[i];
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

}  // namespace

#endif  // __GNUC__ && __x86_64__
