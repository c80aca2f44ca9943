#include "geometry/outline_raster.h"

#include <algorithm>
#include <cmath>

namespace {

struct Edge {
    ExportPoint from;
    ExportPoint to;
    std::int64_t firstRow = 0;  // scan lines firstRow..lastRow cross the edge
    std::int64_t lastRow = -1;
};

struct Crossing {
    double x = 0.0;
    int winding = 0;
};

double scanLineY(const CellGrid& grid, std::int64_t row) {
    return grid.maxY - (static_cast<double>(row) + 0.5) * grid.cell;
}

// Cell coordinate v clamped to [lo, hi] before conversion, so that far-away
// points and NaN cannot overflow the integer.
std::int64_t clampToCells(double v, std::int64_t lo, std::int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(v);
}

// Fills in the rows whose scan line has exactly one of the edge's end points
// strictly above it. The rows come from the same scan-line formula the
// crossing test uses, so no row is counted twice or lost at a vertex.
void findRows(Edge& e, const CellGrid& grid) {
    const double low = std::min(e.from.y, e.to.y);
    const double high = std::max(e.from.y, e.to.y);
    if (!(high > low)) return;  // horizontal: never crosses
    auto below = [&](std::int64_t row) { return scanLineY(grid, row) < high; };
    auto above = [&](std::int64_t row) { return scanLineY(grid, row) >= low; };
    const std::int64_t rows = grid.rows;
    std::int64_t first = clampToCells(std::floor((grid.maxY - high) / grid.cell - 0.5), 0, rows - 1);
    while (first > 0 && below(first - 1)) --first;
    while (first < rows && !below(first)) ++first;
    std::int64_t last = clampToCells(std::floor((grid.maxY - low) / grid.cell - 0.5), 0, rows - 1);
    while (last + 1 < rows && above(last + 1)) ++last;
    while (last >= 0 && !above(last)) --last;
    e.firstRow = first;
    e.lastRow = last;
}

}  // namespace

std::vector<std::uint8_t> rasterizeOutline(const std::vector<ExportPolygon>& subpaths, bool nonZero,
                                           const CellGrid& grid) {
    const std::size_t columns = static_cast<std::size_t>(std::max(grid.columns, 0));
    const std::size_t rows = static_cast<std::size_t>(std::max(grid.rows, 0));
    std::vector<std::uint8_t> mask(columns * rows, 0);
    if (columns == 0 || rows == 0) return mask;

    std::vector<Edge> edges;
    for (const ExportPolygon& polygon : subpaths) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            Edge e{polygon[i], polygon[(i + 1) % polygon.size()]};
            findRows(e, grid);
            if (e.firstRow <= e.lastRow) edges.push_back(e);
        }
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });

    // Active-edge scan: each row looks only at the edges that cross it.
    std::vector<const Edge*> active;
    std::vector<Crossing> crossings;
    std::size_t nextEdge = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::int64_t r = static_cast<std::int64_t>(row);
        std::erase_if(active, [r](const Edge* e) { return e->lastRow < r; });
        while (nextEdge < edges.size() && edges[nextEdge].firstRow <= r) active.push_back(&edges[nextEdge++]);
        if (active.empty()) {
            if (nextEdge == edges.size()) break;
            continue;
        }
        const double y = scanLineY(grid, r);
        crossings.clear();
        for (const Edge* e : active) {
            double x = e->from.x + (y - e->from.y) * (e->to.x - e->from.x) / (e->to.y - e->from.y);
            // Only an edge spanning most of the double range overflows here;
            // keep the sort's ordering strict for it.
            if (std::isnan(x)) x = e->from.x;
            crossings.push_back({x, e->to.y > e->from.y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
            return a.x < b.x || (a.x == b.x && a.winding < b.winding);
        });
        int winding = 0;
        std::uint8_t* line = &mask[row * columns];
        for (std::size_t k = 1; k < crossings.size(); ++k) {
            winding += crossings[k - 1].winding;
            const bool fill = nonZero ? winding != 0 : (k - 1) % 2 == 0;
            if (!fill) continue;
            const std::int64_t c0 = clampToCells(
                std::ceil((crossings[k - 1].x - grid.minX) / grid.cell - 0.5), 0, static_cast<std::int64_t>(columns));
            const std::int64_t c1 = clampToCells(
                std::floor((crossings[k].x - grid.minX) / grid.cell - 0.5), -1, static_cast<std::int64_t>(columns) - 1);
            for (std::int64_t c = c0; c <= c1; ++c) line[c] = 1;
        }
    }
    return mask;
}
