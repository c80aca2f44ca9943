// Many threads in the module at once, as a multi-frame host drives it:
// render threads draw frames of their own effect instances while another
// thread keeps switching those instances' Imported Data between artworks,
// panel threads refresh the panel over other artworks (the panel cache and
// the halo cache), and one thread keeps loading the stored art. Every frame
// must equal its single-threaded render for one of the artworks it could
// have seen; ThreadSanitizer (this test's "threads" label) watches for
// races. The run is bounded in time.

#include "tests/reliability/effect_commands.h"

#include "host/param_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long the threads keep going, and the least each render thread does.
constexpr auto kRunTime = std::chrono::milliseconds(2500);
constexpr int kMinFramesPerThread = 4;

constexpr int kLayerWidth = 64;
constexpr int kLayerHeight = 36;
constexpr int kRenderArtworks = 3;  // variants 0 to 2 through the render cache
constexpr A_long kTimes[] = {1'300'000, 1'900'000, 2'600'000};
constexpr PF_PixelFormat kFormats[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64,
                                       PF_PixelFormat_ARGB128};

// An effect instance that renders, with one Imported Data handle per
// artwork made up front: switching artworks only repoints the parameter,
// so a frame in flight keeps reading a live handle, as a host guarantees.
struct RenderInstance {
    explicit RenderInstance(PF_PixelFormat format)
        : session(EffectEntry::module, kLayerWidth, kLayerHeight)
    {
        if (session.apply() != PF_Err_NONE) throw std::runtime_error("effect not applied");
        session.param(param::glowAmount).u.fs_d.value = 40.0;
        for (int v = 0; v < kRenderArtworks; ++v)
            artworks.push_back(hostNewHandle(session.host, testArtworkBlob(v)));
        session.host.layer = makeHostWorld(kLayerWidth, kLayerHeight, format);
        session.host.output = makeHostWorld(kLayerWidth, kLayerHeight, format);
        show(0);
    }
    ~RenderInstance()
    {
        std::lock_guard lock(session.host.mutex);
        PF_ParamDef& data = session.host.params[param::importedData].def;
        if (initialValue) data.u.arb_d.value = initialValue;
        for (PF_Handle h : artworks) session.host.handles.erase(h);
    }

    // Makes artwork `v` the Imported Data value; safe while frames render.
    void show(int v)
    {
        std::lock_guard lock(session.host.mutex);
        PF_ParamDef& data = session.host.params[param::importedData].def;
        if (!initialValue) initialValue = data.u.arb_d.value;
        data.u.arb_d.value = artworks[static_cast<std::size_t>(v)];
    }

    // Renders at `time`; returns the output pixels, empty on an error.
    std::vector<std::uint8_t> render(A_long time)
    {
        session.host.currentTime = time;
        PF_SmartRenderInput input{};
        input.output_request.rect = {0, 0, kLayerWidth, kLayerHeight};
        PF_SmartRenderExtra extra{&input, session.smartCallbacks()};
        if (session.send(PF_Cmd_SMART_RENDER, &extra) != PF_Err_NONE) return {};
        return session.host.output->pixels;
    }

    EffectSession session;
    std::vector<PF_Handle> artworks;
    PF_Handle initialValue = nullptr;
};

// reference[format][time][artwork]: the frame rendered alone.
using References = std::map<int, std::map<int, std::vector<std::vector<std::uint8_t>>>>;

References renderReferences()
{
    References refs;
    for (int f = 0; f < 3; ++f) {
        RenderInstance instance(kFormats[f]);
        for (int t = 0; t < 3; ++t) {
            for (int v = 0; v < kRenderArtworks; ++v) {
                instance.show(v);
                refs[f][t].push_back(instance.render(kTimes[t]));
            }
        }
    }
    return refs;
}

