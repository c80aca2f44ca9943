#include "render/artwork_dot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// `v` rounded to a float through memory, which no optimiser sees through.
float storedAsFloat(double v) {
    volatile float stored = static_cast<float>(v);
    return stored;
}

// The lit colour worked out step by step as the lighting rule states it,
// each channel rounded to a float where the rule keeps one.
Rgb litByTheRule(const RenderSettings& s, double lightU, double lightV, double x, double y,
                 const std::array<double, 3>& normal, Rgb c) {
    const float peak = std::max({c[0], c[1], c[2]});
    for (float& ch : c) ch = storedAsFloat(ch * s.brightness);
    const double d[3] = {lightU - x, lightV - y, s.lightDepth};
    const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double l[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    const double hz = l[2] - 1.0;
    const double hLen = std::sqrt(l[0] * l[0] + l[1] * l[1] + hz * hz);
    const double h[3] = {l[0] / hLen, l[1] / hLen, hz / hLen};
    const double nLen = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double n[3] = {normal[0] / nLen, normal[1] / nLen, normal[2] / nLen};
    const double nl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
    const double nh = n[0] * h[0] + n[1] * h[1] + n[2] * h[2];
    const double sinL = std::sqrt(std::max(0.0, 1.0 - nl * nl));
    const double sinH = std::sqrt(std::max(0.0, 1.0 - nh * nh));
    const double spec = std::pow(sinH, 2.0 * s.shininess);
    const double att = std::exp(-(dist * dist) / (s.lightRadius * s.lightRadius));
    const double g = std::clamp((peak - 0.04) / 0.26, 0.0, 1.0);
    const double gate = g * g * (3.0 - 2.0 * g);
    const double diffuse = sinL * s.diffuse * s.lightIntensity * att + s.ambient;
    const double specular = gate * spec * s.specular * s.lightIntensity * att;
    for (int i = 0; i < 3; ++i) c[i] = static_cast<float>(s.lightColor[i] * specular + c[i] * diffuse);
    return c;
}

TEST(ShadeArtworkDot, LitColourIsTheRuleBitForBit) {
    // Every channel of every case: the brightened channel must reach the
    // lighting as the float it was rounded to, and the light's direction is
    // the light vector divided by its length.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        RenderSettings s = litSettings();
        s.brightness = 0.5 + unit(random);
        s.lightDepth = 0.1 + unit(random);
        s.lightRadius = 0.5 + unit(random);
        s.ambient = 0.3 * unit(random);
        s.diffuse = unit(random);
        s.specular = unit(random);
        s.lightColor = {static_cast<float>(unit(random)), 1.0f, 0.7f};
        const std::array<double, 3> normal{unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
        const Rgb colour{static_cast<float>(unit(random)), static_cast<float>(unit(random)),
                         static_cast<float>(unit(random))};
        const double u = unit(random), v = unit(random), x = unit(random), y = unit(random);
        ASSERT_EQ(shadeArtworkDot(s, u, v, x, y, normal, colour),
                  litByTheRule(s, u, v, x, y, normal, colour))
            << "case " << k;
    }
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

// Seeded uniform draws for the randomised comparisons.
struct SeededDraws {
    explicit SeededDraws(std::uint64_t seed) : rng(seed) {}
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
    double pick(double lo, double hi) { return lo + (hi - lo) * unit(); }
    std::mt19937_64 rng;
};

// The fast rasterizer, with and without 256-bit units, decides most pixels on
// squared distances and works on several pixels at a time; it must leave the
// buffer bit for bit as the plain rule does. The
// dots stack up on a buffer that already holds colour (some of it above 1,
// some pixels empty), so screen and over meet every kind of pixel below.
TEST(DrawArtworkDot, FastPathMatchesThePlainRuleBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SeededDraws draw(20261220);
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{64, 3}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        GuardedBuffer fast(width, height), baseline(width, height), plain(width, height);
        for (int i = 0; i < width * height * 4; ++i) {
            const float v = draw.unit() < 0.3 ? 0.0f : static_cast<float>(draw.pick(0.0, 1.3));
            fast.data()[i] = baseline.data()[i] = plain.data()[i] = v;
        }
        for (int n = 0; n < 3000; ++n) {
            const double px = draw.pick(-8.0, width + 8.0);
            const double py = draw.pick(-8.0, height + 8.0);
            const double radius = draw.unit() < 0.8 ? draw.pick(0.0, 4.0) : draw.pick(0.0, 40.0);
            const double blur = draw.unit() < 0.5 ? 0.0 : draw.pick(0.0, 15.0);
            const Rgb colour = {static_cast<float>(draw.pick(0.0, 1.5)), static_cast<float>(draw.pick(0.0, 1.0)),
                                static_cast<float>(draw.pick(0.0, 1.0))};
            const double alpha = draw.pick(0.0, 1.2);
            const bool screen = draw.unit() < 0.5;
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


// Every instruction set the processor has, drawn band by band into bands
// that hold only their own rows (each in guarded storage, so a write past a
// band's rows or the buffer's ends shows), must give the reference's buffer
// bit for bit. The buffer below holds empty, partly covered, opaque and
// over-bright pixels, so screen dots meet every kind of pixel. Buffer widths
// around the vector widths put box ends at every lane and the buffer's
// right end inside a vector.
TEST(DrawArtworkDot, EveryPathInBandsMatchesThePlainRule) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SeededDraws draw(20261221);

    // Dots of every kind the renderers draw and some they never should.
    std::vector<ArtworkDotArgs> dots;
    const auto add = [&](double px, double py, double radius, double blur, double alpha) {
        const Rgb colour = {static_cast<float>(draw.pick(0.0, 1.5)),
                            static_cast<float>(draw.pick(0.0, 1.0)),
                            static_cast<float>(draw.pick(0.0, 1.0))};
        dots.push_back({px, py, radius, blur, alpha, colour, draw.unit() < 0.5});
    };
    for (int n = 0; n < 1500; ++n) {
        const double kind = draw.unit();
        const double radius = kind < 0.4   ? draw.pick(1.2, 2.5)    // artwork dots
                              : kind < 0.6 ? draw.pick(2.5, 6.0)    // head and pulse glows
                              : kind < 0.7 ? draw.pick(0.0, 0.35)   // fading dots
                              : kind < 0.9 ? draw.pick(6.0, 34.0)   // boxes around 64 columns
                                           : draw.pick(0.0, 4.0);
        const double blur = draw.unit() < 0.5 ? 0.0 : draw.pick(0.0, 8.0);
        add(draw.pick(-12.0, 82.0), draw.pick(-12.0, 52.0), radius, blur, draw.pick(0.0, 1.2));
    }
    // Sizes and positions where the squared distances, the spans or the box
    // conversion meet their limits.
    const double odd[][4] = {{5, 5, 1e6, 0},     {5, 5, 1, 1e9},       {3, 3, inf, 0},
                             {nan, 3, 2, 0},     {3, nan, 2, 0},       {3, 3, nan, 0},
                             {3, 3, 2, nan},     {3, 3, -5, 0},        {3, 3, 2, -0.6},
                             {3, 3, 4, -3},      {0.5, 0.5, 0, 0},     {-1.4, 2, 2, 0},
                             {2, 1e300, 3, 0},   {1e200, 3, 1e201, 0}, {-1e200, 3, 1e201, 0},
                             {3, 3, 1e160, 0},   {31.5, 7, 31.6, 0},   {32, 7, 31.63, 0.1}};
    for (const auto& o : odd) add(o[0], o[1], o[2], o[3], 0.6);
    add(4, 4, 2, 0, inf);

    const DotUnits allUnits[] = {DotUnits::baseline, DotUnits::wide256, DotUnits::wide512};
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{4, 9},
                                        std::pair{7, 20}, std::pair{8, 8}, std::pair{9, 3},
                                        std::pair{13, 31}, std::pair{16, 17}, std::pair{17, 40},
                                        std::pair{63, 12}, std::pair{66, 35}, std::pair{70, 40}}) {
        std::vector<float> below(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < below.size(); i += 4) {
            const double kind = draw.unit();
            const float a = kind < 0.3   ? 0.0f
                            : kind < 0.5 ? 1.0f
                                         : static_cast<float>(draw.pick(0.0, 1.2));
            // Premultiplied, some channels above the alpha; colour over no alpha.
            for (int c = 0; c < 3; ++c) {
                below[i + c] = static_cast<float>(draw.pick(0.0, 1.3)) * (a > 0 ? a : 1.0f);
            }
            below[i + 3] = a;
        }
        GuardedBuffer plain(width, height);
        std::copy(below.begin(), below.end(), plain.data());
        for (const ArtworkDotArgs& d : dots) {
            drawArtworkDotReference(plain.data(), width, height, d.px, d.py, d.radius, d.blur,
                                    d.color, d.alpha, d.screen);
        }
        for (const DotUnits units : allUnits) {
            if (!dotUnitsAvailable(units)) continue;
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", units "
                                            << static_cast<int>(units));
            std::vector<float> frame = below;
            const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
            // Bands of one row up to more than the buffer, split anew each time.
            for (int first = 0; first < height;) {
                const int rows = 1 + static_cast<int>(draw.unit() * 9.0);
                const int last = std::min(height - 1, first + rows - 1);
                GuardedBuffer band(width, last - first + 1);
                std::copy(frame.begin() + first * rowFloats, frame.begin() + (last + 1) * rowFloats,
                          band.data());
                for (const ArtworkDotArgs& d : dots) {
                    drawArtworkDotInBandWith(units, band.data(), width, height, first, last, d);
                }
                ASSERT_TRUE(band.guardsIntact()) << "rows " << first << ".." << last;
                std::copy(band.data(), band.data() + (last - first + 1) * rowFloats,
                          frame.begin() + first * rowFloats);
                first = last + 1;
            }
            EXPECT_EQ(std::memcmp(frame.data(), plain.data(), frame.size() * sizeof(float)), 0);
        }
    }
}


