#include "render/classic_shading.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A straight horizontal line across the middle of procedural space, lit
// from straight above its middle, with normals facing the viewer.
ProceduralLine straightLine() {
    ProceduralLine line;
    line.profile = interpolateProfile(0.5);
    line.riseFraction = 0.5;
    line.length = 0.8;
    for (int k = 0; k < kLineSampleCount; ++k) {
        line.points.push_back({0.1 + 0.8 * k / kLineSampleSegments, kProceduralCenterY});
        line.normals.push_back({0.0, 0.0, -1.0});
    }
    return line;
}

RenderSettings litSettings() {
    RenderSettings s;
    s.lightOn = true;
    s.verticalScale = 1.0;
    s.surfaceRelief = 0.0;
    s.lightColor = {1.0f, 1.0f, 1.0f};
    s.lightIntensity = 1.0;
    s.ambient = 0.1;
    s.diffuse = 0.7;
    s.specular = 0.4;
    s.shininess = 10.0;
    return s;
}

// Light above the middle of the line and the viewer in front of it.
constexpr ClassicLight kAbove{0.0, 0.0, -1.0, -2.5};

TEST(ShadeClassicDot, AmbientOnlyScalesTheColour) {
    RenderSettings s = litSettings();
    s.diffuse = 0.0;
    s.specular = 0.0;
    s.ambient = 0.5;
    const Rgb c = shadeClassicDot(s, straightLine(), 0.3, {0.2f, 0.4f, 0.8f}, kAbove);
    EXPECT_FLOAT_EQ(c[0], 0.1f);
    EXPECT_FLOAT_EQ(c[1], 0.2f);
    EXPECT_FLOAT_EQ(c[2], 0.4f);
}

TEST(ShadeClassicDot, SurfaceModelFacingTheLightIsFullyLit) {
    // At the middle of the line, normal, light and half vector all point at
    // the viewer: diffuse 1, highlight 1.
    RenderSettings s = litSettings();
    s.fiberShine = 0.0;
    const Rgb c = shadeClassicDot(s, straightLine(), 0.5, {0.5f, 0.5f, 0.5f}, kAbove);
    EXPECT_NEAR(c[0], 0.4 + 0.5 * (0.7 + 0.1), 1e-6);
}

TEST(ShadeClassicDot, FibreModelIgnoresTheNormal) {
    // Full "Fiber Shine": only the line direction counts, so turning the
    // normals away changes nothing. The light is at right angles to the
    // fibre: sinL = sinH = 1.
    RenderSettings s = litSettings();
    s.fiberShine = 1.0;
    ProceduralLine turned = straightLine();
    for (Vec3& n : turned.normals) n = {0.0, -0.6, -0.8};
    const Rgb a = shadeClassicDot(s, straightLine(), 0.5, {0.5f, 0.5f, 0.5f}, kAbove);
    const Rgb b = shadeClassicDot(s, turned, 0.5, {0.5f, 0.5f, 0.5f}, kAbove);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(a[ch], b[ch], 1e-6);
    EXPECT_NEAR(a[0], 0.4 + 0.5 * (0.7 + 0.1), 1e-6);
}

TEST(ShadeClassicDot, OutOfRangeParameterOrMissingNormalsAreSafe) {
    const RenderSettings s = litSettings();
    const ProceduralLine line = straightLine();
    const Rgb colour{0.3f, 0.3f, 0.3f};
    EXPECT_EQ(shadeClassicDot(s, line, -5.0, colour, kAbove),
              shadeClassicDot(s, line, 0.0, colour, kAbove));
    EXPECT_EQ(shadeClassicDot(s, line, 9.0, colour, kAbove),
              shadeClassicDot(s, line, 1.0, colour, kAbove));
    const Rgb nan = shadeClassicDot(s, line, std::nan(""), colour, kAbove);
    EXPECT_TRUE(std::isfinite(nan[0]));
    ProceduralLine bare = line;
    bare.normals.clear();
    EXPECT_EQ(shadeClassicDot(s, bare, 0.5, colour, kAbove), colour);
}

}  // namespace
