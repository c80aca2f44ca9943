#include "geometry/outline_raster.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ExportPolygon square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

ExportPolygon reversed(ExportPolygon p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// The mask as text, top row first, '#' for inside.
std::vector<std::string> picture(const std::vector<std::uint8_t>& mask, const CellGrid& grid) {
    std::vector<std::string> rows;
    for (int row = 0; row < grid.rows; ++row) {
        std::string line;
        for (int col = 0; col < grid.columns; ++col) line += mask[row * grid.columns + col] ? '#' : '.';
        rows.push_back(line);
    }
    return rows;
}

// Grid of 8 x 6 unit cells over [0, 8] x [0, 6]: cell centres at half units.
const CellGrid kGrid{0.0, 6.0, 1.0, 8, 6};

TEST(RasterizeOutline, FillRulesOnOverlapsAndHoles) {
    struct Case {
        const char* name;
        std::vector<ExportPolygon> subpaths;
        bool nonZero;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"square", {square(1, 1, 4, 5)}, false,
         {"........", ".###....", ".###....", ".###....", ".###....", "........"}},
        // Two squares wound the same way overlap in columns 3 and 4.
        {"overlap even-odd", {square(1, 1, 5, 5), square(3, 1, 7, 5)}, false,
         {"........", ".##..##.", ".##..##.", ".##..##.", ".##..##.", "........"}},
        {"overlap non-zero", {square(1, 1, 5, 5), square(3, 1, 7, 5)}, true,
         {"........", ".######.", ".######.", ".######.", ".######.", "........"}},
        // A hole wound the other way is empty under both rules.
        {"ring non-zero", {square(0, 0, 8, 6), reversed(square(2, 2, 6, 4))}, true,
         {"########", "########", "##....##", "##....##", "########", "########"}},
        {"ring even-odd", {square(0, 0, 8, 6), reversed(square(2, 2, 6, 4))}, false,
         {"########", "########", "##....##", "##....##", "########", "########"}},
        // A polygon larger than the grid is cut at its edges.
        {"beyond the grid", {square(-100, -100, 3, 100)}, false,
         {"###.....", "###.....", "###.....", "###.....", "###.....", "###....."}},
        // Vertices exactly on scan lines (y = 3.5): counted once, not twice.
        {"diamond", {{{4, 0.5}, {7, 3.5}, {4, 5.5}, {1, 3.5}}}, false,
         {"........", "..####..", ".######.", "..####..", "...##...", "........"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(picture(rasterizeOutline(c.subpaths, c.nonZero, kGrid), kGrid), c.expected);
    }
}

}  // namespace