TEST(RenderStress, ConcurrentFramesEqualTheirSingleThreadedRender)
{
    const References refs = renderReferences();
    for (const auto& [f, byTime] : refs)
        for (const auto& [t, frames] : byTime)
            for (const auto& frame : frames) ASSERT_FALSE(frame.empty());
    // Different artworks must give different frames, or a frame from the
    // wrong artwork would go unnoticed.
    for (int t = 0; t < 3; ++t) {
        const auto& frames = refs.at(0).at(t);
        ASSERT_NE(frames[0], frames[1]) << "time " << t;
        ASSERT_NE(frames[1], frames[2]) << "time " << t;
        ASSERT_NE(frames[0], frames[2]) << "time " << t;
    }

    constexpr int kRenderThreads = 4;
    std::vector<std::unique_ptr<RenderInstance>> instances;
    for (int i = 0; i < kRenderThreads; ++i)
        instances.push_back(std::make_unique<RenderInstance>(kFormats[i % 3]));

    const Clock::time_point deadline = Clock::now() + kRunTime;
    std::atomic<int> renderersDone{0};
    std::atomic<long> frames{0}, mismatches{0}, renderErrors{0};
    std::atomic<long> panelRefreshes{0}, wrongPanels{0}, storedLoads{0}, failedLoads{0};
    std::atomic<long> switches{0};
    const auto keepGoing = [&] { return renderersDone.load() < kRenderThreads; };

    std::vector<std::thread> threads;
    for (int i = 0; i < kRenderThreads; ++i) {
        threads.emplace_back([&, i] {
            RenderInstance& instance = *instances[static_cast<std::size_t>(i)];
            const int f = i % 3;
            int done = 0;
            while (done < kMinFramesPerThread || Clock::now() < deadline) {
                const int t = (i + done) % 3;
                const std::vector<std::uint8_t> frame = instance.render(kTimes[t]);
                ++done;
                ++frames;
                if (frame.empty()) {
                    ++renderErrors;
                    continue;
                }
                const auto& candidates = refs.at(f).at(t);
                if (std::find(candidates.begin(), candidates.end(), frame) == candidates.end())
                    ++mismatches;
            }
            ++renderersDone;
        });
    }
    // Switches the render instances' artworks while they render.
    threads.emplace_back([&] {
        for (int n = 0; keepGoing(); ++n) {
            instances[static_cast<std::size_t>(n % kRenderThreads)]->show(n % kRenderArtworks);
            ++switches;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Panel refreshes over artworks of their own: one with halo dots
    // (Depth Blur enabled), one that is the empty value (disabled).
    for (int p = 0; p < 2; ++p) {
        threads.emplace_back([&, p] {
            EffectSession panel(EffectEntry::module, kLayerWidth, kLayerHeight);
            if (panel.apply() != PF_Err_NONE) {
                ++wrongPanels;
                return;
            }
            for (int n = 0; keepGoing(); ++n) {
                const bool halo = (n + p) % 2 == 0;
                panel.setImportedData(halo ? testArtworkBlob(3 + p)
                                           : std::vector<std::uint8_t>(4, 0));
                if (panel.send(PF_Cmd_UPDATE_PARAMS_UI) != PF_Err_NONE) ++wrongPanels;
                const bool enabled = !(panel.param(param::depthBlur).ui_flags & PF_PUI_DISABLED);
                if (enabled != halo) ++wrongPanels;
                ++panelRefreshes;
            }
        });
    }
    // The stored art loaded again and again through the panel cache.
    const std::string storedArt = useScratchAppData();
    {
        const std::vector<std::uint8_t> blob = testArtworkBlob(5);
        std::ofstream(storedArt, std::ios::binary)
            .write(reinterpret_cast<const char*>(blob.data()),
                   static_cast<std::streamsize>(blob.size()));
    }
    threads.emplace_back([&] {
        EffectSession loader(EffectEntry::module, kLayerWidth, kLayerHeight);
        if (loader.apply() != PF_Err_NONE) {
            ++failedLoads;
            return;
        }
        while (keepGoing()) {
            const PF_Handle before = loader.param(param::importedData).u.arb_d.value;
            loader.param(param::loadStoredArt).u.sd.value = 1;
            PF_UserChangedParamExtra extra{param::loadStoredArt};
            if (loader.send(PF_Cmd_USER_CHANGED_PARAM, &extra) != PF_Err_NONE ||
                loader.param(param::importedData).u.arb_d.value == before) {
                ++failedLoads;
            } else {
                hostDisposeHandle(loader.host, before);
            }
            ++storedLoads;
        }
    });
    for (std::thread& thread : threads) thread.join();

    std::printf(
        "Stress run: %ld frames on %d render threads, %ld artwork switches, "
        "%ld panel refreshes, %ld stored-art loads\n",
        frames.load(), kRenderThreads, switches.load(), panelRefreshes.load(), storedLoads.load());
    RecordProperty("frames", static_cast<int>(frames.load()));
    EXPECT_EQ(mismatches.load(), 0) << "frames that differ from every single-threaded render";
    EXPECT_EQ(renderErrors.load(), 0);
    EXPECT_EQ(wrongPanels.load(), 0);
    EXPECT_EQ(failedLoads.load(), 0);
    EXPECT_GT(panelRefreshes.load(), 0);
    EXPECT_GT(storedLoads.load(), 0);
    for (const auto& instance : instances) {
        EXPECT_TRUE(instance->session.host.checkedOutParams.empty());
        EXPECT_EQ(instance->session.host.checkedOutLayerPixels, 0);
    }
}

}  // namespace
