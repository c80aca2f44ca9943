#include "render/glow_blur.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "render/line_random.h"

namespace {

// Colour cells of about 0.5 with a few isolated cells ten billion times
// brighter: the running sums take in a bright cell and later let it go
// again, and what is left of the dim cells then shows the rounding of every
// step, so a sum taken in another order gives other floats.
std::vector<float> spikyCells(int columns, int rows, std::uint64_t seed) {
    std::vector<float> cells(static_cast<std::size_t>(columns) * rows * 4, 0.0f);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i % 4 != 3) cells[i] = static_cast<float>(nextRandom(seed));
    }
    for (std::size_t cell = 5; cell < cells.size() / 4; cell += 53) {
        cells[cell * 4] = cells[cell * 4 + 1] = cells[cell * 4 + 2] = 3e10f;
    }
    return cells;
}

// Blurring on the widest units must give the baseline's floats bit for bit:
// row pairs and an odd last row, 16-lane strips and a narrower rest, and
// radii beyond the grid.
TEST(BlurCells, WidestUnitsMatchTheBaselineBitForBit) {
    struct Case {
        int columns, rows;
        std::int64_t radius;
    };
    const Case cases[] = {{1, 1, 1}, {37, 23, 2}, {33, 2, 1}, {2, 33, 6}, {64, 40, 9}, {10, 6, 40}};
    std::uint64_t seed = 20261221;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << ", radius " << c.radius);
        std::vector<float> wide = spikyCells(c.columns, c.rows, seed++);
        std::vector<float> baseline = wide;
        blurCells(wide, c.columns, c.rows, c.radius, 3, BlurUnits::widest);
        blurCells(baseline, c.columns, c.rows, c.radius, 3, BlurUnits::baseline);
        EXPECT_EQ(std::memcmp(wide.data(), baseline.data(), wide.size() * sizeof(float)), 0);
    }
}

// One bright cell spreads evenly over its window in each direction.
TEST(BlurCells, OneRoundSpreadsACellOverItsWindow) {
    std::vector<float> cells(5 * 5 * 4, 0.0f);
    cells[(2 * 5 + 2) * 4] = 9.0f;
    blurCells(cells, 5, 5, 1, 1, BlurUnits::widest);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inWindow = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_FLOAT_EQ(cells[(y * 5 + x) * 4], inWindow ? 1.0f : 0.0f) << x << ", " << y;
        }
    }
}

}  // namespace
