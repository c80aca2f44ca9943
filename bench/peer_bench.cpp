// The effect against its peer and its floor, measured in one run on the same
// dots:
//   - whole smart renders of a default 1920 x 1080 frame through the loaded
//     module at 8 and 32 bpc: the built-in wave in Static (Data Flow off), in
//     the default Flow Through with Data Flow, with Glow and Light on, and the
//     procedural source;
//   - the peer: cairo drawing the built-in wave's dots, placed, sized and
//     coloured as the effect draws them in Static, into an ARGB32 surface
//     with cairo_arc and fill;
//   - the floor: the zero-filled float buffer of a frame and one conversion
//     pass into 8-bit output, the least any frame of this pipeline costs;
//   - line reconstruction of 10,000, 50,000 and 200,000 dots in rows, and
//     decoding plus preparing the built-in blob.
// After the run a table gives the ratios effect / cairo, effect / floor and
// 200k / 50k import time.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/sdk/plugin_entry.h"
#include "app/host_runtime.h"
#include "bench/bench_module.h"
#include "app/param_lookup.h"
#include "app/state_options.h"
#include "artwork/artwork_cache.h"
#include "artwork/blob.h"
#include "artwork/builtin_blob.h"
#include "geometry/reconstruct_lines.h"
#include "host/smart_render.h"
#include "render/artwork_dot.h"
#include "render/placement.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Four seconds in, Auto Animate (3 s) has finished: every line is out.
constexpr A_long kSteadyTime = 4'000'000;
// Halfway through the reveal, where the procedural lines are on screen.
constexpr A_long kRevealTime = 1'500'000;

// ---------------------------------------------------------------------------
// Smart render through the module
// ---------------------------------------------------------------------------

// A frame scenario: parameter edits as `virel render --set` takes them.
struct Scenario {
    std::vector<std::pair<const char*, const char*>> sets;
    A_long time = kSteadyTime;
};

const Scenario kStatic{{{"Mode", "Static"}, {"Data Flow/Enable", "off"}}};
const Scenario kFlowThrough{{}};
const Scenario kGlowLight{{{"Glow Amount", "100"}, {"Light On", "on"}}};
const Scenario kProcedural{{{"Source", "Procedural"}}, kRevealTime};

