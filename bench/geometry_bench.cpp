// Stroked-path sampling on a long outlined stroke and on a wide filled shape
// near the grid limits, the distance transform across grid sizes (time per
// cell should stay flat), and the point grid's queries on 100,000 points.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>
#include <random>

#include "geometry/distance_transform.h"
#include "geometry/point_grid.h"
#include "geometry/stroked_path_sampling.h"

namespace {

ExportPath pathOf(std::vector<ExportPolygon> subpaths) {
    ExportPath path;
    path.red = path.green = path.blue = path.opacity = 1.0f;
    path.subpaths = std::move(subpaths);
    return path;
}

// The outline of a stroke `width` wide along a sine wave 10,000 long and
// 2,000 high: one side forward, the other back, 4,000 points each.
ExportPath waveStroke(double width) {
    constexpr int kSteps = 4000;
    ExportPolygon outline;
    auto centre = [](double t) { return ExportPoint{t * 10000.0, 1000.0 + 1000.0 * std::sin(t * 6.0 * M_PI)}; };
    auto normal = [](double t) {
        const double dy = 1000.0 * 6.0 * M_PI * std::cos(t * 6.0 * M_PI) / 10000.0;
        const double len = std::hypot(1.0, dy);
        return ExportPoint{-dy / len, 1.0 / len};
    };
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k <= kSteps; ++k) {
            const double t = side == 0 ? double(k) / kSteps : double(kSteps - k) / kSteps;
            const ExportPoint c = centre(t);
            const ExportPoint n = normal(t);
            const double o = (side == 0 ? 0.5 : -0.5) * width;
            outline.push_back({c.x + o * n.x, c.y + o * n.y});
        }
    }
    return pathOf({outline});
}

ExportPolygon disc(double cx, double cy, double r, int points) {
    ExportPolygon polygon;
    for (int k = 0; k < points; ++k) {
        const double a = 2.0 * M_PI * k / points;
        polygon.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return polygon;
}

void BM_SampleLongStroke(benchmark::State& state) {
    const std::vector<ExportPath> paths = {waveStroke(8.0)};
    std::size_t dots = 0;
    for (auto _ : state) {
        std::vector<ExportRecord> out;
        sampleStrokedPaths(paths, out);
        dots = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["dots"] = static_cast<double>(dots);
}
BENCHMARK(BM_SampleLongStroke)->Unit(benchmark::kMillisecond);

// A hair-thin zigzag stroke, 100 x 100 and 15,700,000 long: its perimeter
// brings the selection's stroke width estimate down to about 5, which asks
// for the finest cell (extent / 8000).
ExportPath hairZigzag() {
    constexpr int kPasses = 157000;
    ExportPolygon outline;
    for (int k = 0; k <= kPasses; ++k) outline.push_back({k % 2 == 0 ? 0.0 : 100.0, 100.0 * k / kPasses});
    for (int k = kPasses; k >= 0; --k) outline.push_back({(k % 2 == 0 ? 0.0 : 100.0), 100.0 * k / kPasses + 1e-4});
    return pathOf({outline});
}

// A filled disc 10,000 across beside the hair: the disc's grid is enlarged
// to the 36,000,000-cell estimate and is filled nearly everywhere.
void BM_SampleWideFilledShape(benchmark::State& state) {
    const std::vector<ExportPath> paths = {pathOf({disc(5000, 5000, 5000, 2000)}), hairZigzag()};
    std::size_t dots = 0;
    for (auto _ : state) {
        std::vector<ExportRecord> out;
        sampleStrokedPaths(paths, out);
        dots = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["dots"] = static_cast<double>(dots);
}
BENCHMARK(BM_SampleWideFilledShape)->Unit(benchmark::kMillisecond)->Iterations(2);

// A disc filling most of an n x n grid.
void BM_DistanceField(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(n) * n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) inside[std::size_t(y) * n + x] = std::hypot(x - n / 2.0, y - n / 2.0) < n * 0.48;
    }
    for (auto _ : state) benchmark::DoNotOptimize(distanceField(inside, n, n).data());
    state.SetItemsProcessed(state.iterations() * std::int64_t(n) * n);
}
BENCHMARK(BM_DistanceField)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

struct Cloud {
    std::vector<Vec2> points;
    PointGrid grid;
    std::vector<Vec2> queries;
};

// 100,000 points in rows, like a dot selection, 1 wide, with a cell of two dot spacings.
const Cloud& cloud() {
    static const Cloud c = [] {
        Cloud cl;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> jitter(-0.0005, 0.0005);
        for (int row = 0; row < 250; ++row) {
            for (int k = 0; k < 400; ++k) cl.points.push_back({k / 400.0 + jitter(random), row / 400.0 + jitter(random)});
        }
        std::vector<std::int32_t> indices(cl.points.size());
        std::iota(indices.begin(), indices.end(), 0);
        cl.grid = PointGrid::build(cl.points, indices, 2.0 / 400.0);
        std::uniform_real_distribution<double> where(0.0, 1.0);
        for (int q = 0; q < 4096; ++q) cl.queries.push_back({where(random), where(random) * 0.625});
        return cl;
    }();
    return c;
}

void BM_PointGridBuild(benchmark::State& state) {
    const Cloud& c = cloud();
    std::vector<std::int32_t> indices(c.points.size());
    std::iota(indices.begin(), indices.end(), 0);
    for (auto _ : state) benchmark::DoNotOptimize(PointGrid::build(c.points, indices, 2.0 / 400.0).entries.data());
    state.SetItemsProcessed(state.iterations() * std::int64_t(indices.size()));
}
BENCHMARK(BM_PointGridBuild)->Unit(benchmark::kMillisecond);

void BM_PointGridNearest(benchmark::State& state) {
    const Cloud& c = cloud();
    std::size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.grid.nearest(c.queries[q], static_cast<std::int32_t>(q)));
        q = (q + 1) % c.queries.size();
    }
}
BENCHMARK(BM_PointGridNearest);

// Radius of three dot spacings: about 28 points per visit.
void BM_PointGridVisitRange(benchmark::State& state) {
    const Cloud& c = cloud();
    std::size_t q = 0;
    for (auto _ : state) {
        int found = 0;
        c.grid.visitRange(c.queries[q], 3.0 / 400.0, [&](std::int32_t, double) { ++found; });
        benchmark::DoNotOptimize(found);
        q = (q + 1) % c.queries.size();
    }
}
BENCHMARK(BM_PointGridVisitRange);

}  // namespace

BENCHMARK_MAIN();
