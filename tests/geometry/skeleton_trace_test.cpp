#include "geometry/skeleton_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Mask {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint8_t> cells;
};

Mask fromPicture(const std::vector<std::string>& picture) {
    Mask m{static_cast<std::int32_t>(picture[0].size()), static_cast<std::int32_t>(picture.size()), {}};
    for (const std::string& line : picture) {
        for (char c : line) m.cells.push_back(c == '#');
    }
    return m;
}

std::vector<CellPolyline> trace(const std::vector<std::string>& picture) {
    const Mask m = fromPicture(picture);
    return traceSkeleton(m.cells, m.columns, m.rows);
}

TEST(TraceSkeleton, OpenLineStartsAtItsEndAndStepsSidewaysFirst) {
    // (0, 0) touches two cells, so the walk starts at the only end, (3, 2).
    // From (1, 2) it steps up to (1, 1) before the diagonal (0, 1).
    const std::vector<CellPolyline> lines = trace({
        "#....",
        "##...",
        ".###.",
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (CellPolyline{13, 12, 11, 6, 5, 0}));
}

TEST(TraceSkeleton, LoopIsOnePolylineFromTheSecondPass) {
    const std::vector<CellPolyline> lines = trace({
        ".....#",
        ".###..",
        ".#.#..",
        ".###..",
    });
    // The isolated cell comes from the first pass, the loop from the second,
    // walked from its first cell in row-major order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (CellPolyline{5}));
    EXPECT_EQ(lines[1], (CellPolyline{7, 8, 9, 15, 21, 20, 19, 13}));
}

TEST(TraceSkeleton, BranchesPutEveryCellOnExactlyOneLine) {
    const Mask m = fromPicture({
        "#...#",
        ".#.#.",
        "..#..",
        "..#..",
        "..#..",
    });
    const std::vector<CellPolyline> lines = traceSkeleton(m.cells, m.columns, m.rows);
    std::vector<int> seen(m.cells.size(), 0);
    for (const CellPolyline& line : lines) {
        for (std::int32_t i : line) ++seen[i];
    }
    for (std::size_t i = 0; i < m.cells.size(); ++i) EXPECT_EQ(seen[i], m.cells[i]) << "cell " << i;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (CellPolyline{0, 6, 12, 17, 22}));  // down the stem from the first end
    EXPECT_EQ(lines[1], (CellPolyline{4, 8}));
}

}  // namespace