// Dots drawn in one band that holds all their rows: boxes of 17 to 23
// columns and as many rows hold more pixels than the rasterizers sort at a
// time, so their rows go through in several batches. Some reach past the
// right end of a row whose end lies inside a quad of pixels, over empty and
// covered pixels alike.
TEST(DrawArtworkDot, TallDotsInOneBandMatchThePlainRule) {
    constexpr int width = 37, height = 45;
    std::vector<float> below(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < below.size(); i += 4) {
        const float a = (i / 4) % 3 == 0 ? 0.0f : 0.25f * static_cast<float>((i / 4) % 5);
        below[i] = below[i + 1] = below[i + 2] = 0.6f;
        below[i + 3] = a;
    }
    GuardedBuffer plain(width, height);
    std::copy(below.begin(), below.end(), plain.data());
    std::vector<ArtworkDotArgs> dots;
    for (const double radius : {8.3, 9.6, 10.2, 11.1}) {
        for (const double px : {18.0, 30.7, 36.2}) {
            for (const bool screen : {false, true}) {
                dots.push_back({px + 0.37 * radius, 22.4, radius, radius - 8.0, 0.7,
                                {0.9f, 0.3f, 0.5f}, screen});
            }
        }
    }
    for (const ArtworkDotArgs& d : dots) {
        drawArtworkDotReference(plain.data(), width, height, d.px, d.py, d.radius, d.blur,
                                d.color, d.alpha, d.screen);
    }
    for (const DotUnits units : {DotUnits::baseline, DotUnits::wide256, DotUnits::wide512}) {
        if (!dotUnitsAvailable(units)) continue;
        SCOPED_TRACE(testing::Message() << "units " << static_cast<int>(units));
        GuardedBuffer frame(width, height);
        std::copy(below.begin(), below.end(), frame.data());
        for (const ArtworkDotArgs& d : dots) {
            drawArtworkDotInBandWith(units, frame.data(), width, height, 0, height - 1, d);
        }
        EXPECT_TRUE(frame.guardsIntact());
        EXPECT_EQ(std::memcmp(frame.data(), plain.data(), below.size() * sizeof(float)), 0);
    }
}

