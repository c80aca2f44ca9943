/*
 * Checks applyGlow, which adds a blurred copy of a frame's bright pixels to an RGBA float buffer
 * in place. referenceGlow computes the same glow slowly: it gathers bright pixels into cells of 4
 * x 4 pixels, box-blurs the cells three times in each direction and adds them back with bilinear
 * upsampling. It works in doubles, so its result is compared within a tolerance, while
 * applyGlowBaseline and applyGlowReference must agree with applyGlow bit for bit. Random buffers
 * are seeded, so a failure repeats, and copies for comparison are taken before the in-place call.
 */
#include "render/glow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "render/line_random.h"

namespace {

RenderSettings glowSettings(double radius) {
    RenderSettings s;
    s.glowAmount = 0.5;
    s.glowRadius = radius;
    s.glowThreshold = 0.4;
    s.resolutionScale = 1.0;
    return s;
}

// Values run from 0 to about 1.2 in all four channels, alpha included, so a buffer holds pixels on
// both sides of the usual 0.4 threshold and some colour above 1.
std::vector<float> randomBuffer(int w, int h, std::uint64_t seed) {
    std::vector<float> b(static_cast<std::size_t>(w) * h * 4);
    for (float& v : b) v = static_cast<float>(nextRandom(seed) * 1.2);
    return b;
}

// A plain glow: the same bright pass and upsampling, with every box window
// summed cell by cell over clamped indices.
std::vector<float> referenceGlow(const RenderSettings& s, std::vector<float> buf, int w, int h) {
    // Rounding up gives a partly filled last cell its own place: 37 x 23 pixels become 10 x 6
    // cells. The lower limit of 1 keeps the clamps below valid.
    const int bw = std::max(1, (w + 3) / 4), bh = std::max(1, (h + 3) / 4);
    std::vector<double> small(static_cast<std::size_t>(bw) * bh * 3, 0.0);
    const float thr = static_cast<float>(s.glowThreshold);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &buf[(static_cast<std::size_t>(y) * w + x) * 4];
            const float m = std::max({p[0], p[1], p[2]});
            if (m <= thr) continue;
            // The factor 0.0625 is 1/16, so a full cell ends up with the average of its 16 pixels.
            // A pixel with peak 1 and threshold 0.4 gets the weight 0.6 / 16 = 0.0375. Cells cut
            // off by the frame edge are still divided by 16 and so come out dimmer.
            const float k = (m - thr) / std::max(m, 0.0001f) * 0.0625f;
            for (int c = 0; c < 3; ++c) small[((y / 4) * bw + x / 4) * 3 + c] += k * p[c];
        }
    // The radius is turned from pixels into whole cells: 20 px gives 2.94, rounded to 3, and 200
    // px gives 29.4, rounded to 29. It never drops below 1.
    const int r = std::max(1, static_cast<int>(std::round(s.glowRadius * 0.25 / 1.7)));
    auto at = [&](std::vector<double>& v, int x, int y, int c) -> double& {
        return v[(static_cast<std::size_t>(y) * bw + x) * 3 + c];
    };
    for (int round = 0; round < 3; ++round) {
        for (int dir = 0; dir < 2; ++dir) {
            // Each pass writes to a separate buffer, because later windows still need the
            // unblurred neighbours that an in-place write would have replaced.
            std::vector<double> out(small.size());
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x)
                    for (int c = 0; c < 3; ++c) {
                        double sum = 0.0;
                        for (int k = -r; k <= r; ++k) {
                            // An index past the border repeats the edge cell, so every window has
                            // exactly 2r + 1 terms and the constant divisor below is right at the
                            // edges too.
                            const int xx = dir == 0 ? std::clamp(x + k, 0, bw - 1) : x;
                            const int yy = dir == 1 ? std::clamp(y + k, 0, bh - 1) : y;
                            sum += at(small, xx, yy, c);
                        }
                        at(out, x, y, c) = sum / (2 * r + 1);
                    }
            // The vertical pass has to read what the horizontal one produced, and the next round
            // what this one produced.
            small.swap(out);
        }
    }
    const double gain = s.glowAmount * 2.2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixel centres are mapped to cell-centre coordinates: pixel 2 lies at 2.5 / 4 - 0.5 =
            // 0.125, an eighth of the way from cell 0 to cell 1. Pixel 0 lies at -0.375, which the
            // clamps below turn into cell 0 with weight 0, so border pixels take the edge cell
            // unblended.
            const double gx = (x + 0.5) * 0.25 - 0.5, gy = (y + 0.5) * 0.25 - 0.5;
            const int x0 = std::clamp(static_cast<int>(std::floor(gx)), 0, bw - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(gy)), 0, bh - 1);
            const int x1 = std::min(x0 + 1, bw - 1), y1 = std::min(y0 + 1, bh - 1);
            const double fx = std::clamp(gx - x0, 0.0, 1.0), fy = std::clamp(gy - y0, 0.0, 1.0);
            float* p = &buf[(static_cast<std::size_t>(y) * w + x) * 4];
            double peak = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double g = ((at(small, x0, y0, c) * (1 - fx) + at(small, x1, y0, c) * fx) * (1 - fy) +
                                  (at(small, x0, y1, c) * (1 - fx) + at(small, x1, y1, c) * fx) * fy) *
                                 gain;
                p[c] += static_cast<float>(g);
                peak = std::max(peak, g);
            }
            // Alpha grows by the strongest channel's glow and stops at 1, which also pulls an
            // alpha that was already above 1 down to 1.
            p[3] = std::min(1.0f, p[3] + static_cast<float>(peak));
        }
    return buf;
}