void smartRenderFrames(benchmark::State& state, const Scenario& scenario, PF_PixelFormat format)
{
    if (!benchEffectModule().main) {
        state.SkipWithError("module not loaded");
        return;
    }
    Host host;
    setUpEffect(host, benchEffectModule());
    for (const auto& [name, value] : scenario.sets) {
        const ParamLookup found = findParam(host, name);
        if (found.index < 0 || !setParamFromText(host, found.index, value).empty()) {
            state.SkipWithError(name);
            return;
        }
    }
    host.layer = makeHostWorld(kWidth, kHeight, format);
    host.output = makeHostWorld(kWidth, kHeight, format);
    host.currentTime = scenario.time;
    PF_SmartRenderInput input{};
    input.output_request.rect = {0, 0, kWidth, kHeight};
    PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
    for (auto _ : state) {
        PF_OutData out{};
        if (sendCommand(host, benchEffectModule(), PF_Cmd_SMART_RENDER, out, &extra) != PF_Err_NONE) {
            state.SkipWithError("smart render failed");
            return;
        }
        benchmark::DoNotOptimize(host.output->pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_Static8(benchmark::State& s) { smartRenderFrames(s, kStatic, PF_PixelFormat_ARGB32); }
void BM_Static32(benchmark::State& s) { smartRenderFrames(s, kStatic, PF_PixelFormat_ARGB128); }
void BM_FlowThrough8(benchmark::State& s) { smartRenderFrames(s, kFlowThrough, PF_PixelFormat_ARGB32); }
void BM_FlowThrough32(benchmark::State& s) { smartRenderFrames(s, kFlowThrough, PF_PixelFormat_ARGB128); }
void BM_GlowLight8(benchmark::State& s) { smartRenderFrames(s, kGlowLight, PF_PixelFormat_ARGB32); }
void BM_GlowLight32(benchmark::State& s) { smartRenderFrames(s, kGlowLight, PF_PixelFormat_ARGB128); }
void BM_Procedural8(benchmark::State& s) { smartRenderFrames(s, kProcedural, PF_PixelFormat_ARGB32); }
void BM_Procedural32(benchmark::State& s) { smartRenderFrames(s, kProcedural, PF_PixelFormat_ARGB128); }

// ---------------------------------------------------------------------------
// The peer: cairo drawing the same dots
// ---------------------------------------------------------------------------

// One dot as the effect draws it in Static with the default parameters.
struct PeerDot {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
    Rgb colour{};
    double alpha = 0.0;
    bool screen = false;
};

// The built-in wave's drawn dots: every dot on a line, placed on the default
// 1920 x 1080 layer, with its shaded colour and alpha (Opacity 100 %, Depth
// Blur 100 %, no light).
std::vector<PeerDot> peerDots()
{
    const SharedArtwork art = builtInArtwork();
    RenderSettings s;
    s.sizePixels = kWidth;
    s.verticalScale = 1.0;
    s.centerX = 0.5 * kWidth;
    s.centerY = 0.5 * kHeight;
    s.saturation = 1.0;
    s.brightness = 1.0;
    const Placement placement = makePlacement(s, 0.5 * art->aspect);
    std::vector<PeerDot> dots;
    for (const ArtDot& d : art->dots) {
        if (d.line < 0) continue;
        const BufferPoint b = placePoint(placement, d.x, d.y);
        const Rgb colour = shadeArtworkDot(s, 0.0, 0.0, d.x, d.y, {0.0, 0.0, 0.0},
                                           {d.color[0], d.color[1], d.color[2]});
        dots.push_back({b.px, b.py, d.radius * s.sizePixels, colour, d.color[3], d.additive});
    }
    return dots;
}

void BM_CairoStatic(benchmark::State& state)
{
    const std::vector<PeerDot> dots = peerDots();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        for (const PeerDot& d : dots) {
            cairo_set_operator(cr, d.screen ? CAIRO_OPERATOR_SCREEN : CAIRO_OPERATOR_OVER);
            cairo_set_source_rgba(cr, d.colour[0], d.colour[1], d.colour[2], d.alpha);
            cairo_new_path(cr);
            cairo_arc(cr, d.x, d.y, d.radius, 0.0, 2.0 * M_PI);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        benchmark::ClobberMemory();
    }
    state.counters["dots"] = static_cast<double>(dots.size());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// ---------------------------------------------------------------------------
// The floor: a cleared frame converted to 8 bits
// ---------------------------------------------------------------------------

void BM_Floor8(benchmark::State& state)
{
    const std::unique_ptr<HostWorld> output = makeHostWorld(kWidth, kHeight, PF_PixelFormat_ARGB32);
    for (auto _ : state) {
        std::vector<float> work(static_cast<std::size_t>(kWidth) * kHeight * 4, 0.0f);
        convertWorkBuffer(PF_PixelFormat_ARGB32, output->world, nullptr, work.data(), kWidth,
                          kHeight, false);
        benchmark::DoNotOptimize(output->pixels.data());
        benchmark::ClobberMemory();
    }
}

// ---------------------------------------------------------------------------
// Import and the built-in artwork
// ---------------------------------------------------------------------------

// About n dots of 2 units in slightly slanted rows 4 units apart, 12 units
// between rows, twice as long as the stack is high.
std::vector<ExportRecord> dotRows(int n)
{
    const int perRow = static_cast<int>(std::sqrt(6.0 * n));
    const int rows = n / perRow;
    std::vector<ExportRecord> dots;
    dots.reserve(static_cast<std::size_t>(rows) * perRow);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < perRow; ++k) {
            ExportRecord dot;
            dot.x = 4.0 * k;
            dot.y = 12.0 * r + 0.02 * k + 1.5 * std::cos(0.02 * k + 0.5 * r);
            dot.width = dot.height = 2.0;
            dot.red = 0.1f;
            dot.green = 0.4f + 0.2f * static_cast<float>(r % 4);
            dot.blue = 1.0f;
            dot.opacity = 1.0f;
            dots.push_back(dot);
        }
    }
    return dots;
}

void BM_ImportRows(benchmark::State& state)
{
    const std::vector<ExportRecord> dots = dotRows(static_cast<int>(state.range(0)));
    std::string message;
    for (auto _ : state) {
        SharedArtwork art = reconstructLines(dots, nullptr, &message);
        if (!art) {
            state.SkipWithError(message.c_str());
            return;
        }
        benchmark::DoNotOptimize(art);
    }
    state.SetLabel(message);
}

void BM_DecodePrepareBuiltIn(benchmark::State& state)
{
    // With the hash compiled in beside the blob, as the effect decodes it.
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    for (auto _ : state) {
        std::optional<Artwork> art =
            decodeArtworkBlob(blob.data(), blob.size(), builtInArtworkBlobHash());
        if (!art) {
            state.SkipWithError("the built-in blob does not decode");
            return;
        }
        prepareArtwork(*art);
        benchmark::DoNotOptimize(art);
    }
}

BENCHMARK(BM_Static8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Static32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlowThrough8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlowThrough32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlowLight8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlowLight32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Procedural8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Procedural32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CairoStatic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportRows)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodePrepareBuiltIn)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The ratio table
// ---------------------------------------------------------------------------

// Prints the console report as usual and keeps each benchmark's wall time
// per iteration, in milliseconds, by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            if (run.run_type != Run::RT_Iteration) continue;
            // With --benchmark_repetitions the fastest repetition counts: on
            // a shared machine the others measure the neighbours.
            const double ms = run.real_accumulated_time * 1e3 / static_cast<double>(run.iterations);
            const auto [it, added] = millis.emplace(run.benchmark_name(), ms);
            if (!added) it->second = std::min(it->second, ms);
        }
    }

    std::map<std::string, double> millis;
};

