// What a person waits for: one whole smart render of the default frame
// through the loaded module, of the built-in wave and of the same artwork
// imported, and `virel render` of two seconds of frames at
// 1, 2 and all threads (frames per second as the counter "fps").

#include "app/host_runtime.h"
#include "app/state_options.h"
#include "artwork/builtin_blob.h"
#include "bench/bench_module.h"
#include "host/smart_render.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Smart renders of the default frame, after `prepare` has set up the effect.
template <typename Prepare>
void smartRenderDefaultFrame(benchmark::State& state, Prepare&& prepare)
{
    if (!benchEffectModule().main) {
        state.SkipWithError("module not loaded");
        return;
    }
    Host host;
    setUpEffect(host, benchEffectModule());
    prepare(host);
    host.layer = makeHostWorld(1920, 1080, PF_PixelFormat_ARGB32);
    host.output = makeHostWorld(1920, 1080, PF_PixelFormat_ARGB32);
    host.currentTime = 2'500'000;  // mid-animation, lines on screen
    PF_SmartRenderInput input{};
    input.output_request.rect = {0, 0, 1920, 1080};
    PF_SmartRenderExtra extra{&input, hostSmartRenderCallbacks()};
    for (auto _ : state) {
        PF_OutData out{};
        if (sendCommand(host, benchEffectModule(), PF_Cmd_SMART_RENDER, out, &extra) != PF_Err_NONE) {
            state.SkipWithError("smart render failed");
            return;
        }
        benchmark::DoNotOptimize(host.output->pixels.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_SmartRenderDefaultFrame(benchmark::State& state)
{
    smartRenderDefaultFrame(state, [](Host&) {});
}
BENCHMARK(BM_SmartRenderDefaultFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame of the built-in wave's blob imported as `virel render --art`
// stores it: every frame hands the effect the 3.3 MB of Imported Data to look
// its artwork up by.
void BM_SmartRenderImportedFrame(benchmark::State& state)
{
    smartRenderDefaultFrame(state, [](Host& host) {
        PreparedState imported;
        const std::span<const std::uint8_t> blob = builtInArtworkBlob();
        imported.art.assign(blob.begin(), blob.end());
        imported.options.art = "built-in wave";
        std::ostringstream messages;
        applyState(host, benchEffectModule(), imported, messages);
    });
}
BENCHMARK(BM_SmartRenderImportedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion pass alone: a 1920x1080 work buffer of half-covered
// pixels into each host format, without and with the layer underneath.
void BM_ConvertWorkBuffer(benchmark::State& state)
{
    const PF_PixelFormat format = static_cast<PF_PixelFormat>(state.range(0));
    std::vector<float> buffer(1920 * 1080 * 4);
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
        buffer[i] = 0.3f;
        buffer[i + 1] = 0.2f;
        buffer[i + 2] = 0.1f;
        buffer[i + 3] = (i / 4) % 3 == 0 ? 0.0f : 0.5f;
    }
    auto output = makeHostWorld(1920, 1080, format);
    auto input = makeHostWorld(1920, 1080, format);
    for (auto _ : state) {
        convertWorkBuffer(format, output->world, &input->world, buffer.data(), 1920, 1080, state.range(1) != 0);
        benchmark::DoNotOptimize(output->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_ConvertWorkBuffer)->ArgsProduct({{PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The 8-bit conversion alone on each kind of vector unit (0 the SSE2
// baseline, 1 AVX2, 2 the widest the processor has), over the same
// two-thirds-covered band of 16 rows at 1920 pixels, which stays in the
// cache as the frame's bands do: what processors without 512-bit units get.
void BM_ConvertBytesOnUnits(benchmark::State& state)
{
    const ConvertUnits units = state.range(0) == 0   ? ConvertUnits::baseline
                               : state.range(0) == 1 ? ConvertUnits::avx2
                                                     : ConvertUnits::widest;
    constexpr int kRows = 16;
    std::vector<float> buffer(1920 * kRows * 4);
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
        const float alpha = (i / 4) % 3 == 0 ? 0.0f : 0.5f + 0.25f * static_cast<float>((i / 4) % 2);
        buffer[i] = 0.31f * alpha;
        buffer[i + 1] = 0.22f * alpha;
        buffer[i + 2] = 0.13f * alpha;
        buffer[i + 3] = alpha;
    }
    auto output = makeHostWorld(1920, kRows, PF_PixelFormat_ARGB32);
    for (auto _ : state) {
        convertWorkBufferOn(units, PF_PixelFormat_ARGB32, output->world, nullptr, buffer.data(),
                            1920, kRows, false);
        benchmark::DoNotOptimize(output->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * kRows);
}
BENCHMARK(BM_ConvertBytesOnUnits)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// `virel render --frames 0-59 -o null --threads N`; N 0 stands for every core.
void BM_VirelRenderSixtyFrames(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const std::string command = (benchAppFolder() / "virel").string()
                                + " render --quiet --frames 0-59 -o null"
                                + (threads > 0 ? " --threads " + std::to_string(threads) : "");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("virel render failed");
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    state.counters["threads"] = threads > 0 ? threads : std::thread::hardware_concurrency();
}
BENCHMARK(BM_VirelRenderSixtyFrames)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
