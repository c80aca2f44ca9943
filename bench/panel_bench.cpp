// The parameter panel's refresh, which the host sends often: with the
// imported data unchanged it should cost one pass of the hash over the
// bytes and no decoding. Imported Data holds the built-in wave's blob
// (3.3 MB), the largest artwork a user normally has.

#include <benchmark/benchmark.h>

#include <vector>

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "artwork/builtin_blob.h"
#include "host/effect_main.h"
#include "host/panel_state.h"
#include "host/param_table.h"

namespace {

std::vector<std::uint8_t> wave()
{
    const auto blob = builtInArtworkBlob();
    return std::vector<std::uint8_t>(blob.begin(), blob.end());
}

void BM_PanelDataHash(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = wave();
    for (auto _ : state) {
        benchmark::DoNotOptimize(panelDataHash(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PanelDataHash)->Unit(benchmark::kMillisecond);

// A whole refresh through the host runtime with nothing to change.
void BM_PanelRefreshUnchanged(benchmark::State& state)
{
    Host host;
    EffectModule module;
    module.main = &effectMain;
    if (setUpEffect(host, module) != PF_Err_NONE) {
        state.SkipWithError("the effect did not set up");
        return;
    }
    PF_ParamDef& data = host.params[param::importedData].def;
    hostDisposeHandle(host, data.u.arb_d.value);
    data.u.arb_d.value = hostNewHandle(host, wave());
    PF_OutData out{};
    sendCommand(host, module, PF_Cmd_UPDATE_PARAMS_UI, out);  // decodes once, settles the panel
    const int updatesBefore = callCount(host, HostCall::updateParamUI);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sendCommand(host, module, PF_Cmd_UPDATE_PARAMS_UI, out));
    }
    if (callCount(host, HostCall::updateParamUI) != updatesBefore) {
        state.SkipWithError("a refresh with nothing to change updated the panel");
    }
}
BENCHMARK(BM_PanelRefreshUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
