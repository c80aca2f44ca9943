/*
 * Checks thinning of a row-major mask of 0 and 1 cells, first by properties of a small bar drawn
 * as text, then cell by cell against a slow reference on 40 pseudo-random masks. The reference
 * rereads the whole grid in each sub-pass, so it needs no record of which cells might have
 * changed. Both forms edit the mask in place, so a copy is taken before each run whose input is
 * still needed.
 */
#include "geometry/thinning.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The textbook form: both sub-passes scan every cell until neither removes one.
void thinReference(std::vector<std::uint8_t>& mask, int columns, int rows) {
    // Cells outside the grid read as 0, so a shape at the edge is thinned as if empty cells
    // surrounded it. The bounds tests come first in the chain and keep the index inside the mask.
    auto at = [&](int x, int y) -> int {
        return x >= 0 && y >= 0 && x < columns && y < rows && mask[y * columns + x] ? 1 : 0;
    };
    for (;;) {
        int removedTotal = 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int> marked;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    if (!at(x, y)) continue;
                    // Clockwise from the cell above: even entries are the up, right, down and left
                    // neighbours, odd ones the diagonals.
                    const int p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                                      at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
                    int b = 0, a = 0;
                    for (int k = 0; k < 8; ++k) {
                        b += p[k];
                        // Counts steps from 0 to 1 around the ring; the modulo closes it from p[7]
                        // back to p[0].
                        a += p[k] == 0 && p[(k + 1) % 8] == 1;
                    }
                    // Fewer than two neighbours means a line end or lone cell, more than six an
                    // interior cell. Inside a horizontal line only p[2] and p[6] are set, so a is
                    // 2 and the cell stays, which keeps the line connected.
                    if (b < 2 || b > 6 || a != 1) continue;
                    const bool keep = pass == 0 ? ((p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]))
                                                : ((p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]));
                    if (!keep) marked.push_back(y * columns + x);
                }
            }
            // Cells are cleared only after the scan, so every decision in a sub-pass sees the same
            // mask and the scan order has no effect.
            for (int i : marked) mask[i] = 0;
            removedTotal += static_cast<int>(marked.size());
        }
        if (removedTotal == 0) break;
    }
}

std::vector<std::uint8_t> fromPicture(const std::vector<std::string>& picture) {
    std::vector<std::uint8_t> mask;
    for (const std::string& line : picture) {
        for (char c : line) mask.push_back(c == '#');
    }
    return mask;
}

TEST(ThinZhangSuen, ThickBarBecomesAOneCellLine) {
    const std::vector<std::string> picture = {
        "..........",
        ".########.",
        ".########.",
        ".########.",
        "..........",
    };
    std::vector<std::uint8_t> mask = fromPicture(picture);
    thinZhangSuen(mask, 10, 5);
    int set = 0;
    for (int x = 0; x < 10; ++x) {
        int column = 0;
        for (int y = 0; y < 5; ++y) column += mask[y * 10 + x];
        EXPECT_LE(column, 1) << "column " << x;
        set += column;
    }
    // The column check alone would pass on an empty mask; this bound demands that a line survives,
    // though its ends may be shorter than the 8-cell bar.
    EXPECT_GE(set, 5);
    // A line that is already one cell wide stays as it is.
    std::vector<std::uint8_t> line = mask;
    thinZhangSuen(line, 10, 5);
    EXPECT_EQ(line, mask);
}

// The queue-driven thinning must remove exactly the cells the full scans remove.
TEST(ThinZhangSuen, EqualsFullScanReference) {
    // The fixed seed gives the same masks on every run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(3);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int columns = 3 + static_cast<int>(random() % 60);
        const int rows = 1 + static_cast<int>(random() % 50);
        std::vector<std::uint8_t> mask(columns * rows, 0);
        // Overlapping discs and bars, some touching the grid's edge, plus noise.
        for (int blob = 0; blob < 4; ++blob) {
            const double cx = random() % columns, cy = random() % rows, r = 1 + random() % 12;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask[y * columns + x] = 1;
                }
            }
        }
        for (auto& cell : mask) {
            // Flipping about one cell in twenty both adds specks and punches holes in the blobs.
            if (random() % 20 == 0) cell ^= 1;
        }
        std::vector<std::uint8_t> expected = mask;
        thinReference(expected, columns, rows);
        thinZhangSuen(mask, columns, rows);
        ASSERT_EQ(mask, expected);
    }
}

}  // namespace
