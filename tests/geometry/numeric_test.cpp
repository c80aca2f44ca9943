#include "geometry/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

namespace {

TEST(Median, UpperMiddleOfEvenCountsAndZeroWhenEmpty) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 3},
        {{4, 1, 3}, 3},
        {{7}, 7},
        {{}, 0},
        {{5, 5, 1, 1}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        std::vector<double> copy = c.values;
        EXPECT_EQ(median(copy), c.expected);
    }
}

TEST(Percentile, InterpolatesBetweenSortedNeighbours) {
    struct Case {
        std::vector<double> values;
        double q;
        double expected;
    };
    const Case cases[] = {
        {{0, 10}, 98, 9.8},
        {{10, 0}, 98, 9.8},
        {{3}, 98, 3},
        {{}, 98, 0},
        {{1, 2, 3, 4, 5}, 100, 5},
        {{1, 2, 3, 4, 5}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        std::vector<double> copy = c.values;
        EXPECT_NEAR(percentile(copy, c.q), c.expected, 1e-12);
    }
}

// runningMedian() and percentile() pick their values by selection where that
// gives what sorting gives; held to the plain sort on values full of ties, on
// every pattern of seven 0s and 1s (a selection network that is right on
// those is right on all inputs), and on both zeros or a NaN, where only the
// sort itself decides which value comes out.
TEST(RunningMedianAndPercentile, SelectionGivesTheBitsOfTheSort) {
    auto plainMedians = [](const std::vector<double>& v) {
        std::vector<double> out;
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(v.size());
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            std::vector<double> w;
            for (std::ptrdiff_t j = -3; j <= 3; ++j) w.push_back(v[std::clamp<std::ptrdiff_t>(i + j, 0, n - 1)]);
            std::nth_element(w.begin(), w.begin() + 3, w.end());
            out.push_back(w[3]);
        }
        return out;
    };
    auto plainPercentile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        const double pos = q / 100.0 * static_cast<double>(v.size() - 1);
        const double lower = std::floor(pos);
        if (!(lower >= 0.0)) return v[0];
        const std::size_t i = static_cast<std::size_t>(std::min(lower, static_cast<double>(v.size() - 1)));
        return i + 1 < v.size() ? v[i] + (pos - static_cast<double>(i)) * (v[i + 1] - v[i]) : v.back();
    };
    auto bits = [](const std::vector<double>& v) {
        std::vector<std::uint64_t> out;
        for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
        return out;
    };

    std::vector<std::pair<const char*, std::vector<double>>> inputs;
    std::vector<double> patterns;
    for (int m = 0; m < 128; ++m) {
        for (int k = 0; k < 7; ++k) patterns.push_back((m >> k) & 1);
    }
    inputs.emplace_back("every pattern of seven bits", patterns);
    std::mt19937 random(3);
    const double choices[] = {-0.0, 0.0, 1.0, -1.0, 2.5};
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<double> v(1 + trial * 3);
        const int kinds = trial % 2 == 0 ? 5 : 3;  // odd trials: only zeros and 1
        for (double& x : v) x = choices[random() % kinds];
        if (trial % 2 == 0) {
            for (double& x : v) x = x == 0.0 ? 4.0 : x;  // no zeros: the selection path
        }
        if (trial == 7) v[v.size() / 2] = NAN;
        inputs.emplace_back(trial % 2 == 0 ? "ties" : "both zeros", v);
    }
    for (const auto& [name, v] : inputs) {
        SCOPED_TRACE(testing::Message() << name << ", " << v.size() << " values");
        EXPECT_EQ(bits(runningMedian(v, 7)), bits(plainMedians(v)));
        for (double q : {0.0, 37.5, 98.0, 100.0, 150.0, -5.0}) {
            std::vector<double> copy = v;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(percentile(copy, q)),
                      std::bit_cast<std::uint64_t>(plainPercentile(v, q)))
                << "q " << q;
        }
    }
}

