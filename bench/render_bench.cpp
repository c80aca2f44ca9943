// Benchmarks of the render core: the procedural line generator at the
// default 84 lines (with and without the light's normals), the glow on a
// full-HD buffer at a small and a huge radius (the cost must not grow with
// the radius), artwork-dot throughput for the 1 to 3 px dots that make up
// most frames, a frame's worth of them drawn straight or band by band, and
// a frame's worth of pulse glows screened over them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/artwork_dot.h"
#include "render/dot_bands.h"
#include "render/glow.h"
#include "render/line_random.h"
#include "render/procedural_lines.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

RenderSettings lineSettings(bool lightOn) {
    RenderSettings s;
    s.lineCount = 84;
    s.staggerSeed = 1;
    s.randomStagger = 0.6;
    s.speedVariation = 0.4;
    s.darkLines = 0.3;
    s.endVariation = 0.5;
    s.brokenLines = 0.2;
    s.wobble = 0.3;
    s.dottedSpread = 1.0;
    s.riseLength = 1.0;
    s.verticalScale = 1.0;
    s.surfaceRelief = 0.5;
    s.lightOn = lightOn;
    return s;
}

void BM_BuildProceduralLines(benchmark::State& state) {
    const RenderSettings s = lineSettings(state.range(0) != 0);
    for (auto _ : state) {
        std::vector<ProceduralLine> lines = buildProceduralLines(s);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * s.lineCount);
}
BENCHMARK(BM_BuildProceduralLines)->ArgName("light")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame with a sprinkling of bright dots over a dim field.
std::vector<float> glowFrame() {
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.05f);
    std::uint64_t seed = 42;
    for (int i = 0; i < 20000; ++i) {
        const double x = nextRandom(seed) * kWidth, y = nextRandom(seed) * kHeight;
        drawArtworkDot(frame.data(), kWidth, kHeight, x, y, 2.0, 0.0, {1.0f, 0.9f, 0.6f}, 1.0,
                       false);
    }
    return frame;
}

