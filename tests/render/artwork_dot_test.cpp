#include "render/artwork_dot.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "tests/render/guarded_buffer.h"

namespace {

RenderSettings plainSettings() {
    RenderSettings s;
    s.saturation = 1.0;
    s.brightness = 1.0;
    return s;
}

RenderSettings litSettings() {
    RenderSettings s = plainSettings();
    s.lightOn = true;
    s.lightDepth = 0.3;
    s.lightRadius = 0.0;
    s.lightColor = {1.0f, 1.0f, 1.0f};
    s.lightIntensity = 1.0;
    s.ambient = 0.2;
    s.diffuse = 0.8;
    s.specular = 0.5;
    s.shininess = 8.0;
    return s;
}

constexpr std::array<double, 3> kAlongX{1.0, 0.0, 0.0};

TEST(ShadeArtworkDot, SaturationAndBrightnessWithoutLight) {
    RenderSettings s = plainSettings();
    s.saturation = 0.0;
    s.brightness = 0.5;
    const Rgb c = shadeArtworkDot(s, 0, 0, 0.5, 0.2, kAlongX, {1.0f, 0.0f, 0.0f});
    // Rec. 709 luma of pure red, halved.
    for (float ch : c) EXPECT_NEAR(ch, 0.2126 * 0.5, 1e-6);

    const Rgb same = shadeArtworkDot(plainSettings(), 0, 0, 0.5, 0.2, kAlongX, {0.1f, 0.5f, 0.9f});
    EXPECT_EQ(same, (Rgb{0.1f, 0.5f, 0.9f}));
}

TEST(ShadeArtworkDot, FibreLightingFollowsTheAngleToTheFibre) {
    const RenderSettings s = litSettings();
    // Light straight above the dot: it meets a fibre lying in the page at a
    // right angle (full diffuse) and one pointing at the viewer head on (none).
    const Rgb inPage = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, kAlongX, {0.5f, 0.5f, 0.5f});
    const Rgb endOn = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, {0, 0, 1}, {0.5f, 0.5f, 0.5f});
    // In-page: sinL = 1, and the half vector (0, 0, -1) is also at a right
    // angle, so the highlight is full: 0.5 * (0.8 + 0.2) + 0.5.
    EXPECT_NEAR(inPage[0], 1.0, 1e-6);
    // End on: no diffuse, no highlight, only ambient.
    EXPECT_NEAR(endOn[0], 0.1, 1e-6);
}

TEST(ShadeArtworkDot, DarkDotsGetNoHighlightAndRadiusZeroHasNoFalloff) {
    RenderSettings s = litSettings();
    s.diffuse = 0.0;
    s.ambient = 0.0;
    const Rgb dark = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, kAlongX, {0.04f, 0.02f, 0.0f});
    EXPECT_EQ(dark, (Rgb{0.0f, 0.0f, 0.0f}));

    const Rgb bright = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, kAlongX, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(bright[0], 0.5, 1e-6);  // full specular, no falloff with radius 0
    s.lightRadius = 0.3;
    const Rgb fallen = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, kAlongX, {0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(fallen[0], 0.5 * std::exp(-1.0), 1e-6);  // dist = depth = radius
}

TEST(ShadeArtworkDot, DegenerateLightOrVectorKeepsTheBrightenedColour) {
    RenderSettings s = litSettings();
    s.brightness = 2.0;
    s.lightDepth = 0.0;
    const Rgb onDot = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, kAlongX, {0.1f, 0.2f, 0.3f});
    EXPECT_EQ(onDot, (Rgb{0.2f, 0.4f, 0.6f}));
    s.lightDepth = 0.3;
    const Rgb noVector = shadeArtworkDot(s, 0.5, 0.2, 0.5, 0.2, {0, 0, 0}, {0.1f, 0.2f, 0.3f});
    EXPECT_EQ(noVector, (Rgb{0.2f, 0.4f, 0.6f}));
}

TEST(DrawArtworkDot, SolidCentreAndAntialiasedEdge) {
    GuardedBuffer b(21, 21);
    drawArtworkDot(b.data(), 21, 21, 10.5, 10.5, 2.0, 0.0, {1.0f, 0.5f, 0.25f}, 1.0, false);
    EXPECT_EQ(b.pixel(10, 10)[3], 1.0f);
    EXPECT_EQ(b.pixel(10, 10)[1], 0.5f);
    // Column 12 is 2 px from the centre: coverage 0.5.
    EXPECT_NEAR(b.pixel(12, 10)[3], 0.5f, 1e-6);
    // Columns 13 and beyond (d >= 2.375) get nothing.
    EXPECT_EQ(b.pixel(13, 10)[3], 0.0f);
    EXPECT_EQ(b.pixel(10, 13)[3], 0.0f);
    EXPECT_TRUE(b.guardsIntact());
}

TEST(DrawArtworkDot, TinyDotsFadeAndFaintDotsAreSkipped) {
    GuardedBuffer b(4, 4);
    drawArtworkDot(b.data(), 4, 4, 2.0, 2.0, 0.1, 0.0, {1, 1, 1}, 1.0, false);
    // re is raised to 0.35 and alpha scaled by (0.1 / 0.35)^2; the four
    // pixels around (2, 2) are 0.707 px away: coverage 0.5 + (0.35 - 0.707) / 0.75.
    const double k = 0.5 + (0.35 - std::sqrt(0.5)) / 0.75;
    EXPECT_NEAR(b.pixel(1, 1)[3], (0.1 / 0.35) * (0.1 / 0.35) * k, 1e-6);

    GuardedBuffer faint(4, 4);
    drawArtworkDot(faint.data(), 4, 4, 2.0, 2.0, 3.0, 0.0, {1, 1, 1}, 0.0005, false);
    for (std::size_t i = GuardedBuffer::kGuardFloats; i < faint.storage.size() - GuardedBuffer::kGuardFloats; ++i) {
        ASSERT_EQ(faint.storage[i], 0.0f);
    }
}

