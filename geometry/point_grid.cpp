#include "geometry/point_grid.h"

#include <algorithm>
#include <cmath>

namespace {

// The cell grows by this factor until the grid has at most kMaxBuckets
// buckets by the ratio of extent to cell in both directions.
constexpr double kCellGrowth = 1.5;
constexpr double kMaxBuckets = 4'000'000.0;
// Points on one line have a zero-area box, which the ratio test above lets
// through with any cell; the bucket count itself is held below twice the
// target so that such a grid cannot take unbounded memory.
constexpr double kMaxBucketsDegenerate = 2.0 * kMaxBuckets;

double bucketCount(double width, double height, double cell) {
    return (std::floor(width / cell) + 1.0) * (std::floor(height / cell) + 1.0);
}

}  // namespace

PointGrid PointGrid::build(const std::vector<Vec2>& points, std::span<const std::int32_t> indices,
                           double requestedCell) {
    PointGrid grid;
    grid.bucketStart.assign(1, 0);
    if (indices.empty()) return grid;

    double minX = points[indices[0]].x, maxX = minX;
    double minY = points[indices[0]].y, maxY = minY;
    for (std::int32_t i : indices) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    if (!std::isfinite(width) || !std::isfinite(height)) return grid;

    double cell = std::max(1e-9, requestedCell);
    while ((width / cell) * (height / cell) > kMaxBuckets) cell *= kCellGrowth;
    while (bucketCount(width, height, cell) > kMaxBucketsDegenerate) cell *= kCellGrowth;

    grid.minX = minX;
    grid.minY = minY;
    grid.cell = cell;
    grid.columns = static_cast<std::int32_t>(std::floor(width / cell)) + 1;
    grid.rows = static_cast<std::int32_t>(std::floor(height / cell)) + 1;

    // Counting sort by bucket keeps the insertion order inside each bucket.
    // Bucket b's count goes to bucketStart[b + 2], so that after the running
    // sum bucketStart[b + 1] is where b begins; filling b moves it on to
    // where b ends, which is what bucketStart[b + 1] means. The one extra
    // slot goes at the end, and no second array of cursors is needed.
    const std::size_t bucketTotal = static_cast<std::size_t>(grid.columns) * grid.rows;
    std::vector<std::int32_t> bucketOf(indices.size());
    grid.bucketStart.assign(bucketTotal + 2, 0);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const Vec2 q = points[indices[k]];
        const std::size_t b = static_cast<std::size_t>(grid.rowOf(q.y)) * grid.columns + grid.columnOf(q.x);
        bucketOf[k] = static_cast<std::int32_t>(b);
        ++grid.bucketStart[b + 2];
    }
    for (std::size_t b = 2; b < bucketTotal + 2; ++b) grid.bucketStart[b] += grid.bucketStart[b - 1];
    grid.entries.resize(indices.size());
    grid.entryPosition.resize(indices.size());
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const std::int32_t e = grid.bucketStart[static_cast<std::size_t>(bucketOf[k]) + 1]++;
        grid.entries[e] = indices[k];
        grid.entryPosition[e] = points[indices[k]];
    }
    grid.bucketStart.pop_back();
    return grid;
}

std::int32_t PointGrid::columnOf(double x) const {
    return clampedCellIndex((x - minX) / cell, columns - 1);
}

std::int32_t PointGrid::rowOf(double y) const {
    return clampedCellIndex((y - minY) / cell, rows - 1);
}

