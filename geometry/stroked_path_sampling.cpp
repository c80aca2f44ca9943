#include "geometry/stroked_path_sampling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/distance_transform.h"
#include "geometry/outline_raster.h"
#include "geometry/skeleton_trace.h"
#include "geometry/thinning.h"

namespace {

// The cell is a quarter of the stroke width, so a stroke spans about four
// cells, but never finer than 1/8000 nor coarser than 1/3000 of the
// selection's extent (unless the stroke is wider than that).
constexpr double kCellsPerStroke = 0.25;
constexpr double kFinestCellDivisor = 8000.0;
constexpr double kCoarsestCellDivisor = 3000.0;
// Dots along a line are never closer than this fraction of the extent.
constexpr double kMinStepDivisor = 1800.0;
// Dots along a skeleton overlap: the step is this fraction of the local
// half-width (in cells).
constexpr double kStepPerHalfWidth = 0.45;
// Smallest half-width (in cells) a skeleton dot is drawn with.
constexpr double kMinDotHalfWidth = 0.5;
// A cell needs at least this distance to the outside to seed a fill dot.
constexpr double kMinFillDistance = 1.0;
// Slack of the coverage test, in squared cells: a cell counts as covered
// when its centre lies within r^2 + 0.5 of the dot centre.
constexpr double kStampSlack = 0.5;
// Smallest segment length divided by when interpolating along a polyline.
constexpr double kMinSegment = 1e-9;
// Stroke width used when the outlines have no perimeter at all.
constexpr double kNoStrokeWidth = 1e300;

struct Box {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool positive() const { return maxX > minX && maxY > minY; }
};

bool allFinite(const ExportPath& path) {
    for (const ExportPolygon& polygon : path.subpaths) {
        for (const ExportPoint& p : polygon) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        }
    }
    if (path.hasClip) {
        for (double v : {path.clipMinX, path.clipMinY, path.clipMaxX, path.clipMaxY}) {
            if (std::isnan(v)) return false;
        }
    }
    return true;
}

// The bounding box of all subpath points, cut by the clip rectangle if any.
Box pathBox(const ExportPath& path) {
    Box box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const ExportPolygon& polygon : path.subpaths) {
        for (const ExportPoint& p : polygon) {
            box.minX = std::min(box.minX, p.x);
            box.maxX = std::max(box.maxX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxY = std::max(box.maxY, p.y);
        }
    }
    if (path.hasClip) {
        box.minX = std::max(box.minX, path.clipMinX);
        box.maxX = std::min(box.maxX, path.clipMaxX);
        box.minY = std::max(box.minY, path.clipMinY);
        box.maxY = std::min(box.maxY, path.clipMaxY);
    }
    return box;
}

// 2 * area / perimeter over all outlines: the width of a thin outlined stroke.
double strokeWidthEstimate(const std::vector<ExportPath>& paths) {
    double area = 0.0;
    double perimeter = 0.0;
    for (const ExportPath& path : paths) {
        if (!allFinite(path)) continue;
        for (const ExportPolygon& polygon : path.subpaths) {
            double twiceArea = 0.0;
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const ExportPoint a = polygon[i];
                const ExportPoint b = polygon[(i + 1) % polygon.size()];
                twiceArea += a.x * b.y - a.y * b.x;
                perimeter += std::hypot(b.x - a.x, b.y - a.y);
            }
            area += 0.5 * std::abs(twiceArea);
        }
    }
    return perimeter > 0.0 ? 2.0 * area / perimeter : kNoStrokeWidth;
}

// Everything one path is sampled with.
struct PathSampler {
    const ExportPath& path;
    CellGrid grid;
    double minStepCells = 0.0;  // the minimum dot step, in cells
    std::vector<float> distance;
    std::vector<std::uint8_t> covered;
    std::vector<ExportRecord>& out;

    float distanceAt(std::int32_t index) const { return distance[static_cast<std::size_t>(index)]; }

    // Places one dot at fractional cell position (col, row) with half-width r
    // (cells) and marks the cells it covers.
    void place(double col, double row, double r, std::int32_t lineId, std::int32_t order) {
        ExportRecord dot;
        dot.x = grid.minX + grid.cell * (col + 0.5);
        dot.y = grid.maxY - grid.cell * (row + 0.5);
        dot.width = grid.cell * std::max(r, kMinDotHalfWidth) * 2.0;
        dot.height = dot.width;
        dot.red = path.red;
        dot.green = path.green;
        dot.blue = path.blue;
        dot.opacity = path.opacity;
        dot.additive = path.additive;
        dot.lineId = lineId;
        dot.order = order;
        dot.fromPath = true;
        out.push_back(dot);
        stamp(col, row, r);
    }