TEST(DrawArtworkDot, ScreenBlendLightensAndActsNormallyOverEmptyPixels) {
    const Rgb grey{0.5f, 0.5f, 0.5f};
    GuardedBuffer normal(8, 8), screen(8, 8);
    drawArtworkDot(normal.data(), 8, 8, 4, 4, 2.0, 0.0, grey, 0.8, false);
    drawArtworkDot(screen.data(), 8, 8, 4, 4, 2.0, 0.0, grey, 0.8, true);
    EXPECT_EQ(normal.storage, screen.storage);

    // Over opaque grey, a full grey screen dot gives 1 - 0.5 * 0.5 = 0.75.
    GuardedBuffer over(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float* p = over.pixel(x, y);
            p[0] = p[1] = p[2] = 0.5f;
            p[3] = 1.0f;
        }
    drawArtworkDot(over.data(), 8, 8, 4, 4, 2.0, 0.0, grey, 1.0, true);
    EXPECT_FLOAT_EQ(over.pixel(4, 4)[0], 0.75f);
    EXPECT_FLOAT_EQ(over.pixel(4, 4)[3], 1.0f);
}

TEST(DrawArtworkDot, ExtremeInputStaysInsideTheBuffer) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double px, py, radius, blur;
    };
    const Case cases[] = {
        {"covers the whole buffer", 5, 5, 1e6, 0},
        {"huge blur", 5, 5, 1, 1e9},
        {"far left and above", -1e12, -1e12, 3, 0},
        {"far right and below", 1e12, 1e12, 3, 0},
        {"on the edge", 0, 9.9, 2, 0},
        {"infinite position", inf, 3, 2, 0},
        {"infinite radius", 3, 3, inf, 0},
        {"not a number", nan, 3, 2, 0},
        {"negative radius", 3, 3, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer b(10, 10);
        drawArtworkDot(b.data(), 10, 10, c.px, c.py, c.radius, c.blur, {1, 1, 1}, 1.0, true);
        drawArtworkDot(b.data(), 10, 10, c.px, c.py, c.radius, c.blur, {1, 1, 1}, 1.0, false);
        EXPECT_TRUE(b.guardsIntact());
    }
}

// The fast rasterizer, with and without 256-bit units, decides most pixels on
// squared distances and works on several pixels at a time; it must leave the
// buffer bit for bit as the plain rule does. The
// dots stack up on a buffer that already holds colour (some of it above 1,
// some pixels empty), so screen and over meet every kind of pixel below.
TEST(DrawArtworkDot, FastPathMatchesThePlainRuleBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::mt19937_64 rng(20261220);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{64, 3}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        GuardedBuffer fast(width, height), baseline(width, height), plain(width, height);
        for (int i = 0; i < width * height * 4; ++i) {
            const float v = unit(rng) < 0.3 ? 0.0f : static_cast<float>(pick(0.0, 1.3));
            fast.data()[i] = baseline.data()[i] = plain.data()[i] = v;
        }
        for (int n = 0; n < 3000; ++n) {
            const double px = pick(-8.0, width + 8.0);
            const double py = pick(-8.0, height + 8.0);
            const double radius = unit(rng) < 0.8 ? pick(0.0, 4.0) : pick(0.0, 40.0);
            const double blur = unit(rng) < 0.5 ? 0.0 : pick(0.0, 15.0);
            const Rgb colour = {static_cast<float>(pick(0.0, 1.5)), static_cast<float>(pick(0.0, 1.0)),
                                static_cast<float>(pick(0.0, 1.0))};
            const double alpha = pick(0.0, 1.2);
            const bool screen = unit(rng) < 0.5;
            drawArtworkDot(fast.data(), width, height, px, py, radius, blur, colour, alpha, screen);
            drawArtworkDotBaseline(baseline.data(), width, height, px, py, radius, blur, colour,
                                   alpha, screen);
            drawArtworkDotReference(plain.data(), width, height, px, py, radius, blur, colour,
                                    alpha, screen);
        }
        // Sizes and positions where the column spans do not apply or clip hard.
        const double odd[][4] = {{5, 5, 1e6, 0},   {5, 5, 1, 1e9},  {3, 3, inf, 0},
                                 {nan, 3, 2, 0},   {3, 3, -5, 0},   {3, 3, 2, -0.6},
                                 {0.5, 0.5, 0, 0}, {-1.4, 2, 2, 0}, {2, 1e300, 3, 0}};
        for (const auto& o : odd) {
            for (const bool screen : {false, true}) {
                drawArtworkDot(fast.data(), width, height, o[0], o[1], o[2], o[3], {0.7f, 0.2f, 1.0f},
                               0.6, screen);
                drawArtworkDotBaseline(baseline.data(), width, height, o[0], o[1], o[2], o[3],
                                       {0.7f, 0.2f, 1.0f}, 0.6, screen);
                drawArtworkDotReference(plain.data(), width, height, o[0], o[1], o[2], o[3],
                                        {0.7f, 0.2f, 1.0f}, 0.6, screen);
            }
        }
        EXPECT_EQ(std::memcmp(fast.storage.data(), plain.storage.data(),
                              fast.storage.size() * sizeof(float)),
                  0);
        EXPECT_EQ(std::memcmp(baseline.storage.data(), plain.storage.data(),
                              baseline.storage.size() * sizeof(float)),
                  0);
        EXPECT_TRUE(fast.guardsIntact());
        EXPECT_TRUE(baseline.guardsIntact());
    }
}

}  // namespace
