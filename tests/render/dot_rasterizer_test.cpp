/*
 * Tests dot drawing first with small dots whose pixels can be worked out by hand, then with
 * extreme sizes and positions that must leave the guard zones around the pixels intact. The later
 * tests take drawDotReference as the rule and require drawDot and drawDotBaseline to give the same
 * bits. A dot drawn band by band with drawDotInBand must in turn equal the one drawn whole, and
 * dotRows must name the rows a dot can change. Starting pixels come from a seed, so competing
 * draws begin from identical buffers.
 */
#include "render/dot_rasterizer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/glow.h"
#include "render/line_random.h"
#include "render/placement.h"
#include "render/procedural_lines.h"
#include "tests/render/guarded_buffer.h"

namespace {

// The blue part is well above 0, so when a black dot is drawn on an empty buffer, blue in a pixel
// can come only from the outline.
constexpr Rgb kOutline{0.62f, 0.68f, 0.95f};

// The canvas points into the buffer's own pixels, so the buffer has to outlive it. The size is
// copied, which lets the band test change the height afterwards.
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
    // The fade is the ratio of the areas, about 0.082 here: below a radius of 0.35 the disc keeps
    // its size and loses alpha instead.
    const double fade = (0.1 / 0.35) * (0.1 / 0.35);
    EXPECT_NEAR(tiny.pixel(1, 1)[3], fade * small.pixel(1, 1)[3], 1e-7);
    // Pixel (1, 1) has its centre 0.707 px from the dot, just within the reach of 0.35 + 0.375 =
    // 0.725. Without this check the comparison above would also pass if both pixels were empty.
    EXPECT_GT(small.pixel(1, 1)[3], 0.0f);
}

TEST(DrawDot, BlurDimsTheDotAndRemovesItsOutline) {
    // radius 5, blur 2: re = 6, alpha x min(25/36 + 0.15, 1); the outline
    // factor 1 - min(blur, 1) is 0, so the dot keeps its own colour.
    GuardedBuffer b(30, 30);
    drawDot(canvasOf(b, 1.0), 15.0, 15.0, 5.0, 2.0, {0.0f, 0.0f, 0.0f}, 1.0, false);
    const float* centre = b.pixel(15, 15);
    EXPECT_NEAR(centre[3], 25.0 / 36.0 + 0.15, 1e-6);
    // Row 15 crosses the dot's edge on both sides, so a remaining outline would show up as blue
    // here.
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
        // The search covers the whole buffer because the place of the ring changes with the
        // radius.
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
    // The dot is centred on pixel (4, 4), so coverage is 1 and the sums are exact to follow: red
    // 0.25 + 0.4 = 0.65, green 0.2, alpha 0.5 + 0.4 = 0.9. The second dot would bring alpha to
    // 1.3, which is where the limit of 1 takes effect.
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
    // A negative alpha has to be rejected as well, since an additive blend with it would take
    // light away.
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
        // Both blends run on the same buffer, and what they leave in the pixels is not compared
        // here. The bit-for-bit test further down covers values for inputs of this kind.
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
    // The artwork is 1280 px wide on a 64 px buffer. With a dot size of 10, a relative dot size of
    // 0.01 already gives a radius of 128 px.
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
    // The placement and the lines are both derived from the settings, so all settings must be
    // filled in before this point.
    const Placement place = makePlacement(s, kProceduralCenterY);
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        for (int k = 0; k < kLineSampleCount; k += 60) {
            const double t = static_cast<double>(k) / kLineSampleSegments;
            const DotSample d = sampleLineProfile(line, t);
            const BufferPoint p = placePoint(place, line.points[k].x, line.points[k].y);
            // Profile sizes and blur are relative to the artwork, so both are scaled by sizePixels
            // to get pixels. Steps of 60 samples alternate the blend: k = 0 and 120 are additive,
            // k = 60 and 180 are drawn over.
            drawDot(canvas, p.px, p.py, line.sizeFactor * d.size * s.dotSize * s.sizePixels,
                    d.blur * s.depthBlur * s.sizePixels, line.color, 0.9, k % 120 == 0);
        }
    }
    // The glow runs after the dots so that it works on the large values they left, and before the
    // guard check so that its own writes are covered too.
    applyGlow(s, b.data(), b.width, b.height);
    EXPECT_TRUE(b.guardsIntact());
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(b.pixel(x, y)[c]));
}

