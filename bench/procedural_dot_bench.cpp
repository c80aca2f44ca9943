// Benchmarks of the procedural dot rasterizer: a frame's worth of dots along
// lines, of the sizes procedural lines draw (radius 1 to 6 px, most
// unblurred or slightly blurred, a few blurred by several pixels), with and
// without the
// outline ring, drawn by the rule as it reads, by the baseline vector units
// and by the fast path; and the same dots drawn band by band, 25 rows at a
// time, as a banded frame draws them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/dot_rasterizer.h"
#include "render/line_random.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// A default procedural frame draws about this many dots.
constexpr int kFrameDots = 6000;
constexpr int kBandRows = 25;
constexpr Rgb kOutlineColor{0.62f, 0.68f, 0.95f};

struct BenchDot {
    double x, y, radius, blur, alpha;
    Rgb color;
};

// Dots along wavy lines across the frame, each a dot spacing from the last,
// in the order a line is walked, until the frame's worth is drawn.
std::vector<BenchDot> frameDots() {
    std::vector<BenchDot> dots;
    std::uint64_t seed = 11;
    while (static_cast<int>(dots.size()) < kFrameDots) {
        const double y0 = nextRandom(seed) * kHeight;
        const double wave = 40.0 + 120.0 * nextRandom(seed);
        const double base = 1.0 + 4.0 * nextRandom(seed);
        const double b = nextRandom(seed);
        const double blur = b < 0.4 ? 0.0 : b < 0.9 ? nextRandom(seed) : 1.0 + 3.0 * nextRandom(seed);
        Rgb color;
        for (float& c : color) c = static_cast<float>(nextRandom(seed));
        for (double x = 0.0; x < kWidth && static_cast<int>(dots.size()) < kFrameDots;) {
            BenchDot d{};
            d.x = x;
            d.y = y0 + wave * std::sin(x * 0.004 + y0);
            d.radius = base * (0.8 + 0.4 * nextRandom(seed));
            d.blur = blur;
            d.alpha = 0.3 + 0.6 * nextRandom(seed);
            d.color = color;
            dots.push_back(d);
            x += 2.2 * d.radius;
        }
    }
    return dots;
}

using DrawFn = void (*)(const DotCanvas&, double, double, double, double, const Rgb&, double, bool);

// Args: which rasterizer (0 rule, 1 baseline, 2 fast), outline on or off.
void BM_ProceduralDots(benchmark::State& state) {
    const DrawFn draws[] = {drawDotReference, drawDotBaseline, drawDot};
    const DrawFn draw = draws[state.range(0)];
    const std::vector<BenchDot> dots = frameDots();
    std::vector<float> buffer(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
    const DotCanvas canvas{buffer.data(), kWidth, kHeight, state.range(1) != 0 ? 0.5 : 0.0,
                           kOutlineColor};
    for (auto _ : state) {
        for (const BenchDot& d : dots) {
            draw(canvas, d.x, d.y, d.radius, d.blur, d.color, d.alpha, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameDots);
}
BENCHMARK(BM_ProceduralDots)
    ->ArgNames({"path", "outline"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The fast path band by band: each band's dots, sorted by their rows
// before timing, drawn into one band-sized buffer.
void BM_ProceduralDotsInBands(benchmark::State& state) {
    const std::vector<BenchDot> dots = frameDots();
    const int bandCount = (kHeight + kBandRows - 1) / kBandRows;
    std::vector<float> band(static_cast<std::size_t>(kWidth) * kBandRows * 4, 0.0f);
    DotCanvas canvas{band.data(), kWidth, kHeight, state.range(0) != 0 ? 0.5 : 0.0,
                     kOutlineColor};
    std::vector<std::vector<int>> bands(static_cast<std::size_t>(bandCount));
    for (int n = 0; n < kFrameDots; ++n) {
        const BenchDot& d = dots[static_cast<std::size_t>(n)];
        int first = 0, last = 0;
        if (!dotRows(canvas, d.x, d.y, d.radius, d.blur, d.alpha, false, first, last)) continue;
        for (int b = first / kBandRows; b <= last / kBandRows; ++b) {
            bands[static_cast<std::size_t>(b)].push_back(n);
        }
    }
    for (auto _ : state) {
        for (int b = 0; b < bandCount; ++b) {
            const int first = b * kBandRows;
            const int last = std::min(kHeight, first + kBandRows) - 1;
            for (const int n : bands[static_cast<std::size_t>(b)]) {
                const BenchDot& d = dots[static_cast<std::size_t>(n)];
                drawDotInBand(canvas, first, last, d.x, d.y, d.radius, d.blur, d.color, d.alpha,
                              false);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameDots);
}
BENCHMARK(BM_ProceduralDotsInBands)->ArgName("outline")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
