#include "geometry/line_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "geometry/numeric.h"
#include "tests/geometry/cloud_builder.h"

namespace {

constexpr double kUnit = 0.01;
constexpr double kStep = kPathStepUnits * kUnit;

struct Built {
    Artwork artwork;
    std::vector<DotLineData> placed;
};

Built build(const TestCloud& c, const std::vector<DotChain>& chains)
{
    Built out;
    buildLines(c.cloud, c.records, kUnit, chains, out.artwork, out.placed);
    return out;
}

DotChain allOf(std::size_t count)
{
    DotChain chain(count);
    std::iota(chain.begin(), chain.end(), 0);
    return chain;
}

Vec2 at(const PathPoint& p) { return {p.x, p.y}; }

// Signed turn from segment a->b to segment b->c.
double turnAt(Vec2 a, Vec2 b, Vec2 c) { return std::atan2(cross(b - a, c - b), dot(b - a, c - b)); }

TEST(BuildLines, ChainFromAPathHasNoTails)
{
    std::vector<TestDot> dots = row({0.2, 0.5}, {1, 0}, 0.015, 10);
    dots[0].fromPath = true;
    const TestCloud c = makeCloud(dots);
    const Built b = build(c, {allOf(10)});
    ASSERT_EQ(b.artwork.lines.size(), 1u);
    const ArtLine& line = b.artwork.lines[0];
    // Box smoothing pulls the ends in by 10/9 of the spacing.
    const double arc = 0.015 * (9.0 - 20.0 / 9.0);
    EXPECT_EQ(line.visibleStart, 0.0f);
    EXPECT_NEAR(line.visibleEnd, arc, 1e-7);
    EXPECT_EQ(line.pointCount, static_cast<int>(std::floor(arc / kStep)) + 1);
    EXPECT_FLOAT_EQ(b.artwork.spacing, static_cast<float>(kStep));
    const PathPoint& first = b.artwork.pathPoints.front();
    const PathPoint& last = b.artwork.pathPoints.back();
    EXPECT_NEAR(first.x, 0.2 + 0.015 * 10.0 / 9.0, 1e-7);
    EXPECT_NEAR(last.x, 0.2 + 0.015 * (9.0 - 10.0 / 9.0), 1e-7);
    for (const PathPoint& p : b.artwork.pathPoints) EXPECT_EQ(p.continueWeight, 1.0f);
    EXPECT_EQ(b.placed[0].arcPos, 0.0);
}

TEST(BuildLines, TwoDotChainIsNotSmoothed)
{
    std::vector<TestDot> dots = row({0.3, 0.4}, {0.6, 0.8}, 0.05, 2);
    dots[0].fromPath = true;
    const TestCloud c = makeCloud(dots);
    const Built b = build(c, {allOf(2)});
    const ArtLine& line = b.artwork.lines[0];
    EXPECT_NEAR(line.visibleEnd, 0.05, 1e-7);
    EXPECT_NEAR(b.artwork.pathPoints.front().x, 0.3, 1e-7);
    EXPECT_NEAR(b.artwork.pathPoints.front().y, 0.4, 1e-7);
    EXPECT_NEAR(b.artwork.pathPoints[line.pointCount - 1].x, 0.33, 1e-7);
    EXPECT_NEAR(b.artwork.pathPoints[line.pointCount - 1].y, 0.44, 1e-7);
    EXPECT_EQ(b.placed[1].lineFraction, 1.0);
}

TEST(BuildLines, LoneRowGetsStraightTailsThatFadeWithDistance)
{
    constexpr int kDots = 20;
    const TestCloud c = makeCloud(row({0.3, 0.5}, {1, 0}, 0.015, kDots));
    const Built b = build(c, {allOf(kDots)});
    const ArtLine& line = b.artwork.lines[0];
    const std::vector<PathPoint>& points = b.artwork.pathPoints;
    const double tail = std::floor(kTailLength / kStep) * kStep;
    EXPECT_NEAR(line.visibleStart, tail, 1e-6);
    EXPECT_NEAR(line.visibleEnd - line.visibleStart, 0.015 * (kDots - 1 - 20.0 / 9.0), 1e-6);
    ASSERT_EQ(static_cast<std::size_t>(line.pointCount), points.size());
    EXPECT_NEAR(points.front().x, 0.3 + 0.015 * 10.0 / 9.0 - tail, 1e-6);
    EXPECT_NEAR(points.back().x, 0.3 + 0.015 * (kDots - 1 - 10.0 / 9.0) + tail, 1e-6);

    // Straight on, with the continue weight falling from 1 within 4.2 dot
    // units of the nearest dot to 0 from 12.4 units on.
    const double firstX = 0.3 + 0.015 * 10.0 / 9.0;
    const double lastX = 0.3 + 0.015 * (kDots - 1 - 10.0 / 9.0);
    for (std::size_t l = 0; l < points.size(); ++l) {
        SCOPED_TRACE(l);
        EXPECT_NEAR(points[l].y, 0.5, 1e-9);
        const double Z = static_cast<double>(l) * kStep;
        if (Z >= line.visibleStart && Z <= line.visibleEnd) {
            EXPECT_EQ(points[l].continueWeight, 1.0f);
            continue;
        }
        const double D = std::max(firstX - points[l].x, points[l].x - lastX);
        const double expected = 1.0 - geometry::smoothstep((D - 4.2 * kUnit) / (8.2 * kUnit));
        EXPECT_NEAR(points[l].continueWeight, expected, 1e-5);
    }

    // Dots: line 0, fractions k/(n-1), arc positions from the start tail on.
    for (int k = 0; k < kDots; ++k) {
        EXPECT_EQ(b.placed[k].line, 0);
        EXPECT_DOUBLE_EQ(b.placed[k].lineFraction, k / double(kDots - 1));
    }
    EXPECT_NEAR(b.placed[0].arcPos, line.visibleStart, 1e-6);
    EXPECT_NEAR(b.placed[kDots - 1].arcPos, line.visibleEnd, 1e-6);
}

TEST(BuildLines, EvenChainHasFlatMiddleAndTiltedEnds)
{
    constexpr int kDots = 40;
    constexpr double kSpacing = 0.015;
    const TestCloud c = makeCloud(row({0.2, 0.5}, {1, 0}, kSpacing, kDots));
    const Built b = build(c, {allOf(kDots)});
    for (int k = 5; k <= kDots - 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(b.placed[k].normal[0], 1.0, 1e-9);
        EXPECT_NEAR(b.placed[k].normal[1], 0.0, 1e-9);
        EXPECT_NEAR(b.placed[k].normal[2], 0.0, 1e-6);
    }
    // At the ends the clamped smoothing window pulls the points together to
    // 5/9 of the spacing, and the normal tilts up.
    const double f = 5.0 / 9.0;
    for (int k : {0, kDots - 1}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(b.placed[k].normal[0], f, 1e-9);
        EXPECT_NEAR(b.placed[k].normal[2], std::sqrt(1.0 - f * f), 1e-9);
    }
    // Path points between the flat dots carry the spacing as pitch.
    const ArtLine& line = b.artwork.lines[0];
    const double from = b.placed[5].arcPos, to = b.placed[kDots - 6].arcPos;
    int checked = 0;
    for (int l = 0; l < line.pointCount; ++l) {
        const double Z = l * kStep;
        if (Z < from || Z > to) continue;
        EXPECT_NEAR(b.artwork.pathPoints[l].pitch, kSpacing, 1e-7);
        EXPECT_NEAR(b.artwork.pathPoints[l].normalZ, 0.0, 1e-6);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(BuildLines, CurvedRowTurnsItsTailsTheSameWay)
{
    // A sparse arc of radius 1 (too sparse for its own samples to steer the
    // tails): both tails keep bending with the row, by step/R fading 0.93
    // per step.
    std::vector<TestDot> dots;
    for (int k = 0; k < 15; ++k) {
        TestDot dot;
        const double angle = 0.04 * k;
        dot.position = {0.5 + std::cos(angle), 0.5 + std::sin(angle)};
        dot.size = kUnit;
        dots.push_back(dot);
    }
    const TestCloud c = makeCloud(dots);
    const Built b = build(c, {allOf(15)});
    const ArtLine& line = b.artwork.lines[0];
    const std::vector<PathPoint>& pts = b.artwork.pathPoints;
    const int last = line.pointCount - 1;
    const double turnLimit = kStep / (53.0 * kUnit);
    const double endTurn = turnAt(at(pts[last - 2]), at(pts[last - 1]), at(pts[last]));
    const double startTurn = turnAt(at(pts[0]), at(pts[1]), at(pts[2]));
    // The row turns counter-clockwise in these axes, the path too.
    EXPECT_GT(endTurn, 0.0);
    EXPECT_GT(startTurn, 0.0);
    EXPECT_LT(endTurn, turnLimit);
    // Near the row the tail turns by about step/R; 38 steps later the
    // curvature has faded to a small part of that.
    const double secondTurn = turnAt(at(pts[last - 39]), at(pts[last - 38]), at(pts[last - 37]));
    EXPECT_NEAR(secondTurn, kStep, 0.25 * kStep);
    EXPECT_LT(endTurn, 0.1 * secondTurn);
}

TEST(ExtendTail, CurvatureFadesWithinTheTurnLimit)
{
    SampleField empty;
    empty.unit = kUnit;
    empty.step = kStep;
    empty.flowWidth = 4.2 * kUnit;
    empty.grid = PointGrid::build(empty.position, {}, 1.0);
    const double turnLimit = kStep / (53.0 * kUnit);
    struct Case {
        const char* name;
        double curvature;
    };
    for (const Case test : {Case{"gentle", 1.0}, Case{"clamped at first", 5.0}, Case{"clockwise", -5.0},
                            Case{"straight", 0.0}}) {
        SCOPED_TRACE(test.name);
        const std::vector<Vec2> tail = extendTail(empty, {0.1, 0.2}, {0.0, 2.0}, test.curvature, 0.3);
        ASSERT_EQ(tail.size(), static_cast<std::size_t>(std::floor(0.3 / kStep)) + 1);
        EXPECT_EQ(tail[0], (Vec2{0.1, 0.2}));
        double kappa = test.curvature;
        Vec2 previous{0.0, 1.0};
        for (std::size_t i = 1; i < tail.size(); ++i) {
            const Vec2 segment = tail[i] - tail[i - 1];
            EXPECT_NEAR(length(segment), kStep, 1e-12);
            const double expected = std::clamp(kappa * kStep, -turnLimit, turnLimit);
            EXPECT_NEAR(std::atan2(cross(previous, segment), dot(previous, segment)), expected, 1e-9);
            previous = segment;
            kappa *= 0.93;
        }
    }
    EXPECT_EQ(extendTail(empty, {0.1, 0.2}, {1.0, 0.0}, 3.0, 0.0).size(), 1u);
}

TEST(ExtendTail, FollowsTheFlowOfANeighbouringLine)
{
    // A dense neighbouring row along +x: a tail starting beside it heading
    // slightly upwards leans into the row's direction.
    SampleField field;
    field.unit = kUnit;
    field.step = kStep;
    field.flowWidth = 4.2 * kUnit;
    std::vector<std::int32_t> all;
    for (int k = 0; k < 200; ++k) {
        field.position.push_back({0.1 + 0.005 * k, 0.5});
        field.tangent.push_back({1.0, 0.0});
        all.push_back(k);
    }
    field.grid = PointGrid::build(field.position, all, 4.2 * kUnit);
    const std::vector<Vec2> tail = extendTail(field, {0.2, 0.52}, {1.0, 0.3}, 0.0, 0.3);
    const Vec2 lastStep = tail.back() - tail[tail.size() - 2];
    EXPECT_GT(lastStep.x / length(lastStep), 0.999);
}

TEST(BuildLines, PathPointBudgetCoarsensTheStep)
{
    // Dots of a tenth of a unit spread over the whole width: at 1.5 units per
    // step the path would need far more points than the budget allows.
    std::vector<TestDot> dots = row({0.0, 0.5}, {1, 0}, 0.1, 10, 0.001);
    dots[0].fromPath = true;
    const TestCloud c = makeCloud(dots);
    Built b;
    buildLines(c.cloud, c.records, 1e-7, {allOf(10)}, b.artwork, b.placed, 1000);
    EXPECT_LE(b.artwork.pathPoints.size(), 1000u);
    EXPECT_GT(b.artwork.spacing, 1.5e-7f);
    EXPECT_NEAR(b.artwork.lines[0].visibleEnd, 0.1 * (9.0 - 20.0 / 9.0), 1e-6);
}

}  // namespace