// ---------------------------------------------------------------------------
// The fast rasterizer against the rule
// ---------------------------------------------------------------------------

struct DotCase {
    // The case tables fill these fields by position, so moving or inserting one silently shifts
    // the values after it. The outline is not an argument of the draw functions; it reaches them
    // through the canvas.
    double x, y, radius, blur, alpha;
    bool additive;
    double outline;
    Rgb color;
};

std::ostream& operator<<(std::ostream& os, const DotCase& c) {
    return os << "dot at (" << c.x << ", " << c.y << ") radius " << c.radius << " blur " << c.blur
              << " alpha " << c.alpha << (c.additive ? " additive" : " over") << " outline "
              << c.outline;
}

// Seeded content for the buffer under the dot: empty pixels, +0 and -0,
// partly and fully opaque colour, so every blend has something to work on.
void fillUnder(GuardedBuffer& b, std::uint64_t seed) {
    // The pixels start behind the front guard zone, and the loop covers exactly width x height of
    // them, so both guard zones keep their contents. The seed is a copy, so the caller can pass
    // the same one again and get the same pixels.
    float* p = b.data();
    const std::size_t n = static_cast<std::size_t>(b.width) * b.height;
    for (std::size_t i = 0; i < n; ++i, p += 4) {
        const double kind = nextRandom(seed);
        if (kind < 0.25) {
            p[0] = p[1] = p[2] = p[3] = 0.0f;
        } else if (kind < 0.35) {
            p[0] = p[1] = p[2] = p[3] = -0.0f;
        } else {
            // Of all pixels about 25 % are +0, 10 % are -0, 15 % are opaque and the remaining half
            // have a random alpha. Colour is multiplied by alpha, so the content is premultiplied.
            const auto A = static_cast<float>(kind < 0.5 ? 1.0 : nextRandom(seed));
            for (int c = 0; c < 3; ++c) p[c] = A * static_cast<float>(nextRandom(seed));
            p[3] = A;
        }
    }
}

// Seeded dots over and around a width x height buffer: sub-pixel and
// pixel-aligned positions (aligned ones put pixel centres exactly on the
// edges of coverage and ring), radii up to 40 px, blur up to 12, outlined
// or not, additive or over, faint, normal and over-bright alpha.
std::vector<DotCase> randomDots(int width, int height, int count, std::uint64_t seed) {
    std::vector<DotCase> dots;
    // The lambda advances the same seed as the direct nextRandom calls. Adding, removing or
    // reordering a draw therefore changes all the dots that follow.
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * nextRandom(seed); };
    for (int n = 0; n < count; ++n) {
        DotCase d{};
        const bool aligned = nextRandom(seed) < 0.3;
        d.x = pick(-12.0, width + 12.0);
        d.y = pick(-12.0, height + 12.0);
        const double size = nextRandom(seed);
        // One dot in ten is around or below the radius where fading sets in, seven in ten are up
        // to 6 px and two in ten are large.
        d.radius = size < 0.1 ? pick(0.0, 0.4) : size < 0.8 ? pick(0.4, 6.0) : pick(6.0, 40.0);
        d.blur = nextRandom(seed) < 0.5 ? 0.0 : pick(0.0, nextRandom(seed) < 0.5 ? 1.2 : 12.0);
        if (aligned) {
            // Halves, quarters and eighths are exact in binary, and so is the edge half-width of
            // 0.375. Distances along a row or column through the centre can thus equal the edge
            // exactly: a radius of 1.2 becomes 1.25, which ends at 1.625.
            d.x = std::round(d.x * 2.0) / 2.0;
            d.y = std::round(d.y * 4.0) / 4.0;
            d.radius = std::round(d.radius * 8.0) / 8.0;
            d.blur = std::round(d.blur * 4.0) / 4.0;
        }
        const double a = nextRandom(seed);
        // The lowest tenth straddles the limit below which nothing is drawn; the top 15 % go past
        // 1, up to 3.
        d.alpha = a < 0.1 ? pick(0.0, 0.002) : a < 0.85 ? pick(0.002, 1.0) : pick(1.0, 3.0);
        d.additive = nextRandom(seed) < 0.25;
        d.outline = nextRandom(seed) < 0.5 ? 0.0 : pick(0.05, 1.5);
        for (float& c : d.color) c = static_cast<float>(pick(0.0, 1.2));
        dots.push_back(d);
    }
    return dots;
}

