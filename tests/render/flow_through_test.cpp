#include "render/flow_through.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/artwork_renderer.h"
#include "render/curves.h"
#include "render/dot_box.h"
#include "render/line_random.h"
#include "tests/render/renderer_fixtures.h"

namespace {

// The streaming line: 101 path points 0.008 apart from x = 0.05, drawn on a
// 480 x 21 buffer with sizePixels 480, so one pitch is 3.84 pixels and the
// line runs along the centre row. Stored dots have a radius of 1.2 pixels,
// small enough that slots never touch each other's centre pixels.
constexpr int kWidth = 480;
constexpr int kHeight = 21;
constexpr float kSpacing = 0.008f;
constexpr float kX0 = 0.05f;
constexpr float kRadius = 1.2f / kWidth;
constexpr float kAspect = 0.04375f;  // 21 / 480

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// Flow Through with Continue over the whole path, so every slot between the
// path's ends has weight 1 and shows the stored dot of its pattern coordinate.
RenderSettings flowSettings(const Artwork& art) {
    RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
    s.mode = 3;
    s.continueFullScreen = 1;
    s.continueReach = 1.0;
    return s;
}

TestFrame render(const RenderSettings& s) {
    TestFrame frame(kWidth, kHeight);
    renderArtwork(s, frame.data(), kWidth, kHeight, nullptr);
    return frame;
}

// The scroll offset of line 0 with no stagger and no speed: its own constant.
double stillOffset(const RenderSettings& s) {
    std::uint64_t state = scrollRandomState(s.staggerSeed, 0);
    return nextRandom(state);
}

// The stored dot shown by slot k (pitch coordinate k + offset), or -1 when
// the slot is empty.
int shownDot(const TestFrame& frame, double k, double offset) {
    const double x = kX0 + (k + offset) * static_cast<double>(kSpacing);
    const float* p = frame.at(static_cast<int>(std::floor(x * kWidth)), kHeight / 2);
    if (p[3] == 0.0f) return -1;
    return static_cast<int>(std::lround(p[0] / p[3] * 16.0f)) - 1;
}

std::vector<int> shownDots(const TestFrame& frame, int firstSlot, int lastSlot, double offset) {
    std::vector<int> shown;
    for (int k = firstSlot; k <= lastSlot; ++k) shown.push_back(shownDot(frame, k, offset));
    return shown;
}

TEST(FlowThrough, PatternsRepeatTheStoredDots) {
    struct Case {
        const char* name;
        int pattern;
        double gap;
        std::vector<int> shown;  // slots 10 to 23, the pattern starting at slot 10
    };
    const Case cases[] = {
        {"mirror", 0, 8.0, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3}},
        {"repeat with gap 2", 1, 2.0, {0, 1, 2, 3, 4, -1, -1, 0, 1, 2, 3, 4, -1, -1}},
        {"repeat without gap", 1, 0.0, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3}},
    };
    const Artwork art = flowLineArtwork(101, range(10, 14), kRadius, kSpacing, kX0, kAspect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = flowSettings(art);
        s.flowPattern = c.pattern;
        s.patternGap = c.gap;
        EXPECT_EQ(shownDots(render(s), 10, 23, stillOffset(s)), c.shown);
    }
}