TEST(RunningMedian, ClampsTheWindowAtTheEnds) {
    const std::vector<double> values = {1, 9, 2, 8, 3, 7, 4, 6, 5};
    const std::vector<double> smoothed = runningMedian(values, 7);
    ASSERT_EQ(smoothed.size(), values.size());
    // Position 0 sees 1,1,1,1,9,2,8 -> sorted 1,1,1,1,2,8,9 -> 1.
    EXPECT_EQ(smoothed[0], 1);
    // Position 4 sees 9,2,8,3,7,4,6 -> 6.
    EXPECT_EQ(smoothed[4], 6);
    // Position 8 sees 7,4,6,5,5,5,5 -> 5.
    EXPECT_EQ(smoothed[8], 5);
}

TEST(BoxSmooth, WindowIsTheLargestOddCountUpToTheMaximum) {
    // Four points: window 3, ends clamped.
    const std::vector<Vec2> four = {{0, 0}, {3, 0}, {6, 3}, {9, 0}};
    const std::vector<Vec2> smoothed = boxSmooth(four, 9);
    ASSERT_EQ(smoothed.size(), 4u);
    EXPECT_DOUBLE_EQ(smoothed[0].x, 1.0);  // (0 + 0 + 3) / 3
    EXPECT_DOUBLE_EQ(smoothed[1].x, 3.0);
    EXPECT_DOUBLE_EQ(smoothed[1].y, 1.0);
    EXPECT_DOUBLE_EQ(smoothed[3].x, 8.0);  // (6 + 9 + 9) / 3
    EXPECT_DOUBLE_EQ(smoothed[3].y, 1.0);
    // Two points: window 1, unchanged.
    const std::vector<Vec2> two = {{0, 0}, {1, 5}};
    EXPECT_EQ(boxSmooth(two, 9), two);
}

TEST(CentralTangents, OneSidedAtTheEnds) {
    const std::vector<Vec2> points = {{0, 0}, {1, 0}, {3, 2}};
    const std::vector<Vec2> t = centralTangents(points);
    EXPECT_EQ(t[0], (Vec2{1, 0}));
    EXPECT_EQ(t[1], (Vec2{1.5, 1}));
    EXPECT_EQ(t[2], (Vec2{2, 2}));
    EXPECT_EQ(centralTangents({{4, 4}}), (std::vector<Vec2>{{0, 0}}));
}

TEST(ResamplePolyline, EvenGapsWithBothEndsKept) {
    struct Case {
        double step;
        std::vector<double> xs;
    };
    const Case cases[] = {
        {0.3, {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}},
        {0.6, {0.0, 1.0}},
        {2.0, {0.0, 1.0}},
        {0.5, {0.0, 0.5, 1.0}},
    };
    // Length 1 with a bend: the samples follow the arc, not the chord.
    const std::vector<Vec2> line = {{0, 0}, {0.25, 0}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::vector<Vec2> out = resamplePolyline(line, c.step);
        ASSERT_EQ(out.size(), c.xs.size());
        for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k].x, c.xs[k], 1e-12);
    }
    const std::vector<Vec2> corner = {{0, 0}, {1, 0}, {1, 1}};
    const std::vector<Vec2> out = resamplePolyline(corner, 0.5);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[2], (Vec2{1, 0}));
    EXPECT_EQ(out[4], (Vec2{1, 1}));
    // Repeated points give zero-length segments, which must not divide by zero.
    const std::vector<Vec2> repeated = {{0, 0}, {0, 0}, {2, 0}};
    for (const Vec2& p : resamplePolyline(repeated, 1.0)) EXPECT_TRUE(std::isfinite(p.x));
}

TEST(ThreePointCurvature, SignedInverseRadius) {
    // A quarter of a circle of radius 2, turning from +x towards +y.
    std::vector<Vec2> arc;
    for (int k = 0; k <= 8; ++k) {
        const double a = -M_PI / 2 + k * (M_PI / 2) / 8;
        arc.push_back({2 * std::cos(a), 2 * std::sin(a)});
    }
    EXPECT_NEAR(threePointCurvature(arc), 0.5, 1e-12);
    std::vector<Vec2> reversed(arc.rbegin(), arc.rend());
    EXPECT_NEAR(threePointCurvature(reversed), -0.5, 1e-12);
    EXPECT_EQ(threePointCurvature({{0, 0}, {1, 0}}), 0.0);
    EXPECT_EQ(threePointCurvature({{1, 1}, {1, 1}, {1, 1}}), 0.0);
    EXPECT_EQ(threePointCurvature({{0, 0}, {1, 0}, {2, 0}}), 0.0);
}