using DrawFn = void (*)(const DotCanvas&, double, double, double, double, const Rgb&, double, bool);

// The whole storage, guard zones included, after drawing `d` with `draw`
// over the seeded content.
std::vector<float> drawnWith(DrawFn draw, const DotCase& d, int width, int height,
                             std::uint64_t seed) {
    // A fresh buffer is filled from the seed on each call, so two draw functions given the same
    // seed start from the same bits.
    GuardedBuffer b(width, height);
    fillUnder(b, seed);
    draw(canvasOf(b, d.outline), d.x, d.y, d.radius, d.blur, d.color, d.alpha, d.additive);
    return b.storage;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing bytes tells -0 from +0, which == would treat as equal, and accepts a NaN that
    // matches bit for bit, which == would reject. The size is compared first so that memcmp cannot
    // read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Dots whose numbers go wrong: NaN and infinite positions and sizes, dots
// far off the buffer, edges too narrow for the fast decisions (negative
// blur), infinite alpha.
std::vector<DotCase> extremeDots(int width, int height) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For the odd sizes used by the callers this is the centre of the middle pixel: a width of 5
    // gives 2.5.
    const double cx = width * 0.5, cy = height * 0.5;
    const Rgb c{0.7f, 0.4f, 0.9f};
    // Several entries sit exactly on a limit. At x = -3.5 a radius of 4 passes through the centre
    // of column 0 at 0.5, while at y = -2.375 a radius of 2 reaches 2.375 px and ends at 0, half a
    // pixel short of the first row's centre.
    std::vector<DotCase> dots = {
        {nan, cy, 3, 0, 1, false, 1, c},        {cx, nan, 3, 0, 1, false, 1, c},
        {inf, cy, 3, 0, 1, false, 1, c},        {cx, -inf, 3, 0, 1, true, 0, c},
        {cx, cy, nan, 0, 1, false, 1, c},       {cx, cy, 3, nan, 1, false, 1, c},
        {cx, cy, inf, 0, 1, false, 1, c},       {cx, cy, 3, inf, 1, false, 1, c},
        {cx, cy, 3, 0, nan, false, 1, c},       {cx, cy, 3, 0, inf, false, 1, c},
        {cx, cy, 5e5, 0, 0.8, false, 1, c},     {cx, cy, 2, 1e9, 0.8, false, 1, c},
        {-1e15, 1e15, 3, 0, 1, false, 1, c},    {1e15, cy, 1e15, 0, 0.5, false, 1, c},
        {cx, cy, 3, -0.5, 0.9, false, 1, c},    {cx, cy, 3, -0.25, 0.9, true, 0, c},
        {cx, cy, 4, -2.0, 0.9, false, 1, c},    {cx + 0.3, cy, 4, 0.2, 0.9, false, inf, c},
        {-3.5, cy, 4, 0, 1, false, 0.7, c},     {width + 3.5, cy, 4, 0, 1, true, 0, c},
        {cx, -0.375 - 2.0, 2, 0, 1, false, 0, c}, {cx, height + 2.375, 2, 0, 1, false, 0, c},
        // The disc begins just past the last column: that column lies a
        // hair beyond the reach and the next, off the buffer, is covered.
        {width + 1.875 + 1e-7, std::floor(cy) + 0.5, 2, 0, 1, false, 0, c},
        {width + 1.875 + 1e-7, std::floor(cy) + 0.5, 2, 0, 1, true, 0, c},
        {width + 2.375 + 1e-7, std::floor(cy) + 0.5, 2.5, 0, 1, false, 1, c},
    };
    return dots;
}

