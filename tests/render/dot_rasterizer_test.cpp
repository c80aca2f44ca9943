#include "render/dot_rasterizer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/glow.h"
#include "render/placement.h"
#include "render/procedural_lines.h"
#include "tests/render/guarded_buffer.h"

namespace {

constexpr Rgb kOutline{0.62f, 0.68f, 0.95f};

DotCanvas canvasOf(GuardedBuffer& b, double outline) {
    return DotCanvas{b.data(), b.width, b.height, outline, kOutline};
}

TEST(DrawDot, SolidCentreAndAntialiasedEdge) {
    GuardedBuffer b(21, 21);
    drawDot(canvasOf(b, 0.0), 10.5, 10.5, 2.0, 0.0, {1.0f, 0.5f, 0.25f}, 1.0, false);
    const float* centre = b.pixel(10, 10);
    EXPECT_EQ(centre[0], 1.0f);
    EXPECT_EQ(centre[1], 0.5f);
    EXPECT_EQ(centre[3], 1.0f);
    // Column 12 is 2 px from the centre (coverage 0.5); nothing reaches
    // 2.375 px, so column 13, 3 px away, stays empty.
    EXPECT_NEAR(b.pixel(12, 10)[3], 0.5f, 1e-6);
    EXPECT_EQ(b.pixel(13, 10)[3], 0.0f);
    EXPECT_TRUE(b.guardsIntact());
}

TEST(DrawDot, TinyDotsFadeInsteadOfShrinking) {
    GuardedBuffer tiny(4, 4), small(4, 4);
    drawDot(canvasOf(tiny, 0.0), 2.0, 2.0, 0.1, 0.0, {1, 1, 1}, 1.0, false);
    drawDot(canvasOf(small, 0.0), 2.0, 2.0, 0.35, 0.0, {1, 1, 1}, 1.0, false);
    const double fade = (0.1 / 0.35) * (0.1 / 0.35);
    EXPECT_NEAR(tiny.pixel(1, 1)[3], fade * small.pixel(1, 1)[3], 1e-7);
    EXPECT_GT(small.pixel(1, 1)[3], 0.0f);
}

TEST(DrawDot, BlurDimsTheDotAndRemovesItsOutline) {
    // radius 5, blur 2: re = 6, alpha x min(25/36 + 0.15, 1); the outline
    // factor 1 - min(blur, 1) is 0, so the dot keeps its own colour.
    GuardedBuffer b(30, 30);
    drawDot(canvasOf(b, 1.0), 15.0, 15.0, 5.0, 2.0, {0.0f, 0.0f, 0.0f}, 1.0, false);
    const float* centre = b.pixel(15, 15);
    EXPECT_NEAR(centre[3], 25.0 / 36.0 + 0.15, 1e-6);
    for (int x = 0; x < 30; ++x) ASSERT_EQ(b.pixel(x, 15)[2], 0.0f) << x;
}

TEST(DrawDot, OutlineOnlyAboveOnePointTwoPixels) {
    struct Case {
        const char* name;
        double radius;
        bool additive;
        bool outlined;
    };
    const Case cases[] = {
        {"radius exactly 1.2", 1.2, false, false},
        {"radius 1.3", 1.3, false, true},
        {"large dot", 4.0, false, true},
        {"additive dots never", 4.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer b(12, 12);
        drawDot(canvasOf(b, 1.0), 6.5, 6.5, c.radius, 0.0, {0.0f, 0.0f, 0.0f}, 1.0, c.additive);
        float blue = 0.0f;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) blue = std::max(blue, b.pixel(x, y)[2]);
        EXPECT_EQ(blue > 0.0f, c.outlined);
    }
}

TEST(DrawDot, AdditiveAddsColourAndHalfTheCoverage) {
    GuardedBuffer b(9, 9);
    float* p = b.pixel(4, 4);
    p[0] = 0.25f;
    p[3] = 0.5f;
    drawDot(canvasOf(b, 1.0), 4.5, 4.5, 2.0, 0.0, {0.5f, 0.25f, 0.0f}, 0.8, true);
    EXPECT_FLOAT_EQ(p[0], 0.25f + 0.8f * 0.5f);
    EXPECT_FLOAT_EQ(p[1], 0.8f * 0.25f);
    EXPECT_FLOAT_EQ(p[3], 0.5f + 0.4f);
    drawDot(canvasOf(b, 1.0), 4.5, 4.5, 2.0, 0.0, {0.5f, 0.25f, 0.0f}, 0.8, true);
    EXPECT_EQ(p[3], 1.0f);  // alpha saturates at 1
}

TEST(DrawDot, FaintDotsDrawNothing) {
    GuardedBuffer b(8, 8);
    drawDot(canvasOf(b, 1.0), 4, 4, 3.0, 0.0, {1, 1, 1}, 0.0005, false);
    drawDot(canvasOf(b, 1.0), 4, 4, 3.0, 0.0, {1, 1, 1}, -1.0, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(b.pixel(x, y)[3], 0.0f);
}

TEST(DrawDot, ExtremeInputStaysInsideTheBuffer) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x, y, radius, blur;
    };
    // Size 2000 % and dot size 1000 % make dots of many thousand pixels.
    const Case cases[] = {
        {"covers the whole buffer", 5, 5, 5e5, 0},
        {"huge blur", 5, 5, 1, 1e9},
        {"far off the buffer", -1e15, 1e15, 3, 0},
        {"on the last pixel", 9.99, 9.99, 2, 0},
        {"infinite radius", 3, 3, inf, 0},
        {"not a number", 3, nan, 2, 0},
        {"negative blur", 5, 5, 3, -0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer b(10, 10);
        drawDot(canvasOf(b, 1.0), c.x, c.y, c.radius, c.blur, {1, 1, 1}, 1.0, false);
        drawDot(canvasOf(b, 1.0), c.x, c.y, c.radius, c.blur, {1, 1, 1}, 1.0, true);
        EXPECT_TRUE(b.guardsIntact());
    }
}

TEST(DrawDot, ProceduralLinesPastTheSliderLimitsStayInsideTheBuffer) {
    // Size 2000 %, dot size 1000 %, 400 lines, depth blur 500 % and a huge
    // glow radius, as expressions can drive them: dots many times the size
    // of the 64 x 36 buffer, centred far outside it.
    RenderSettings s;
    s.lineCount = 400;
    s.staggerSeed = 3;
    s.dottedSpread = 3.0;
    s.riseLength = 3.0;
    s.verticalScale = 3.0;
    s.wobble = 5.0;
    s.endVariation = 3.0;
    s.lightOn = true;
    s.surfaceRelief = 5.0;
    s.sizePixels = 64 * 20.0;
    s.dotSize = 10.0;
    s.depthBlur = 5.0;
    s.centerX = 32;
    s.centerY = 18;
    s.rotation = 0.3;
    s.glowAmount = 5.0;
    s.glowRadius = 1e9;
    s.resolutionScale = 1.0;
    for (Rgb& c : s.palette) c = {0.9f, 0.8f, 0.7f};

    GuardedBuffer b(64, 36);
    const DotCanvas canvas = canvasOf(b, 1.0);
    const Placement place = makePlacement(s, kProceduralCenterY);
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        for (int k = 0; k < kLineSampleCount; k += 60) {
            const double t = static_cast<double>(k) / kLineSampleSegments;
            const DotSample d = sampleLineProfile(line, t);
            const BufferPoint p = placePoint(place, line.points[k].x, line.points[k].y);
            drawDot(canvas, p.px, p.py, line.sizeFactor * d.size * s.dotSize * s.sizePixels,
                    d.blur * s.depthBlur * s.sizePixels, line.color, 0.9, k % 120 == 0);
        }
    }
    applyGlow(s, b.data(), b.width, b.height);
    EXPECT_TRUE(b.guardsIntact());
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(b.pixel(x, y)[c]));
}

}  // namespace