#if defined(__linux__)
// Pixels outside the buffer are never touched, not even read and written
// back unchanged: a buffer that ends where an inaccessible page begins takes
// dots over its last pixels on every path, at widths that leave the last
// row's end inside a vector of pixels.
TEST(DrawArtworkDot, NothingPastTheBufferEndIsTouched) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (const int width : {1, 5, 6, 7, 13, 66}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int height = 9;
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4 * sizeof(float);
        const std::size_t mapped = (bytes + page - 1) / page * page + page;
        void* region =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(region, MAP_FAILED);
        char* guard = static_cast<char*>(region) + mapped - page;
        ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
        float* buffer = reinterpret_cast<float*>(guard - bytes);
        std::fill(buffer, buffer + static_cast<std::size_t>(width) * height * 4, 0.5f);
        for (const DotUnits units : {DotUnits::baseline, DotUnits::wide256, DotUnits::wide512}) {
            for (const double radius : {0.5, 1.7, 4.0, 9.0}) {
                for (const bool screen : {false, true}) {
                    const ArtworkDotArgs dot{width - 0.3, height - 0.4, radius, 0.0, 0.9,
                                             {0.2f, 0.4f, 0.8f}, screen};
                    drawArtworkDotInBandWith(units, buffer, width, height, 0, height - 1, dot);
                }
            }
        }
        EXPECT_GT(buffer[static_cast<std::size_t>(width) * height * 4 - 1], 0.5f);
        munmap(region, mapped);
    }
}
#endif

}  // namespace
