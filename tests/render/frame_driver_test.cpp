#include "render/frame_driver.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/renderer_fixtures.h"

namespace {

// Frames are rendered at a quarter of the default layer to keep the
// sanitizer runs short.
constexpr int kWidth = 480;
constexpr int kHeight = 270;

RenderSettings quarterSize(RenderSettings s) {
    s.layerRight = kWidth;
    s.layerBottom = kHeight;
    s.centerX = 0.5 * kWidth;
    s.centerY = 0.5 * kHeight;
    s.lightX = 0.55 * kWidth;
    s.lightY = 0.45 * kHeight;
    s.sizePixels = kWidth;
    s.resolutionScale = 0.25;
    return s;
}

RenderSettings proceduralSettings() {
    RenderSettings s = quarterSize(defaultRenderSettings(0.0));
    s.procedural = 1;
    return s;
}

std::vector<float> render(const RenderSettings& s) {
    std::vector<float> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 7.0f);
    renderFrame(s, frame.data(), kWidth, kHeight);
    return frame;
}

bool blank(const std::vector<float>& frame) {
    for (float v : frame)
        if (v != 0.0f) return false;
    return true;
}

TEST(FlowPhase, FractionOfTheDotsTravelled) {
    struct Case {
        double time;
        double speed;
        double phase;
    };
    const Case cases[] = {{1.3, 8.0, 0.4}, {1.25, 8.0, 0.0}, {0.1, -8.0, 0.2}, {5.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(flowPhase(c.time, c.speed), c.phase, 1e-12);
    }
}

TEST(RenderFrame, ProceduralStaticDrawsEveryLineWhole) {
    // Static ignores progress, and equals a Draw On that has finished with
    // every line revealed together.
    RenderSettings s = proceduralSettings();
    s.mode = 0;
    s.flowSpeed = 0.0;
    s.progress = 0.0;
    const std::vector<float> still = render(s);
    EXPECT_FALSE(blank(still));
    s.progress = 0.6;
    EXPECT_EQ(render(s), still);

    s.mode = 1;
    s.progress = 1.0;
    s.randomStagger = 0.0;
    s.speedVariation = 0.0;
    s.visiblePartOnly = false;
    EXPECT_EQ(render(s), still);
}

TEST(RenderFrame, ProceduralDrawOnAtZeroDrawsNothing) {
    RenderSettings s = proceduralSettings();
    s.mode = 1;
    s.flowSpeed = 0.0;
    s.progress = 0.0;
    s.headGlow = 1.0;
    EXPECT_TRUE(blank(render(s)));
}

TEST(RenderFrame, ProceduralDotsFlowWithThePhase) {
    // Only the phase of time x speed moves the dots: a whole number of dots
    // later the frame is the same, a fraction later it is not. Progress is
    // held halfway, where the Flow Through trails are on the lines.
    RenderSettings s = proceduralSettings();
    s.progress = 0.5;
    s.timeSeconds = 0.0;
    const std::vector<float> start = render(s);
    EXPECT_FALSE(blank(start));
    s.timeSeconds = 1.25;
    EXPECT_EQ(render(s), start);
    s.timeSeconds = 1.3;
    EXPECT_NE(render(s), start);
}

TEST(RenderFrame, BackgroundEndsTheFrame) {
    RenderSettings s = proceduralSettings();
    s.mode = 1;
    s.progress = 0.0;
    s.showBackground = true;
    const std::vector<float> frame = render(s);
    for (std::size_t i = 0; i < frame.size(); i += 4) {
        ASSERT_EQ(frame[i + 0], s.backgroundColor[0]);
        ASSERT_EQ(frame[i + 3], 1.0f);
    }
}

// Frames of both paths in every mode, with glow, light, pulses and head glow.
std::vector<RenderSettings> varietyOfFrames(double time) {
    std::vector<RenderSettings> frames;
    for (int procedural : {0, 1}) {
        for (int mode : {0, 1, 2, 3}) {
            RenderSettings s = quarterSize(defaultRenderSettings(time));
            s.procedural = procedural;
            s.mode = mode;
            s.flowSpeed = mode == 3 ? s.flowSpeedSetting : 0.0;
            s.glowAmount = 0.5;
            s.lightOn = mode == 2;
            s.headGlow = 0.5;
            frames.push_back(s);
        }
    }
    return frames;
}

TEST(RenderFrame, FramesArePureFunctionsOfTheirSettings) {
    const double t = 1.7;
    std::vector<std::vector<float>> alone;
    for (const RenderSettings& s : varietyOfFrames(t)) alone.push_back(render(s));

    // The same frames after rendering other times, and on other threads at once.
    for (double other : {0.4, 2.9}) {
        for (const RenderSettings& s : varietyOfFrames(other)) render(s);
    }
    const std::vector<RenderSettings> again = varietyOfFrames(t);
    std::vector<std::vector<float>> threaded(again.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < again.size(); ++i)
        threads.emplace_back([&, i] { threaded[i] = render(again[i]); });
    for (std::thread& th : threads) th.join();
    for (std::size_t i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(blank(alone[i]));
        EXPECT_EQ(threaded[i], alone[i]);
    }
}

// Frames handed on band by band are the whole frame, bit for bit, band
// after band from the top: artwork and procedural frames, without glow
// through a buffer of one band, with glow through a whole one.
TEST(RenderFrameInBands, EqualsTheWholeFrame) {
    for (double time : {0.9, 2.4}) {
        for (RenderSettings s : varietyOfFrames(time)) {
            for (const double glow : {0.0, 0.5}) {
                s.glowAmount = glow;
                s.showBackground = s.mode == 1;
                SCOPED_TRACE(testing::Message() << "procedural " << s.procedural << ", mode "
                                                << s.mode << ", glow " << glow << " at " << time);
                const std::vector<float> whole = render(s);
                const int bufferRows = frameBufferRows(s, kWidth, kHeight);
                const int bandRows = frameBandRows(kWidth);
                ASSERT_LT(bandRows, kHeight);  // several bands, the last one shorter
                EXPECT_EQ(bufferRows, glow == 0.0 ? bandRows : kHeight);
                std::vector<float> buffer(static_cast<std::size_t>(bufferRows) * kWidth * 4, 7.0f);
                std::vector<float> joined(whole.size(), -1.0f);
                int next = 0;
                renderFrameInBands(s, buffer.data(), kWidth, kHeight,
                                   [&](float* rows, int first, int last) {
                                       EXPECT_EQ(first, next);
                                       EXPECT_LE(last - first + 1, bandRows);
                                       next = last + 1;
                                       std::copy(rows, rows + (last - first + 1) * kWidth * 4,
                                                 joined.begin() + first * kWidth * 4);
                                   });
                EXPECT_EQ(next, kHeight);
                EXPECT_FALSE(blank(whole));
                EXPECT_TRUE(joined == whole);
            }
        }
    }
}

}  // namespace