PointGrid::Hit PointGrid::nearest(Vec2 p, std::int32_t excluded) const {
    Hit hit;
    if (columns == 0 || rows == 0) return hit;
    const std::int32_t startColumn = columnOf(p.x);
    const std::int32_t startRow = rowOf(p.y);
    // How far p lies outside the grid along each axis; rings are counted from
    // its clamped cell.
    const double outsideX = std::max({0.0, minX - p.x, p.x - (minX + columns * cell)});
    const double outsideY = std::max({0.0, minY - p.y, p.y - (minY + rows * cell)});
    // After ring B every unvisited point lies at least B cells beyond p's
    // cell along one axis, and at least the outside distance along the other:
    // this is the distance no unvisited point can beat. For p inside the grid
    // it is B * cell.
    // For p inside the grid both hypot() terms are exactly B * cell, so the
    // library call is left out there.
    const bool inside = outsideX == 0.0 && outsideY == 0.0;
    auto unvisitedBound = [&](std::int32_t ring) {
        const double reach = ring * cell;
        if (inside) return reach;
        return std::min(std::hypot(reach + outsideX, outsideY), std::hypot(outsideX, reach + outsideY));
    };
    double best2 = 0.0;

    auto visitBucket = [&](std::int32_t row, std::int32_t column) {
        const std::size_t b = static_cast<std::size_t>(row) * columns + column;
        for (std::int32_t e = bucketStart[b]; e < bucketStart[b + 1]; ++e) {
            const std::int32_t i = entries[e];
            if (i == excluded) continue;
            const double d2 = squaredLength(entryPosition[e] - p);
            if (hit.index < 0 || d2 < best2) {
                hit.index = i;
                best2 = d2;
                // Nothing beats a point at no distance, and the first one found
                // stays: the rest of a crowded spot need not be looked at. Such
                // a point shares p's bucket, the first ring, after which the
                // search ends.
                if (d2 == 0.0) return;
            }
        }
    };

    const std::int32_t lastRing = std::max(columns, rows);
    for (std::int32_t ring = 0; ring <= lastRing; ++ring) {
        const std::int64_t top = std::int64_t{startRow} - ring;
        const std::int64_t bottom = std::int64_t{startRow} + ring;
        const std::int64_t left = std::int64_t{startColumn} - ring;
        const std::int64_t right = std::int64_t{startColumn} + ring;
        const std::int32_t row0 = static_cast<std::int32_t>(std::max<std::int64_t>(top, 0));
        const std::int32_t row1 = static_cast<std::int32_t>(std::min<std::int64_t>(bottom, rows - 1));
        const std::int32_t column0 = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
        const std::int32_t column1 = static_cast<std::int32_t>(std::min<std::int64_t>(right, columns - 1));
        // The ring's top and bottom rows in full, and between them its two side
        // columns, in ascending row order. When both side columns lie off the
        // grid only the two end rows can hold points, so a tall, narrow grid
        // costs a ring's width, not its height.
        auto visitRow = [&](std::int32_t row) {
            for (std::int32_t column = column0; column <= column1; ++column) visitBucket(row, column);
        };
        if (top >= 0) visitRow(row0);
        if (left >= 0 || right < columns) {
            const std::int32_t inner0 = static_cast<std::int32_t>(std::max<std::int64_t>(top + 1, 0));
            const std::int32_t inner1 = static_cast<std::int32_t>(std::min<std::int64_t>(bottom - 1, rows - 1));
            for (std::int32_t row = inner0; row <= inner1; ++row) {
                if (left >= 0) visitBucket(row, static_cast<std::int32_t>(left));
                if (right < columns) visitBucket(row, static_cast<std::int32_t>(right));
            }
        }
        if (bottom != top && bottom < rows) visitRow(row1);
        if (hit.index >= 0 && std::sqrt(best2) <= unvisitedBound(ring)) break;
    }
    if (hit.index >= 0) hit.distance = std::sqrt(best2);
    return hit;
}

PointGridColumns groupByColumn(const PointGrid& grid) {
    PointGridColumns out;
    const std::size_t columns = static_cast<std::size_t>(grid.columns);
    const std::size_t rows = static_cast<std::size_t>(grid.rows);
    out.start.assign(columns + 1, 0);
    if (columns == 0 || rows == 0) return out;
    // Counting sort by column, walking the buckets in row-major order.
    const std::int32_t* bucketStart = grid.bucketStart.data();
    for (std::size_t row = 0; row < rows; ++row, bucketStart += columns) {
        for (std::size_t c = 0; c < columns; ++c) out.start[c + 1] += bucketStart[c + 1] - bucketStart[c];
    }
    for (std::size_t c = 0; c < columns; ++c) out.start[c + 1] += out.start[c];
    out.points.resize(grid.entries.size());
    std::vector<std::int32_t> fill(out.start.begin(), out.start.end() - 1);
    bucketStart = grid.bucketStart.data();
    for (std::size_t row = 0; row < rows; ++row, bucketStart += columns) {
        for (std::size_t c = 0; c < columns; ++c) {
            for (std::int32_t e = bucketStart[c]; e < bucketStart[c + 1]; ++e) {
                out.points[static_cast<std::size_t>(fill[c]++)] = grid.entries[static_cast<std::size_t>(e)];
            }
        }
    }
    return out;
}