    void stamp(double col, double row, double r) {
        const std::int64_t reach = static_cast<std::int64_t>(std::ceil(r));
        const std::int64_t baseRow = static_cast<std::int64_t>(std::floor(row));
        const std::int64_t baseCol = static_cast<std::int64_t>(std::floor(col));
        const std::int64_t row0 = std::max<std::int64_t>(0, baseRow - reach);
        const std::int64_t row1 = std::min<std::int64_t>(baseRow + reach, grid.rows - 1);
        const std::int64_t col0 = std::max<std::int64_t>(0, baseCol - reach);
        const std::int64_t col1 = std::min<std::int64_t>(baseCol + reach, grid.columns - 1);
        const double limit = r * r + kStampSlack;
        for (std::int64_t y = row0; y <= row1; ++y) {
            const double dy = static_cast<double>(y) - row;
            std::uint8_t* line = &covered[static_cast<std::size_t>(y) * grid.columns];
            for (std::int64_t x = col0; x <= col1; ++x) {
                const double dx = static_cast<double>(x) - col;
                if (dx * dx + dy * dy <= limit) line[x] = 1;
            }
        }
    }

    void placeAlong(const CellPolyline& cells, std::int64_t& nextLineId) {
        const std::int32_t columns = grid.columns;
        auto colOf = [columns](std::int32_t i) { return static_cast<double>(i % columns); };
        auto rowOf = [columns](std::int32_t i) { return static_cast<double>(i / columns); };
        if (cells.size() == 1) {
            place(colOf(cells[0]), rowOf(cells[0]), distanceAt(cells[0]), -1, 0);
            return;
        }
        // Past the largest 32-bit id the polylines are left without an id;
        // reconstruction then treats their dots as loose dots.
        const std::int32_t lineId =
            nextLineId <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(nextLineId) : -1;
        std::vector<double> along(cells.size(), 0.0);
        for (std::size_t j = 1; j < cells.size(); ++j) {
            along[j] = along[j - 1] + std::hypot(colOf(cells[j]) - colOf(cells[j - 1]),
                                                 rowOf(cells[j]) - rowOf(cells[j - 1]));
        }
        std::int32_t order = 0;
        std::size_t segment = 0;
        for (double s = 0.0;;) {
            while (segment + 1 < cells.size() && along[segment + 1] < s) ++segment;
            if (segment + 1 >= cells.size()) break;
            const std::int32_t a = cells[segment];
            const std::int32_t b = cells[segment + 1];
            const double t = (s - along[segment]) / std::max(along[segment + 1] - along[segment], kMinSegment);
            const double r = distanceAt(a) + t * (distanceAt(b) - distanceAt(a));
            place(colOf(a) + t * (colOf(b) - colOf(a)), rowOf(a) + t * (rowOf(b) - rowOf(a)), r, lineId, order++);
            s += std::max(kStepPerHalfWidth * r, minStepCells);
        }
        const std::int32_t last = cells.back();
        place(colOf(last), rowOf(last), distanceAt(last), lineId, order);
        ++nextLineId;
    }

    // Cells far enough inside that no skeleton dot reached them, widest first,
    // each seeding a dot unless an earlier fill dot covered it meanwhile.
    void fill(const std::vector<std::uint8_t>& inside, int maxFillDots) {
        std::vector<std::uint32_t> candidates;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            if (inside[i] && !covered[i] && distance[i] >= kMinFillDistance) {
                candidates.push_back(static_cast<std::uint32_t>(i));
            }
        }
        sortByDecreasingDistance(candidates);
        int count = 0;
        for (std::uint32_t i : candidates) {
            if (covered[i]) continue;
            if (++count > maxFillDots) break;
            const std::int32_t index = static_cast<std::int32_t>(i);
            place(index % grid.columns, index / grid.columns, distance[i], -1, 0);
        }
    }

    // Stable two-pass radix sort on the distance's bits: positive floats order
    // like their bit patterns, so the largest distances come first and equal
    // distances stay in row-major order. Linear in the candidate count.
    void sortByDecreasingDistance(std::vector<std::uint32_t>& cells) const {
        auto key = [&](std::uint32_t i) {
            return ~std::bit_cast<std::uint32_t>(distance[i]);
        };
        std::vector<std::uint32_t> scratch(cells.size());
        for (int shift : {0, 16}) {
            std::vector<std::size_t> start(65537, 0);
            for (std::uint32_t i : cells) ++start[((key(i) >> shift) & 0xFFFF) + 1];
            for (std::size_t b = 0; b < 65536; ++b) start[b + 1] += start[b];
            for (std::uint32_t i : cells) scratch[start[(key(i) >> shift) & 0xFFFF]++] = i;
            cells.swap(scratch);
        }
    }
};

}  // namespace