TEST(DrawDotFast, MatchesTheRuleBitForBit) {
    const int sizes[] = {1, 5, 61};
    std::uint64_t seed = 20240611;
    for (int width : sizes) {
        for (int height : sizes) {
            std::vector<DotCase> dots = randomDots(width, height, 150, seed++);
            const std::vector<DotCase> extreme = extremeDots(width, height);
            dots.insert(dots.end(), extreme.begin(), extreme.end());
            for (const DotCase& d : dots) {
                SCOPED_TRACE(testing::Message() << d << " in " << width << " x " << height);
                // The seed is kept in a variable because all three draws need the same starting
                // pixels, while the next dot gets new ones.
                const std::uint64_t under = seed++;
                const std::vector<float> want = drawnWith(drawDotReference, d, width, height, under);
                ASSERT_TRUE(sameBits(drawnWith(drawDot, d, width, height, under), want));
                ASSERT_TRUE(sameBits(drawnWith(drawDotBaseline, d, width, height, under), want));
            }
        }
    }
}

TEST(DrawDotFast, CoverageThatRoundsToZeroStillBlends) {
    // A dot of radius 0 fades to alpha 0: the pixels it reaches still take
    // the blend, which turns -0 into +0, and the fast path must do the same.
    const DotCase cases[] = {
        {2.5, 2.5, 0.0, 0.0, 1.0, false, 0.0, {1, 1, 1}},
        {2.5, 2.5, 0.0, 0.0, 1.0, true, 0.0, {1, 1, 1}},
        {2.0, 2.5, 0.0, 0.0, 1.0, false, 0.0, {1, 1, 1}},
        {2.2, 2.9, 1e-30, 0.0, 1.0, false, 1.0, {1, 1, 1}},
    };
    for (const DotCase& d : cases) {
        SCOPED_TRACE(testing::Message() << d);
        std::vector<float> want;
        // The reference has to come first: the first result becomes the expected one for the other
        // two.
        for (DrawFn draw : {drawDotReference, drawDot, drawDotBaseline}) {
            GuardedBuffer b(5, 5);
            // With -0 everywhere, the sign bit records which pixels were blended. A pixel blended
            // without need differs from the reference just as a skipped one does.
            for (int i = 0; i < 5 * 5 * 4; ++i) b.data()[i] = -0.0f;
            draw(canvasOf(b, d.outline), d.x, d.y, d.radius, d.blur, d.color, d.alpha, d.additive);
            if (want.empty()) {
                want = b.storage;
                // All four dots reach pixel (2, 2), so a cleared sign bit proves that the
                // reference did blend there. The radius of 1e-30 fades to roughly 8e-60, which is
                // 0 as a float.
                EXPECT_FALSE(std::signbit(b.pixel(2, 2)[0]));
            }
            ASSERT_TRUE(sameBits(b.storage, want));
        }
    }
}