TEST(InterpolateAt, HeldOutsideLinearInside) {
    const std::vector<double> xs = {0, 1, 1, 3};
    const std::vector<double> ys = {10, 20, 30, 50};
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {{-5, 10}, {0, 10}, {0.5, 15}, {1, 30}, {2, 40}, {3, 50}, {9, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(interpolateAt(xs, ys, c.x), c.expected);
    }
    EXPECT_EQ(interpolateAt({}, {}, 1.0), 0.0);
}

TEST(InterpolationCursor, MatchesInterpolateAtAlongARisingRun) {
    struct Case {
        const char* name;
        std::vector<double> xs;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"repeated and tied x", {0, 1, 1, 1, 3, 3.5, 7}},
        {"one x", {2}},
        {"none", {}},
        {"a NaN among them", {0, 1, nan, 3}},
        {"falling", {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> ys;
        for (std::size_t i = 0; i < c.xs.size(); ++i) ys.push_back(std::sin(3.0 * i) * 10.0);
        InterpolationCursor cursor(c.xs);
        // Each x asked twice, as the line builder asks for two lists at once,
        // and x running from before the first to beyond the last.
        for (double x = -0.5; x < 8.0; x += 0.125) {
            for (int twice = 0; twice < 2; ++twice) {
                const double expected = interpolateAt(c.xs, ys, x);
                const double got = cursor.at(ys, x);
                EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << x;
            }
        }
    }
    // An x that goes back is still answered exactly.
    const std::vector<double> xs = {0, 1, 2, 3};
    const std::vector<double> ys = {0, 10, 20, 30};
    InterpolationCursor cursor(xs);
    EXPECT_EQ(cursor.at(ys, 2.5), 25.0);
    EXPECT_EQ(cursor.at(ys, 0.5), 5.0);
}

TEST(SmoothstepAndNormalize, ClampAndFallBack) {
    EXPECT_EQ(geometry::smoothstep(-1.0), 0.0);
    EXPECT_EQ(geometry::smoothstep(0.5), 0.5);
    EXPECT_EQ(geometry::smoothstep(2.0), 1.0);
    EXPECT_NEAR(geometry::smoothstep(0.25), 0.15625, 1e-15);
    EXPECT_EQ(normalizeOr({3, 4}), (Vec2{0.6, 0.8}));
    EXPECT_EQ(normalizeOr({1e-16, 0}), (Vec2{1, 0}));
    EXPECT_EQ(normalizeOr({0, 0}), (Vec2{1, 0}));
}

// rotate() leaves out the library's cosine and sine below 2^-27; there they
// must give what the library gives, bit for bit, and above it the library
// must still be asked. Subnormal and zero angles of both signs, the edge
// itself, and the vectors' zero and negative components.
TEST(Rotate, TinyAnglesTurnAsTheLibraryTurns) {
    auto plain = [](Vec2 v, double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        return Vec2{v.x * c - v.y * s, v.x * s + v.y * c};
    };
    auto bits = [](Vec2 v) { return std::pair(std::bit_cast<std::uint64_t>(v.x), std::bit_cast<std::uint64_t>(v.y)); };
    std::vector<double> angles = {0.0, 0x1p-1074, 0x1p-1022, 1e-300, 1e-20, 1e-9, std::nextafter(kTinyAngle, 0.0),
                                  kTinyAngle, std::nextafter(kTinyAngle, 1.0), 0x1p-26, 1e-4, 0.35, 3.0};
    std::mt19937_64 random(2);
    for (int k = 0; k < 2000; ++k) angles.push_back(std::ldexp(1.0 + (random() >> 12) * 0x1p-52, -28 - k % 900));
    const Vec2 vectors[] = {{0.6, -0.8}, {-0.0, 1.0}, {1.0, 0.0}, {-3.5, -1e-300}, {0.0, -0.0}};
    for (double angle : angles) {
        for (double a : {angle, -angle}) {
            for (Vec2 v : vectors) {
                SCOPED_TRACE(testing::Message() << "angle " << a << ", v (" << v.x << ", " << v.y << ")");
                EXPECT_EQ(bits(rotate(v, a)), bits(plain(v, a)));
            }
        }
    }
}

}  // namespace