void printRatios(const std::map<std::string, double>& ms)
{
    const auto get = [&](const char* name) {
        const auto it = ms.find(name);
        return it == ms.end() ? std::nan("") : it->second;
    };
    const double cairo = get("BM_CairoStatic");
    const double floor = get("BM_Floor8");
    std::printf("\n%-34s %10s %14s %14s\n", "frame (1920x1080, one thread)", "ms", "effect/cairo",
                "effect/floor");
    for (const char* name : {"BM_Static8", "BM_Static32", "BM_FlowThrough8", "BM_FlowThrough32",
                             "BM_GlowLight8", "BM_GlowLight32", "BM_Procedural8",
                             "BM_Procedural32"}) {
        const double t = get(name);
        std::printf("%-34s %10.2f %14.3f %14.2f\n", name + 3, t, t / cairo, t / floor);
    }
    std::printf("%-34s %10.2f\n", "cairo, same dots as Static", cairo);
    std::printf("%-34s %10.2f\n", "floor (clear + convert to 8 bit)", floor);
    std::printf("%-34s %10.2f\n", "FlowThrough8 / Static8",
                get("BM_FlowThrough8") / get("BM_Static8"));
    const double i50 = get("BM_ImportRows/50000/real_time");
    const double i200 = get("BM_ImportRows/200000/real_time");
    std::printf("%-34s %10.2f %10.2f %10.2f ms\n", "import 10k / 50k / 200k dots",
                get("BM_ImportRows/10000/real_time"), i50, i200);
    std::printf("%-34s %10.2f\n", "import 200k / 50k", i200 / i50);
    std::printf("%-34s %10.2f ms\n", "decode + prepare built-in wave",
                get("BM_DecodePrepareBuiltIn/real_time"));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Names carry a "/real_time" suffix with UseRealTime(); look them up both ways.
    std::map<std::string, double> ms = reporter.millis;
    for (const auto& [name, t] : reporter.millis) {
        const auto cut = name.rfind("/real_time");
        if (cut != std::string::npos) ms.emplace(name.substr(0, cut), t);
    }
    printRatios(ms);
    return 0;
}