TEST(DrawDotFast, BandsTogetherDrawTheWholeDot) {
    const int sizes[] = {1, 5, 61};
    const int bandRows[] = {1, 7, 17};
    std::uint64_t seed = 77;
    for (int width : sizes) {
        for (int height : sizes) {
            std::vector<DotCase> dots = randomDots(width, height, 60, seed++);
            const std::vector<DotCase> extreme = extremeDots(width, height);
            dots.insert(dots.end(), extreme.begin(), extreme.end());
            for (const DotCase& d : dots) {
                const std::uint64_t under = seed++;
                GuardedBuffer before(width, height);
                fillUnder(before, under);
                const std::vector<float> whole = drawnWith(drawDot, d, width, height, under);
                const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
                // These start as an empty range, and they are read further down only if dotRows
                // reports that the dot draws.
                int first = 0, last = -1;
                const DotCanvas frame = canvasOf(before, d.outline);
                const bool draws =
                    dotRows(frame, d.x, d.y, d.radius, d.blur, d.alpha, d.additive, first, last);
                for (int rows : bandRows) {
                    SCOPED_TRACE(testing::Message() << d << " in " << width << " x " << height
                                                    << ", bands of " << rows);
                    GuardedBuffer banded = before;
                    for (int b0 = 0; b0 < height; b0 += rows) {
                        // Band ends are inclusive and the last band may be shorter: 61 rows in
                        // bands of 17 end with rows 51 to 60.
                        const int b1 = std::min(height, b0 + rows) - 1;
                        // The band has storage for its own rows alone, so a write just above or
                        // below it lands in a guard zone instead of a neighbouring band.
                        GuardedBuffer band(width, b1 - b0 + 1);
                        std::memcpy(band.data(), banded.pixel(0, b0),
                                    band.storage.size() * sizeof(float) -
                                        2 * GuardedBuffer::kGuardFloats * sizeof(float));
                        DotCanvas c = canvasOf(band, d.outline);
                        // The canvas data begins at row b0, but the dot's position and the band
                        // limits are in rows of the whole frame. With the band's own height, rows
                        // 34 to 50 of a 61-row frame would count as lying below a 17-row buffer.
                        c.height = height;
                        drawDotInBand(c, b0, b1, d.x, d.y, d.radius, d.blur, d.color, d.alpha,
                                      d.additive);
                        ASSERT_TRUE(band.guardsIntact());
                        // Bands do not overlap, so each one starts from rows that no earlier band
                        // has written, and copying it back completes the frame piece by piece.
                        std::memcpy(banded.pixel(0, b0), band.data(),
                                    static_cast<std::size_t>(b1 - b0 + 1) * rowFloats *
                                        sizeof(float));
                    }
                    ASSERT_TRUE(sameBits(banded.storage, whole));
                }
                // Rows outside the dot's rows keep what they held; a dot
                // with no rows leaves the whole buffer alone.
                SCOPED_TRACE(testing::Message() << d << " in " << width << " x " << height);
                for (int j = 0; j < height; ++j) {
                    if (draws && first <= j && j <= last) continue;
                    // The result vector includes the front guard zone, so row j starts
                    // kGuardFloats further in than it does through pixel(). The comparison is by
                    // bytes because the seeded content contains -0.
                    ASSERT_EQ(std::memcmp(before.pixel(0, j),
                                          whole.data() + GuardedBuffer::kGuardFloats +
                                              static_cast<std::size_t>(j) * rowFloats,
                                          rowFloats * sizeof(float)),
                              0)
                        << "row " << j;
                }
            }
        }
    }
}

TEST(DotRows, AreTheRowsTheDiscReaches) {
    // Row j counts when its centre, j + 0.5, is within reach. For y = 10.5 and radius 2 the reach
    // is 8.125 to 12.875, giving rows 8 to 12. From y = -1.875 it ends exactly on 0.5 and includes
    // row 0; from -1.9 it ends at 0.475 and misses it.
    struct Case {
        const char* name;
        double y, radius, blur, alpha;
        bool draws;
        int first, last;
    };
    // An unblurred dot reaches re + 0.375 px; rows count by their centres.
    const Case cases[] = {
        {"radius 2 on a row centre", 10.5, 2.0, 0.0, 1.0, true, 8, 12},
        {"blurred by 2", 10.5, 2.0, 2.0, 1.0, true, 6, 14},
        {"clipped at the top", 0.5, 2.0, 0.0, 1.0, true, 0, 2},
        {"reaching one row from above", -1.875, 2.0, 0.0, 1.0, true, 0, 0},
        {"just short of the first row", -1.9, 2.0, 0.0, 1.0, false, 0, 0},
        {"too faint", 10.5, 2.0, 0.0, 0.0005, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer b(30, 30);
        // No row is numbered -7, so a call that returns true without setting the range fails the
        // comparison.
        int first = -7, last = -7;
        const bool draws = dotRows(canvasOf(b, 0.0), 10.5, c.y, c.radius, c.blur, c.alpha, false,
                                   first, last);
        EXPECT_EQ(draws, c.draws);
        // The range has a meaning only for a dot that draws; the zeros in the other table entries
        // are never compared.
        if (draws && c.draws) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

}  // namespace
