#pragma once

// Scan-line rasterization of a stroked path's outline polygons into a grid
// of square cells.

#include <cstdint>
#include <vector>

#include "import/export_records.h"

// The cell grid laid over one path, in document units with y up. Row 0 is
// the top row; cell (col, row) has its centre at
// (minX + (col + 0.5) * cell, maxY - (row + 0.5) * cell) and linear index
// row * columns + col.
struct CellGrid {
    double minX = 0.0;
    double maxY = 0.0;
    double cell = 1.0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};

// rasterizeOutline()
//
// Returns the inside mask of `subpaths` (closed polygons, all filled together
// with the non-zero winding rule when `nonZero`, even-odd otherwise): one
// byte per cell of `grid`, 1 where the cell centre lies between two crossings
// of its row's scan line that the fill rule fills. An edge crosses a scan line
// when exactly one of its end points lies strictly above it. Polygons may
// reach outside the grid; they are cut at its edges.
std::vector<std::uint8_t> rasterizeOutline(const std::vector<ExportPolygon>& subpaths, bool nonZero,
                                           const CellGrid& grid);