TEST(ApplyGlow, MatchesThePlainBoxBlur) {
    // 37 x 23 is not a multiple of the cell size; a 200 px radius (29 cells)
    // reaches far past the 10-cell-wide glow buffer.
    for (double radius : {0.0, 2.0, 20.0, 60.0, 200.0}) {
        SCOPED_TRACE(radius);
        const RenderSettings s = glowSettings(radius);
        std::vector<float> fast = randomBuffer(37, 23, 11);
        // The reference takes its buffer by value, so fast still holds the original pixels when
        // applyGlow gets it.
        const std::vector<float> expected = referenceGlow(s, fast, 37, 23);
        applyGlow(s, fast.data(), 37, 23);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            // The tolerance is absolute for values up to 1 and relative above, since float
            // rounding grows with the value.
            ASSERT_NEAR(fast[i], expected[i], 2e-5 * std::max(1.0f, std::abs(expected[i]))) << i;
        }
    }
}

TEST(ApplyGlow, NothingWithoutAmountOrAboveThreshold) {
    struct Case {
        const char* name;
        double amount;
        double threshold;
    };
    const Case cases[] = {
        {"threshold 1 with channels up to 1", 0.5, 1.0},
        {"amount 0", 0.0, 0.1},
        {"negative amount", -1.0, 0.1},
        {"amount not a number", std::nan(""), 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = glowSettings(20.0);
        s.glowAmount = c.amount;
        s.glowThreshold = c.threshold;
        std::vector<float> buf = randomBuffer(16, 9, 3);
        // Random channels can reach 1.2. Capped at 1, none exceeds the first case's threshold, so
        // its bright pass must come out empty.
        for (float& v : buf) v = std::min(v, 1.0f);
        const std::vector<float> before = buf;
        applyGlow(s, buf.data(), 16, 9);
        EXPECT_EQ(buf, before);
    }
}

TEST(ApplyGlow, RadiusZeroStillBlursOneCell) {
    // 6.8 px gives round(6.8 * 0.25 / 1.7) = 1 cell, as does anything below.
    std::vector<float> zero = randomBuffer(24, 24, 5), one = zero;
    applyGlow(glowSettings(0.0), zero.data(), 24, 24);
    applyGlow(glowSettings(6.8), one.data(), 24, 24);
    EXPECT_EQ(zero, one);
}

TEST(ApplyGlow, SingleBrightCellSpreadsSymmetricallyAndAddsAlpha) {
    // 68 x 68 pixels are 17 x 17 cells; light the 4 x 4 pixels of the middle
    // cell. Pixel x mirrors pixel 67 - x.
    constexpr int n = 68;
    std::vector<float> buf(n * n * 4, 0.0f);
    for (int y = 32; y < 36; ++y)
        for (int x = 32; x < 36; ++x) {
            float* p = &buf[(y * n + x) * 4];
            p[0] = 2.0f;
            p[1] = 1.0f;
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    applyGlow(glowSettings(30.0), buf.data(), n, n);
    auto px = [&](int x, int y) { return &buf[(y * n + x) * 4]; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float* p = px(x, y);
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(p[c], px(n - 1 - x, y)[c], 1e-6) << x << "," << y;
                ASSERT_NEAR(p[c], px(x, n - 1 - y)[c], 1e-6) << x << "," << y;
                // Swapping x and y compares the two blur directions with each other; the mirror
                // checks alone would pass even if one direction spread further.
                ASSERT_NEAR(p[c], px(y, x)[c], 1e-6) << x << "," << y;
            }
        }
    // Around the dot the glow makes empty pixels as opaque as its brightest
    // channel (red), and fades with distance.
    const float* near = px(28, 33);
    EXPECT_GT(near[0], 0.0f);
    // These pixels start at zero in every channel, so colour and alpha hold nothing but the glow
    // and can be compared directly.
    EXPECT_FLOAT_EQ(near[3], std::max({near[0], near[1], near[2]}));
    EXPECT_GT(near[0], near[1]);
    EXPECT_GT(near[0], px(20, 33)[0]);
}

TEST(ApplyGlow, TinyBuffersAndAbsurdRadiiWork) {
    struct Case {
        const char* name;
        int w, h;
        double radius;
    };
    const Case cases[] = {
        {"1 x 1", 1, 1, 20.0},
        {"one row", 9, 1, 20.0},
        {"one column", 1, 9, 20.0},
        {"radius 1e12", 16, 16, 1e12},
        {"radius infinite", 16, 16, HUGE_VAL},
        {"radius not a number", 16, 16, std::nan("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> buf(static_cast<std::size_t>(c.w) * c.h * 4, 0.0f);
        buf[0] = 1.0f;
        buf[3] = 1.0f;
        applyGlow(glowSettings(c.radius), buf.data(), c.w, c.h);
        for (float v : buf) ASSERT_TRUE(std::isfinite(v));
        // The lit pixel gets its own glow added on top, so red must exceed its initial 1 even when
        // the radius is infinite or not a number.
        EXPECT_GT(buf[0], 1.0f);
    }
}

// The vectorised glow, on the widest units and on the baseline ones, must
// leave the buffer bit for bit as the one that adds the glow channel by
// channel, also over colour above 1, empty pixels,
// alpha already at or past 1, a glow strong enough to overflow, and a frame
// whose bright pixels are few, between stretches with none.
TEST(ApplyGlow, VectorisedMatchesThePlainOneBitForBit) {
    struct Case {
        int width, height;
        double amount, radius, threshold;
    };
    // In the last case a threshold of 1.15 passes only pixels with a channel in the top 0.05 of
    // the random range.
    const Case cases[] = {{37, 23, 0.5, 12.0, 0.4},   {1, 1, 1.0, 0.0, 0.0},
                          {5, 130, 2.0, 40.0, 0.1},   {130, 5, 0.3, 3.0, 0.9},
                          {64, 64, 1e38, 8.0, 0.2},   {96, 40, 0.7, 10.0, 1.15}};
    std::uint64_t seed = 20261221;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", amount " << c.amount);
        RenderSettings s = glowSettings(c.radius);
        s.glowAmount = c.amount;
        s.glowThreshold = c.threshold;
        std::vector<float> fast = randomBuffer(c.width, c.height, seed++);
        // A step of 7 shifts the channel each time (0, 3, 2, 1, and so on), so zeros land in
        // colour and alpha alike.
        for (std::size_t i = 0; i < fast.size(); i += 7) fast[i] = 0.0f;
        // A step of 44 floats is eleven pixels, so this always hits alpha. It runs after the
        // zeroing so that 1.5 wins where both meet, as at index 91.
        for (std::size_t i = 3; i < fast.size(); i += 44) fast[i] = 1.5f;
        std::vector<float> plain = fast;
        std::vector<float> baseline = fast;
        applyGlow(s, fast.data(), c.width, c.height);
        applyGlowBaseline(s, baseline.data(), c.width, c.height);
        applyGlowReference(s, plain.data(), c.width, c.height);
        // Comparing bytes also tells 0 from -0 and accepts identical NaNs, which a comparison of
        // floats would not do.
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(baseline.data(), plain.data(), fast.size() * sizeof(float)), 0);
    }
}

}  // namespace
