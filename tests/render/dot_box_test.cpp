/*
 * Compares dotBox with a plain double-precision calculation of the same clipped pixel box. Each
 * input goes through both, and the four inclusive bounds must agree. Chosen edge cases run first,
 * then seeded random positions and extents that repeat from run to run.
 */
#include "render/dot_box.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// The box as its rule reads, rounded with the library's floor and ceil.
DotBox plainBox(double x, double y, double extent, int width, int height) {
    // The computed value is the first argument on purpose: std::max and std::min return their
    // first argument when a comparison with NaN fails, so NaN survives to the check below. With x
    // 10.5, extent 2.75 and width 20 the columns are 7 to 14.
    const double x0 = std::max(std::floor(x - extent), 0.0);
    const double x1 = std::min(std::ceil(x + extent), width - 1.0);
    const double y0 = std::max(std::floor(y - extent), 0.0);
    const double y1 = std::min(std::ceil(y + extent), height - 1.0);
    // Written as negations so that NaN counts as empty too. This must precede the casts, because
    // converting NaN or 1e300 to int is undefined.
    if (!(x0 <= x1) || !(y0 <= y1)) return {};
    return {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
            static_cast<int>(y1)};
}

void expectSameBox(double x, double y, double extent, int width, int height) {
    const DotBox got = dotBox(x, y, extent, width, height);
    const DotBox want = plainBox(x, y, extent, width, height);
    SCOPED_TRACE(testing::Message() << "x " << x << " y " << y << " extent " << extent << " in "
                                    << width << " x " << height);
    EXPECT_EQ(got.x0, want.x0);
    EXPECT_EQ(got.x1, want.x1);
    EXPECT_EQ(got.y0, want.y0);
    EXPECT_EQ(got.y1, want.y1);
}

// Ends on whole pixels, just inside and outside the buffer, far away,
// infinite and NaN all give the box of the library rounding.
TEST(DotBox, MatchesLibraryRounding) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double edges[][3] = {{10.5, 10.5, 2.75}, {3.0, 4.0, 1.0},     {0.0, 0.0, 0.0},
                               {-0.0, -1e-300, 0.5}, {-1.0, 5.0, 0.999}, {-1.0, 5.0, 1.0},
                               {20.0, 5.0, 0.0},   {19.0, 10.0, 0.0},   {21.0, 11.0, 1.0},
                               {1e300, 5.0, 3.0},  {-1e300, 5.0, 3.0},  {5.0, 5.0, 1e300},
                               {inf, 5.0, 1.0},    {5.0, -inf, 1.0},    {5.0, 5.0, inf},
                               {nan, 5.0, 1.0},    {5.0, 5.0, nan},     {3e9, -3e9, 2.0}};
    for (const auto& e : edges) expectSameBox(e[0], e[1], e[2], 20, 11);
    expectSameBox(0.4, 0.4, 0.1, 1, 1);

    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 20000; ++n) {
        // Positions from -40 to 80 put boxes inside, across and wholly outside the 37 x 23 buffer.
        const double x = -40.0 + 120.0 * unit(rng);
        const double y = -40.0 + 120.0 * unit(rng);
        // Whole and half extents meet pixel edges exactly.
        const double extent = n % 3 == 0 ? std::round(unit(rng) * 16.0) * 0.5 : unit(rng) * 30.0;
        expectSameBox(n % 5 == 0 ? std::round(x) : x, y, extent, 37, 23);
    }
}

}  // namespace
