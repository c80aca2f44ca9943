// Whole frames of the built-in wave and of the procedural lines at
// 1920 x 1080, one thread each, as renderFrame draws them for the host, and
// the recording of the wave's dots alone, the renderers' per-dot work before
// any pixel is drawn.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "artwork/artwork_cache.h"
#include "render/artwork_renderer.h"
#include "render/dot_bands.h"
#include "render/frame_driver.h"
#include "tests/render/default_render_settings.h"

namespace {

// Four seconds in, Auto Animate (3 s) has finished the reveal: the default
// Flow Through frame streams every line in full.
constexpr double kSteadyTime = 4.0;
// Halfway through the reveal, where procedural Flow Through trails are out.
constexpr double kRevealTime = 1.5;

void renderFrames(benchmark::State& state, const RenderSettings& settings) {
    // Decode the built-in wave before timing; frames only read it.
    benchmark::DoNotOptimize(builtInArtwork());
    std::vector<float> buffer(static_cast<std::size_t>(kDefaultLayerWidth) * kDefaultLayerHeight *
                              4);
    for (auto _ : state) {
        renderFrame(settings, buffer.data(), kDefaultLayerWidth, kDefaultLayerHeight);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FlowThroughDefault(benchmark::State& state) {
    renderFrames(state, defaultRenderSettings(kSteadyTime));
}

void BM_FlowThroughRevealing(benchmark::State& state) {
    renderFrames(state, defaultRenderSettings(kRevealTime));
}

void BM_Static(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kSteadyTime);
    s.mode = 0;
    s.flowSpeed = 0.0;
    renderFrames(state, s);
}

void BM_DrawOnHalf(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kRevealTime);
    s.mode = 1;
    s.flowSpeed = 0.0;
    s.progress = 0.5;
    renderFrames(state, s);
}

void BM_FlowThroughDataFlowGlowLight(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kSteadyTime);
    s.dataFlowEnabled = true;
    s.glowAmount = 1.0;
    s.lightOn = true;
    renderFrames(state, s);
}

void BM_ProceduralDefault(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kRevealTime);
    s.procedural = 1;
    renderFrames(state, s);
}

// Records the built-in wave's frame of `settings` into one list reused
// across iterations, as a frame's list is sized up front.
void recordFrames(benchmark::State& state, const RenderSettings& settings) {
    const SharedArtwork art = builtInArtwork();
    DotDrawList list = makeDotDrawList(kDefaultLayerWidth, kDefaultLayerHeight,
                                       art->dots.size() + 1024);
    for (auto _ : state) {
        list.draws.clear();
        recordArtworkFrame(settings, *art, list);
        benchmark::DoNotOptimize(list.draws.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.draws.size()));
}

void BM_RecordFlowThroughDefault(benchmark::State& state) {
    recordFrames(state, defaultRenderSettings(kSteadyTime));
}

void BM_RecordStatic(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kSteadyTime);
    s.mode = 0;
    s.dataFlowEnabled = false;
    recordFrames(state, s);
}

void BM_RecordStaticDataFlow(benchmark::State& state) {
    RenderSettings s = defaultRenderSettings(kSteadyTime);
    s.mode = 0;
    recordFrames(state, s);
}

}  // namespace

BENCHMARK(BM_RecordFlowThroughDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordStatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordStaticDataFlow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowThroughDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowThroughRevealing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Static)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlowThroughDataFlowGlowLight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProceduralDefault)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