TEST(FlowThrough, SinglePassesThePatternOncePerRangeAndGap) {
    // Pitch range 100 with a pattern of extent 4 and no gap: period 105.
    const Artwork art = flowLineArtwork(101, range(10, 14), kRadius, kSpacing, kX0, kAspect);
    RenderSettings s = flowSettings(art);
    s.flowPattern = 2;
    s.patternGap = 0.0;
    const double offset = stillOffset(s);
    const std::vector<int> shown = shownDots(render(s), -1, 100, offset);
    const auto drawn = std::count_if(shown.begin(), shown.end(), [](int d) { return d >= 0; });
    EXPECT_EQ(drawn, 5);
    EXPECT_EQ(std::vector<int>(shown.begin() + 11, shown.begin() + 16),
              (std::vector<int>{0, 1, 2, 3, 4}));

    // Scrolling by one period gives the same frame, by less a different one.
    s.flowSpeedSetting = 1.0;
    const TestFrame still = render(s);
    s.timeSeconds = 105.0;
    const TestFrame period = render(s);
    for (std::size_t i = 0; i < still.pixels.size(); ++i)
        ASSERT_NEAR(period.pixels[i], still.pixels[i], 1e-4) << i;
    s.timeSeconds = 52.0;
    EXPECT_NE(render(s).pixels, still.pixels);
}

TEST(FlowThrough, StillWithoutSpeedAndMovingWithIt) {
    const Artwork art = flowLineArtwork(101, range(10, 40), kRadius, kSpacing, kX0, kAspect);
    RenderSettings s = flowSettings(art);
    s.flowSpeedSetting = 0.0;
    s.timeSeconds = 0.0;
    const TestFrame start = render(s);
    s.timeSeconds = 7.3;
    EXPECT_EQ(render(s).pixels, start.pixels);

    s.flowSpeedSetting = 8.0;
    EXPECT_NE(render(s).pixels, start.pixels);
}

TEST(FlowThrough, FlowOutDrainsEveryLine) {
    const Artwork art = flowLineArtwork(101, range(10, 40), kRadius, kSpacing, kX0, kAspect);
    RenderSettings s = flowSettings(art);
    s.flowOut = 1.0;
    EXPECT_TRUE(render(s).blank());

    // Half drained: the cut has swept part of the line clear.
    s.flowOut = 0.5;
    const TestFrame half = render(s);
    s.flowOut = 0.0;
    const TestFrame full = render(s);
    EXPECT_FALSE(half.blank());
    EXPECT_NE(half.pixels, full.pixels);
}

TEST(FlowThrough, HeadRevealsFromTheChosenEnd) {
    const Artwork art = flowLineArtwork(101, range(0, 100), kRadius, kSpacing, kX0, kAspect);
    for (int rightToLeft : {0, 1}) {
        SCOPED_TRACE(rightToLeft);
        RenderSettings s = flowSettings(art);
        s.rightToLeft = rightToLeft;
        s.progress = 0.5;  // c = 0.5: the head is halfway along the pitch range
        const double offset = stillOffset(s);
        const std::vector<int> shown = shownDots(render(s), -1, 100, offset);
        int drawn = 0;
        for (int k = -1; k <= 100; ++k) {
            const double z = k + offset;
            if (z < 0.0 || z > 100.0) continue;
            const bool behindHead = rightToLeft != 0 ? z >= 50.0 : z <= 50.0;
            EXPECT_EQ(shown[static_cast<std::size_t>(k + 1)] >= 0, behindHead) << k;
            drawn += behindHead;
        }
        EXPECT_GT(drawn, 40);
    }
}

TEST(FlowThrough, FixedLengthFadesAtTheEndsOfTheDots) {
    // Dots spanning 0.2 artwork units, End Fade 3 % of a 1000-pixel layer at
    // sizePixels 1000: the slots fade in over min(0.2 / 4, 0.03) = 0.03.
    constexpr int width = 1000;
    constexpr float spacing = 0.01f;
    const Artwork art =
        flowLineArtwork(21, range(0, 20), 2.0f / width, spacing, 0.1f, 21.0f / width);
    RenderSettings s = plainArtworkSettings(art, width, 21);
    s.mode = 3;
    s.continueFullScreen = 0;
    s.endFade = 0.03;
    TestFrame frame(width, 21);
    renderArtwork(s, frame.data(), width, 21, nullptr);

    const double offset = stillOffset(s);
    const double visibleEnd = 20.0f * spacing;
    int faded = 0;
    for (int k = 0; k <= 20; ++k) {
        // The path range ends at the last whole path point within the dots:
        // 20 * 0.01f / 0.01f rounds to just below 20, so point 19.
        if (k + offset > 19.0) continue;
        const double a = (k + offset) * static_cast<double>(spacing);
        SCOPED_TRACE(k);
        const double e = std::min(visibleEnd - a, a);
        const double weight = smoothstep(std::clamp(e / 0.03, 0.0, 1.0));
        const double expected = weight > 0.002 ? weight : 0.0;  // fainter slots are not drawn
        EXPECT_NEAR(frame.alphaAt((0.1 + a) * width, 10.5), expected, 1e-5);
        faded += weight < 1.0;
    }
    EXPECT_GE(faded, 5);  // three pitches at each end
}

