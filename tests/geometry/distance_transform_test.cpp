#include "geometry/distance_transform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

// The largest block this binary has been asked for, to see how much scratch
// a transform takes.
std::atomic<std::size_t> gLargestAllocation{0};

// Kept out of line, with the deletes below: inlined into one another's
// callers, malloc() and free() read to GCC as mismatched with new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    std::size_t seen = gLargestAllocation.load();
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Brute force: for every inside cell, the nearest outside cell centre among
// the grid's outside cells and the ring of padding around it.
std::vector<float> bruteForceField(const std::vector<std::uint8_t>& inside, int columns, int rows) {
    std::vector<float> field(inside.size(), 0.0f);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            if (!inside[row * columns + col]) continue;
            double best = 1e300;
            for (int y = -1; y <= rows; ++y) {
                for (int x = -1; x <= columns; ++x) {
                    const bool outside = x < 0 || y < 0 || x >= columns || y >= rows || !inside[y * columns + x];
                    if (!outside) continue;
                    const double d2 = double(x - col) * (x - col) + double(y - row) * (y - row);
                    best = std::min(best, d2);
                }
            }
            field[row * columns + col] = static_cast<float>(std::sqrt(best));
        }
    }
    return field;
}

TEST(DistanceField, SquareHasDistancesCountedFromThePadding) {
    // A 5 x 5 block filling the whole grid: the padding is the outside.
    const std::vector<std::uint8_t> inside(25, 1);
    const std::vector<float> field = distanceField(inside, 5, 5);
    EXPECT_EQ(field[0], 1.0f);
    EXPECT_EQ(field[1 * 5 + 1], 2.0f);
    EXPECT_EQ(field[2 * 5 + 2], 3.0f);
    EXPECT_EQ(field[2 * 5 + 0], 1.0f);
}

TEST(DistanceField, NarrowGridTakesScratchOfItsOwnSize) {
    // One column of 200,000 rows, as a path of no width is gridded. Padded it
    // holds 3 x 200,002 doubles; no buffer of the transform should be much
    // larger (a block of sixteen columns took over five times as much).
    constexpr int kRows = 200'000;
    const std::vector<std::uint8_t> inside(kRows, 1);
    gLargestAllocation = 0;
    const std::vector<float> field = distanceField(inside, 1, kRows);
    const std::size_t padded = 3 * std::size_t{kRows + 2} * sizeof(double);
    EXPECT_LE(gLargestAllocation.load(), padded + 64);
    ASSERT_EQ(field.size(), std::size_t{kRows});
    EXPECT_EQ(field[kRows / 2], 1.0f);  // the padding beside it is the nearest outside
}

TEST(DistanceField, EqualsBruteForceOnKnownAndRandomShapes) {
    struct Shape {
        const char* name;
        int columns;
        int rows;
        std::vector<std::uint8_t> inside;
    };
    std::vector<Shape> shapes;
    {
        // A disc with a hole off-centre: distances to both boundaries.
        Shape s{"disc with hole", 41, 33, std::vector<std::uint8_t>(41 * 33, 0)};
        for (int y = 0; y < 33; ++y) {
            for (int x = 0; x < 41; ++x) {
                const double d = std::hypot(x - 20.0, y - 16.0);
                const double hole = std::hypot(x - 25.0, y - 14.0);
                s.inside[y * 41 + x] = d < 15.5 && hole > 3.0;
            }
        }
        shapes.push_back(s);
    }
    shapes.push_back({"single cell", 1, 1, {1}});
    shapes.push_back({"one row", 17, 1, std::vector<std::uint8_t>(17, 1)});
    shapes.push_back({"empty", 6, 4, std::vector<std::uint8_t>(24, 0)});
    std::mt19937 random(11);
    for (int k = 0; k < 6; ++k) {
        const int columns = 5 + k * 9;
        const int rows = 40 - k * 5;
        Shape s{"random", columns, rows, std::vector<std::uint8_t>(columns * rows)};
        for (auto& cell : s.inside) cell = static_cast<int>(random() % 100) < 85 - k * 10;
        shapes.push_back(s);
    }
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(distanceField(s.inside, s.columns, s.rows), bruteForceField(s.inside, s.columns, s.rows));
    }
}

TEST(SquaredDistanceTransform1d, LowerEnvelopeOfSampledParabolas) {
    // Values from a few seeds; the result is min over q of (p - q)^2 + f(q).
    std::vector<double> f = {1e20, 4, 1e20, 1e20, 0, 1e20, 1e20, 1e20, 9, 1e20};
    std::vector<double> expected(f.size());
    for (std::size_t p = 0; p < f.size(); ++p) {
        double best = 1e300;
        for (std::size_t q = 0; q < f.size(); ++q) best = std::min(best, (double(p) - double(q)) * (double(p) - double(q)) + f[q]);
        expected[p] = best;
    }
    std::vector<double> scratch;
    squaredDistanceTransform1d(f.data(), f.size(), 1, scratch);
    EXPECT_EQ(f, expected);
}

}  // namespace
