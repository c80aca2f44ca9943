#pragma once

// A uniform bucket grid over a subset of a shared point list, answering the
// neighbourhood questions of line reconstruction: which points lie within a
// radius, and which point is nearest. Both queries visit buckets and points
// in a fixed order, so callers that keep only strictly better candidates
// break ties the same way every time.
//
//   PointGrid grid = PointGrid::build(positions, looseIndices, 2.0 * unit);
//   grid.visitRange(p, r, [&](std::int32_t i, double d2) { ... });
//   PointGrid::Hit hit = grid.nearest(p, self);

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vec2.h"

struct PointGrid {
    // Nearest query result: index -1 and distance 1e300 when nothing is found.
    struct Hit {
        std::int32_t index = -1;
        double distance = 1e300;
    };

    // build()
    //
    // Returns a grid over `points[i]` for every i in `indices`, inserted in
    // list order. The cell is max(1e-9, requestedCell), enlarged by factors of
    // 1.5 until the bucket count is at most about 4,000,000. The grid keeps a
    // copy of the indexed positions in bucket order, so `points` may change or
    // go away afterwards. An empty
    // index list gives 0 columns and 0 rows; every query on it finds nothing.
    static PointGrid build(const std::vector<Vec2>& points, std::span<const std::int32_t> indices,
                           double requestedCell);

    // visitRange()
    //
    // Calls visitor(index, squaredDistance) for every indexed point within
    // distance r of p (squared distance <= r*r): rows ascending, columns
    // ascending within a row, insertion order within a bucket.
    template <class Visitor>
    void visitRange(Vec2 p, double r, Visitor&& visitor) const;

    // nearest()
    //
    // Returns the indexed point closest to p other than `excluded` (-1 for
    // none), searching rings of buckets outwards from p's bucket; of equal
    // distances the first one visited wins.
    Hit nearest(Vec2 p, std::int32_t excluded) const;

    // Column and row of the bucket that holds x or y, clamped into the grid.
    std::int32_t columnOf(double x) const;
    std::int32_t rowOf(double y) const;

    double minX = 0.0;
    double minY = 0.0;
    double cell = 1.0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // Bucket b (row * columns + column) holds entries[bucketStart[b]] up to
    // entries[bucketStart[b + 1]] (exclusive), point indices in insertion order.
    std::vector<std::int32_t> bucketStart;
    std::vector<std::int32_t> entries;
    // entryPosition[e] is the position of point entries[e]: the scans read
    // neighbouring buckets as one run of memory instead of jumping through
    // the shared point list.
    std::vector<Vec2> entryPosition;
};

// The indexed points of a grid grouped by column, columns left to right:
// column c holds points[start[c]] up to points[start[c + 1]] (exclusive),
// rows ascending and insertion order within a bucket. The column rises with
// x, so no point lies right of a point in a later column.
struct PointGridColumns {
    std::vector<std::int32_t> start;
    std::vector<std::int32_t> points;
};

// groupByColumn()
//
// Returns the points of `grid` grouped by column (see PointGridColumns); an
// empty grid gives no columns.
PointGridColumns groupByColumn(const PointGrid& grid);

// Floor of v as a bucket coordinate clamped to [0, hi]; NaN gives 0. Decided
// on v itself, which gives the same as testing floor(v): floor(v) > 0 exactly
// when v >= 1, and floor(v) >= hi exactly when v >= hi. The baseline x86-64
// target has no rounding instruction, so a floor costs a dozen instructions,
// and every grid query asks for four; what is left to floor lies in [1, hi),
// where truncation is the floor.
inline std::int32_t clampedCellIndex(double v, std::int32_t hi) {
    if (!(v >= 1.0)) return 0;
    if (v >= hi) return hi;
    return static_cast<std::int32_t>(v);
}

template <class Visitor>
void PointGrid::visitRange(Vec2 p, double r, Visitor&& visitor) const {
    if (columns == 0 || rows == 0) return;
    // The query's span in cells, not yet floored.
    const double lowRow = (p.y - r - minY) / cell;
    const double highRow = (p.y + r - minY) / cell;
    const double lowColumn = (p.x - r - minX) / cell;
    const double highColumn = (p.x + r - minX) / cell;
    // A query entirely off the grid (or NaN) visits nothing: its floored span
    // ends before cell 0 or starts after the last cell.
    if (!(highRow >= 0.0 && lowRow < rows && highColumn >= 0.0 && lowColumn < columns)) {
        return;
    }
    const std::int32_t row0 = clampedCellIndex(lowRow, rows - 1);
    const std::int32_t row1 = clampedCellIndex(highRow, rows - 1);
    const std::int32_t column0 = clampedCellIndex(lowColumn, columns - 1);
    const std::int32_t column1 = clampedCellIndex(highColumn, columns - 1);
    const double r2 = r * r;
    for (std::int32_t row = row0; row <= row1; ++row) {
        // The buckets of one row's column span are adjacent, so their entries
        // form one run.
        const std::size_t rowStart = static_cast<std::size_t>(row) * columns;
        const std::int32_t end = bucketStart[rowStart + column1 + 1];
        for (std::int32_t e = bucketStart[rowStart + column0]; e < end; ++e) {
            const double d2 = squaredLength(entryPosition[e] - p);
            if (d2 <= r2) visitor(entries[e], d2);
        }
    }
}