void BM_ApplyGlow(benchmark::State& state) {
    RenderSettings s;
    s.glowAmount = 0.5;
    s.glowRadius = static_cast<double>(state.range(0));
    s.glowThreshold = 0.4;
    s.resolutionScale = 1.0;
    const std::vector<float> source = glowFrame();
    std::vector<float> frame = source;
    for (auto _ : state) {
        state.PauseTiming();
        frame = source;
        state.ResumeTiming();
        applyGlow(s, frame.data(), kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ApplyGlow)->ArgName("radius")->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);

// Dots as artwork lays them out: 8 wavy lines of 512 dots, neighbours about
// 1.2 diameters apart, so consecutive dots touch neighbouring memory.
void BM_DrawArtworkDot(benchmark::State& state) {
    const double radius = static_cast<double>(state.range(0));
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
    constexpr int kLines = 8;
    constexpr int kDotsPerLine = 512;
    constexpr int kDots = kLines * kDotsPerLine;
    std::vector<double> xs, ys;
    for (int line = 0; line < kLines; ++line) {
        for (int i = 0; i < kDotsPerLine; ++i) {
            const double x = 40.0 + i * 2.4 * radius;
            xs.push_back(x);
            ys.push_back(120.0 * (line + 1) + 40.0 * std::sin(x / 150.0 + line));
        }
    }
    const Rgb colour{0.3f, 0.6f, 0.9f};
    for (auto _ : state) {
        for (int i = 0; i < kDots; ++i) {
            drawArtworkDot(frame.data(), kWidth, kHeight, xs[i], ys[i], radius, 0.0, colour, 0.8,
                           (i & 7) == 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kDots);
}
BENCHMARK(BM_DrawArtworkDot)->ArgName("radius")->DenseRange(1, 3);

// A frame's worth of artwork dots (57,000 dots of 1.3 to 4 px in 140 wavy
// lines across a full-HD buffer, drawn line after line as the artwork
// renderer draws them), straight into the buffer (arg 0) or recorded and
// replayed band by band (arg 1), each from a cleared buffer.
void BM_FrameOfDots(benchmark::State& state) {
    const bool banded = state.range(0) != 0;
    std::vector<ArtworkDotArgs> dots;
    for (int line = 0; line < 140; ++line) {
        for (int i = 0; i < 407; ++i) {
            const double x = i * 4.72;
            const double radius = 1.3 + 2.7 * (0.5 + 0.5 * std::sin(0.37 * line + 0.01 * i));
            dots.push_back({x, 540.0 + 3.5 * (line - 70) + 200.0 * std::sin(x / 300.0 + 0.05 * line),
                            radius, 0.0, 1.0, {0.2f, 0.5f, 0.9f}, false});
        }
    }
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
    for (auto _ : state) {
        if (banded) {
            DotDrawList list = makeDotDrawList(kWidth, kHeight, dots.size());
            for (const ArtworkDotArgs& d : dots) addArtworkDot(list, d);
            replayDotBands(list, frame.data(), true);
        } else {
            std::fill(frame.begin(), frame.end(), 0.0f);
            for (const ArtworkDotArgs& d : dots) {
                drawArtworkDot(frame.data(), kWidth, kHeight, d.px, d.py, d.radius, d.blur, d.color,
                               d.alpha, d.screen);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dots.size()));
}
BENCHMARK(BM_FrameOfDots)->ArgName("banded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The pulse glows of a Flow Through frame: 25,000 screen dots of effective
// radius about 5 px with a 4 px edge, along the same wavy lines, lightening
// a frame that already holds the lines' dots (so most glow pixels screen
// over partly covered ones). Replayed band by band over and over into the
// same frame, whose pixels only grow lighter; the cost per pixel does not
// depend on them.
void BM_PulseGlows(benchmark::State& state) {
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
    std::vector<ArtworkDotArgs> glows;
    for (int line = 0; line < 140; ++line) {
        for (int i = 0; i < 407; ++i) {
            const double x = i * 4.72;
            const double y = 540.0 + 3.5 * (line - 70) + 200.0 * std::sin(x / 300.0 + 0.05 * line);
            drawArtworkDot(frame.data(), kWidth, kHeight, x, y, 1.8, 0.0, {0.2f, 0.5f, 0.9f}, 1.0,
                           false);
            if (i % 9 < 4) {
                glows.push_back({x, y, 3.0, 3.25, 0.6, {0.9f, 0.8f, 1.0f}, true});
            }
        }
    }
    DotDrawList list = makeDotDrawList(kWidth, kHeight, glows.size());
    for (const ArtworkDotArgs& g : glows) addArtworkDot(list, g);
    for (auto _ : state) {
        replayDotBands(list, frame.data(), false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glows.size()));
}
BENCHMARK(BM_PulseGlows)->Unit(benchmark::kMillisecond);

// The artwork dots of BM_FrameOfDots (arg 0) and the pulse glows of
// BM_PulseGlows (arg 1) drawn on each kind of vector units (second arg:
// 0 baseline, 1 256-bit, 2 512-bit; units the processor lacks step down),
// so that the kernels of processors without 512-bit units can be timed on
// one that has them.
void BM_DotsOnUnits(benchmark::State& state) {
    const bool glows = state.range(0) != 0;
    const auto units = static_cast<DotUnits>(state.range(1));
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
    std::vector<ArtworkDotArgs> dots;
    for (int line = 0; line < 140; ++line) {
        for (int i = 0; i < 407; ++i) {
            const double x = i * 4.72;
            const double y = 540.0 + 3.5 * (line - 70) + 200.0 * std::sin(x / 300.0 + 0.05 * line);
            if (!glows) {
                const double radius = 1.3 + 2.7 * (0.5 + 0.5 * std::sin(0.37 * line + 0.01 * i));
                dots.push_back({x, y, radius, 0.0, 1.0, {0.2f, 0.5f, 0.9f}, false});
            } else {
                drawArtworkDot(frame.data(), kWidth, kHeight, x, y, 1.8, 0.0, {0.2f, 0.5f, 0.9f},
                               1.0, false);
                if (i % 9 < 4) dots.push_back({x, y, 3.0, 3.25, 0.6, {0.9f, 0.8f, 1.0f}, true});
            }
        }
    }
    const std::vector<float> below = frame;
    for (auto _ : state) {
        state.PauseTiming();
        frame = below;
        state.ResumeTiming();
        for (const ArtworkDotArgs& d : dots) {
            drawArtworkDotInBandWith(units, frame.data(), kWidth, kHeight, 0, kHeight - 1, d);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(dots.size()));
}
BENCHMARK(BM_DotsOnUnits)
    ->ArgNames({"glows", "units"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