void sampleStrokedPaths(const std::vector<ExportPath>& paths, std::vector<ExportRecord>& dots,
                        const SamplingLimits& limits) {
    if (paths.empty()) return;

    Box overall;
    bool anyBox = false;
    for (const ExportPath& path : paths) {
        if (!allFinite(path)) continue;
        const Box box = pathBox(path);
        if (!box.positive()) continue;
        if (!anyBox) {
            overall = box;
            anyBox = true;
            continue;
        }
        overall.minX = std::min(overall.minX, box.minX);
        overall.minY = std::min(overall.minY, box.minY);
        overall.maxX = std::max(overall.maxX, box.maxX);
        overall.maxY = std::max(overall.maxY, box.maxY);
    }
    if (!anyBox || !overall.positive()) return;

    const double strokeWidth = strokeWidthEstimate(paths);
    const double extent = std::max(overall.maxX - overall.minX, overall.maxY - overall.minY);
    const double baseCell = std::max(std::min(kCellsPerStroke * strokeWidth, extent / kCoarsestCellDivisor),
                                     extent / kFinestCellDivisor);
    const double minStep = extent / kMinStepDivisor;
    // An extent beyond the double range, or so small that the cell underflows,
    // leaves nothing that could be sampled.
    if (!std::isfinite(extent) || !(baseCell > 0.0) || !std::isfinite(baseCell)) return;

    std::int64_t largestLineId = -1;
    for (const ExportRecord& dot : dots) largestLineId = std::max<std::int64_t>(largestLineId, dot.lineId);
    std::int64_t nextLineId = std::max<std::int64_t>(0, largestLineId + 1);

    std::vector<std::vector<ExportRecord>> sampled(paths.size());
    for (std::size_t p = 0; p < paths.size(); ++p) {
        const ExportPath& path = paths[p];
        if (!allFinite(path)) continue;
        const Box box = pathBox(path);
        if (path.hasClip && !box.positive()) continue;

        const double width = box.maxX - box.minX;
        const double height = box.maxY - box.minY;
        const double estimate = (1.0 + width / baseCell) * (1.0 + height / baseCell);
        double cell = baseCell;
        if (estimate > limits.cellEstimate) cell = baseCell * std::sqrt(estimate / limits.cellEstimate);
        const double columns = std::ceil(width / cell) + 1.0;
        const double rows = std::ceil(height / cell) + 1.0;
        if (!(columns >= 1.0 && rows >= 1.0 && columns * rows <= limits.maxCells)) continue;

        CellGrid grid{box.minX, box.maxY, cell, static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows)};
        const std::vector<std::uint8_t> inside = rasterizeOutline(path.subpaths, path.nonZero, grid);
        std::vector<std::uint8_t> skeleton = inside;
        thinZhangSuen(skeleton, grid.columns, grid.rows);

        PathSampler sampler{path, grid, minStep / cell, distanceField(inside, grid.columns, grid.rows),
                            std::vector<std::uint8_t>(inside.size(), 0), sampled[p]};
        for (const CellPolyline& polyline : traceSkeleton(skeleton, grid.columns, grid.rows)) {
            sampler.placeAlong(polyline, nextLineId);
        }
        sampler.fill(inside, limits.maxFillDots);
    }

    // Merge: the dots of each path go in front of the existing dot that stood
    // after the path's row.
    const std::size_t existing = dots.size();
    std::vector<std::vector<std::size_t>> pathsAt(existing + 1);
    std::size_t total = existing;
    for (std::size_t p = 0; p < paths.size(); ++p) {
        pathsAt[std::min(paths[p].insertionIndex, existing)].push_back(p);
        total += sampled[p].size();
    }
    std::vector<ExportRecord> merged;
    merged.reserve(total);
    for (std::size_t i = 0; i <= existing; ++i) {
        for (std::size_t p : pathsAt[i]) merged.insert(merged.end(), sampled[p].begin(), sampled[p].end());
        if (i < existing) merged.push_back(dots[i]);
    }
    dots.swap(merged);
}
