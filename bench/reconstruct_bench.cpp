// Line reconstruction on synthetic selections: rows of dots of 10,000, 50,000
// and 200,000 dots (time should grow near n log n: the neighbourhood queries
// all go through point grids), the same rows traced twice (50,000 and
// 200,000 dots), the dots sampled from a bundle of stroked paths, and 4,000
// and 16,000 dots stacked on one spot beside a short row (pasted in place
// over and over: every such dot is near every other, and the time grows
// with the square of their number). The input is built once per size; only
// reconstructLines is timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/reconstruct_lines.h"
#include "geometry/stroked_path_sampling.h"

namespace {

// About n dots in gently waving rows of three colours, 3 units apart along a
// row and 10 units between rows; rows are three times as long as the stack
// is high, so the dot unit shrinks with the selection as in real artwork.
std::vector<ExportRecord> rowsOfDots(int n)
{
    const int perRow = static_cast<int>(std::sqrt(3.0 * n));
    const int rows = n / perRow;
    std::vector<ExportRecord> dots;
    dots.reserve(static_cast<std::size_t>(rows) * perRow);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < perRow; ++k) {
            ExportRecord dot;
            dot.x = 3.0 * k;
            dot.y = 10.0 * r + 2.0 * std::sin(0.01 * k + 0.3 * r);
            dot.width = dot.height = 2.0;
            dot.red = r % 3 == 0 ? 1.0f : 0.2f;
            dot.green = r % 3 == 1 ? 1.0f : 0.2f;
            dot.blue = r % 3 == 2 ? 1.0f : 0.2f;
            dot.opacity = 1.0f;
            dots.push_back(dot);
        }
    }
    return dots;
}

// About n dots: every row of rowsOfDots(n / 2) traced twice under its own
// line ids, the twin a little lower. Preparation retires one of each pair
// and hands its dots to the other, so this measures the merge pass at scale.
std::vector<ExportRecord> twinRows(int n)
{
    std::vector<ExportRecord> dots = rowsOfDots(n / 2);
    const int perRow = static_cast<int>(std::sqrt(3.0 * (n / 2)));
    for (std::size_t i = 0; i < dots.size(); ++i) {
        dots[i].lineId = static_cast<int>(i) / perRow;
        dots[i].order = static_cast<int>(i) % perRow;
    }
    std::vector<ExportRecord> twins = dots;
    for (ExportRecord& dot : twins) {
        dot.y += 0.3;
        dot.lineId += 1'000'000;
    }
    dots.insert(dots.end(), twins.begin(), twins.end());
    return dots;
}

// Twenty outlined strokes 2 wide along parallel sine waves 1,000 long,
// sampled into dots.
std::vector<ExportRecord> strokedPaths()
{
    std::vector<ExportPath> paths;
    constexpr int kSteps = 400;
    for (int p = 0; p < 20; ++p) {
        ExportPath path;
        path.red = path.green = path.blue = path.opacity = 1.0f;
        ExportPolygon outline;
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k <= kSteps; ++k) {
                const double t = side == 0 ? double(k) / kSteps : double(kSteps - k) / kSteps;
                const double y = 30.0 * p + 40.0 * std::sin(2.0 * std::numbers::pi * t);
                outline.push_back({1000.0 * t, y + (side == 0 ? 1.0 : -1.0)});
            }
        }
        path.subpaths.push_back(outline);
        paths.push_back(path);
    }
    std::vector<ExportRecord> dots;
    sampleStrokedPaths(paths, dots);
    return dots;
}

void run(benchmark::State& state, const std::vector<ExportRecord>& dots)
{
    std::string message;
    for (auto _ : state) {
        SharedArtwork art = reconstructLines(dots, nullptr, &message);
        if (!art) state.SkipWithError(message.c_str());
        benchmark::DoNotOptimize(art);
    }
    state.SetComplexityN(static_cast<benchmark::IterationCount>(dots.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dots.size()));
    state.SetLabel(message);
}

// A selection of about state.range(0) dots made by `build`.
template <std::vector<ExportRecord> (*build)(int)>
void reconstructBuilt(benchmark::State& state)
{
    run(state, build(static_cast<int>(state.range(0))));
}

BENCHMARK_TEMPLATE(reconstructBuilt, rowsOfDots)
    ->Name("BM_ReconstructRows")
    ->Arg(10'000)
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_TEMPLATE(reconstructBuilt, twinRows)
    ->Name("BM_ReconstructTwinRows")
    ->Arg(50'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// `n` dots on one spot and a row of twenty beside them.
std::vector<ExportRecord> stackedDots(int n)
{
    ExportRecord dot;
    dot.x = dot.y = 5.0;
    dot.width = dot.height = 1.0;
    dot.red = dot.green = dot.blue = dot.opacity = 1.0f;
    std::vector<ExportRecord> dots(static_cast<std::size_t>(n), dot);
    for (int k = 0; k < 20; ++k) {
        dot.x = 10.0 + 2.0 * k;
        dot.y = 20.0;
        dots.push_back(dot);
    }
    return dots;
}

BENCHMARK_TEMPLATE(reconstructBuilt, stackedDots)
    ->Name("BM_ReconstructStackedDots")
    ->Arg(4'000)
    ->Arg(16'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

void BM_ReconstructStrokedPaths(benchmark::State& state)
{
    static const std::vector<ExportRecord> dots = strokedPaths();
    run(state, dots);
}
BENCHMARK(BM_ReconstructStrokedPaths)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