TEST(FlowThrough, SkipsLinesItCannotRead) {
    // Tables that disagree with their artwork: no points, too few pitch
    // coordinates, a path past the end of the point list, too few colours.
    const Artwork good = flowLineArtwork(101, range(10, 40), kRadius, kSpacing, kX0, kAspect);
    const auto broken = [&](auto change) {
        Artwork art = good;
        change(art.lineTables[0]);
        return art;
    };
    const Artwork cases[] = {
        broken([](LineTable& t) { t.pointCount = 1; }),
        broken([](LineTable& t) { t.pitchCoords.resize(50); }),
        broken([](LineTable& t) { t.firstPoint = 60; }),
        broken([](LineTable& t) { t.reds.resize(3); }),
        broken([](LineTable& t) { t.dotCoords.resize(1); }),
    };
    for (const Artwork& art : cases) {
        EXPECT_TRUE(render(flowSettings(art)).blank());
    }
}

TEST(LowerBoundNear, FindsWhatBisectionFinds) {
    // Runs of equal values, both ends and values past them, from every hint
    // including hints past the end.
    const std::vector<std::vector<float>> tables = {
        {}, {1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 2.0f, 2.0f, 2.0f, 3.0f, 7.5f, 8.0f, 8.0f, 9.0f},
        [] {
            std::vector<float> v;
            for (int i = 0; i < 300; ++i) v.push_back(static_cast<float>(i / 3) * 0.25f);
            return v;
        }()};
    for (const std::vector<float>& values : tables) {
        SCOPED_TRACE(values.size());
        std::vector<float> queries = {-1.0f, std::nanf(""), 1e9f};
        for (float v : values) queries.insert(queries.end(), {v, std::nextafter(v, -1e9f),
                                                              std::nextafter(v, 1e9f)});
        for (float x : queries) {
            const auto expected = static_cast<std::size_t>(
                std::lower_bound(values.begin(), values.end(), x) - values.begin());
            for (std::size_t hint = 0; hint <= values.size() + 2; ++hint)
                ASSERT_EQ(lowerBoundNear(values, x, hint), expected) << x << " from " << hint;
        }
    }
}

TEST(TouchesBuffer, AgreesWithTheDotBox) {
    // Positions and reaches on and around the buffer's edges, past them,
    // infinite and NaN, on an empty, a one-pixel and a small buffer.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> reaches = {0.0, 0.001, 0.5, 1.0, 2.1, 1e300, inf, nan};
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{5, 3}}) {
        std::vector<double> at = {-inf, -5.0, -1.5, -1.0, -0.999, -0.5, 0.0, 0.5, 1e300, inf, nan};
        for (double edge : {static_cast<double>(width), static_cast<double>(height)})
            at.insert(at.end(), {edge - 1.0, edge - 0.5, edge, edge + 0.001, edge + 3.0});
        for (double x : at)
            for (double y : at)
                for (double reach : reaches)
                    ASSERT_EQ(touchesBuffer(x, y, reach, width, height),
                              !dotBox(x, y, reach, width, height).empty())
                        << x << ", " << y << " within " << reach << " of " << width << " x "
                        << height;
    }
}

}  // namespace
