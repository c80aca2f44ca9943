#include "geometry/chain_tracing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numeric>
#include <random>

#include "geometry/numeric.h"
#include "tests/geometry/cloud_builder.h"

namespace {

constexpr double kSize = 0.01;
constexpr double kSpacing = 0.015;

std::vector<DotChain> trace(TestCloud& c) { return traceChains(c.cloud, c.records, kSize); }

DotChain indices(std::int32_t first, std::int32_t count)
{
    DotChain chain(static_cast<std::size_t>(count));
    std::iota(chain.begin(), chain.end(), first);
    return chain;
}

TEST(TraceChains, StraightRowBecomesOneChainInOrder)
{
    TestCloud c = makeCloud(row({0.1, 0.1}, {1, 0}, kSpacing, 10));
    const std::vector<DotChain> chains = trace(c);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], indices(0, 10));
}

TEST(TraceChains, ShortRowsSurviveOnlyWhenTheyComeFromAPath)
{
    struct Case {
        const char* name;
        int count;
        bool firstFromPath;
        std::size_t chains;
    };
    const Case cases[] = {
        {"seven file dots", 7, false, 0},
        {"seven, first from a path", 7, true, 1},
        {"eight file dots", 8, false, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<TestDot> dots = row({0.1, 0.1}, {1, 0}, kSpacing, test.count);
        dots[0].fromPath = test.firstFromPath;
        TestCloud c = makeCloud(dots);
        EXPECT_EQ(trace(c).size(), test.chains);
    }
}

TEST(TraceChains, GrowthStopsAtARightAngleAndIsNotRejoined)
{
    // Ten dots to the right, then nine down from the corner dot.
    std::vector<TestDot> dots = row({0.1, 0.1}, {1, 0}, kSpacing, 10);
    dots = joined(dots, row({0.1 + 9 * kSpacing, 0.1 + kSpacing}, {0, 1}, kSpacing, 9));
    TestCloud c = makeCloud(dots);
    const std::vector<DotChain> chains = trace(c);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], indices(0, 10));
    EXPECT_EQ(chains[1], indices(10, 9));
}

TEST(TraceChains, GrowthSkipsDotsOfAnotherColourOrSize)
{
    struct Case {
        const char* name;
        std::array<double, 3> colour;
        double sizeFactor;
        bool skipped;
    };
    const Case cases[] = {
        {"blue among red", {0.0, 0.0, 1.0}, 1.0, true},
        {"darker red of the same chroma", {0.5, 0.0, 0.0}, 1.0, false},
        {"1.7 times larger", {1.0, 0.0, 0.0}, 1.7, true},
        {"1.6 times larger", {1.0, 0.0, 0.0}, 1.6, false},
        {"1.7 times smaller", {1.0, 0.0, 0.0}, 1.0 / 1.7, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<TestDot> dots = row({0.1, 0.1}, {1, 0}, kSpacing, 12);
        dots[5].colour = test.colour;
        dots[5].size *= test.sizeFactor;
        TestCloud c = makeCloud(dots);
        const std::vector<DotChain> chains = trace(c);
        ASSERT_EQ(chains.size(), 1u);
        const bool contains = std::find(chains[0].begin(), chains[0].end(), 5) != chains[0].end();
        EXPECT_EQ(contains, !test.skipped);
        EXPECT_EQ(chains[0].size(), test.skipped ? 11u : 12u);
    }
}

TEST(TraceChains, LineIdsChainByOrderAndComeFirst)
{
    // A traced row first in the cloud, then three dots of line 3 in orders
    // 2, 0, 1, then three dots of line 1 that are not from a path.
    std::vector<TestDot> dots = row({0.1, 0.5}, {1, 0}, kSpacing, 8);
    const int orders[] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        TestDot dot;
        dot.position = {0.1 + k * kSpacing, 0.1};
        dot.lineId = 3;
        dot.order = orders[k];
        dot.fromPath = k == 1;  // the first dot in line order
        dots.push_back(dot);
    }
    for (int k = 0; k < 3; ++k) {
        TestDot dot;
        dot.position = {0.1 + k * kSpacing, 0.3};
        dot.lineId = 1;
        dot.order = k;
        dots.push_back(dot);
    }
    TestCloud c = makeCloud(dots);
    const std::vector<DotChain> chains = trace(c);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], (DotChain{9, 10, 8}));
    EXPECT_EQ(chains[1], indices(0, 8));
    // Dots with a line id are never available to the tracer.
    EXPECT_EQ(c.cloud.available[9], 0);
}

TEST(TraceChains, HaloDotsTakePartInNoChain)
{
    std::vector<TestDot> dots = row({0.1, 0.1}, {1, 0}, kSpacing, 9);
    TestCloud c = makeCloud(dots);
    c.cloud.halo[4] = 1;
    c.cloud.usable[4] = 0;
    const std::vector<DotChain> chains = trace(c);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].size(), 8u);
    EXPECT_EQ(std::find(chains[0].begin(), chains[0].end(), 4), chains[0].end());
}

TEST(TraceChains, EmptyAndLoneDotsGiveNoChains)
{
    TestCloud empty = makeCloud({});
    EXPECT_TRUE(trace(empty).empty());
    TestCloud lone = makeCloud(row({0.5, 0.5}, {1, 0}, kSpacing, 1));
    EXPECT_TRUE(trace(lone).empty());
    // The seed became a one-dot chain and is no longer available.
    EXPECT_EQ(lone.cloud.available[0], 0);
}

TEST(GrowChain, FollowsABendingRowAndRespectsTheLimit)
{
    // Dots on a circle, turning 0.3 radians per step.
    std::vector<TestDot> dots;
    for (int k = 0; k < 15; ++k) {
        TestDot dot;
        const double angle = 0.3 * k;
        dot.position = {0.5 + 0.05 * std::cos(angle), 0.5 + 0.05 * std::sin(angle)};
        dot.size = 0.01;
        dots.push_back(dot);
    }
    TestCloud c = makeCloud(dots);
    std::vector<std::int32_t> all = indices(0, 15);
    c.cloud.available.assign(15, 1);
    c.cloud.looseGrid = PointGrid::build(c.cloud.position, all, 0.02);
    EXPECT_EQ(growChain(c.cloud, 0, 1, 1000), indices(0, 15));
    EXPECT_EQ(growChain(c.cloud, 0, 1, 5), indices(0, 5));
    // Backwards from dot 5 towards dot 4 walks down to dot 0.
    EXPECT_EQ(growChain(c.cloud, 5, 4, 1000), (DotChain{5, 4, 3, 2, 1, 0}));

    // Walks sharing one set of marks see none of each other's visits, also
    // when the stamp counter wraps around.
    VisitMarks marks;
    EXPECT_EQ(growChain(c.cloud, 0, 1, 1000, marks), indices(0, 15));
    EXPECT_EQ(growChain(c.cloud, 5, 4, 1000, marks), (DotChain{5, 4, 3, 2, 1, 0}));
    marks.current = UINT32_MAX;
    EXPECT_EQ(growChain(c.cloud, 0, 1, 1000, marks), indices(0, 15));
    EXPECT_EQ(marks.current, 1u);
    EXPECT_EQ(growChain(c.cloud, 5, 4, 1000, marks), (DotChain{5, 4, 3, 2, 1, 0}));
}

// The kept sorted copy must give the median of the last eight steps as
// median() selects it, bit for bit: streams full of ties, and streams where a
// negative zero or a NaN comes, after which only the selection decides.
TEST(RecentSteps, MedianIsTheMedianOfTheLastEightSteps)
{
    std::mt19937 random(9);
    const double choices[] = {1.0, 2.0, 2.0, 3.5, 0.0, 7.0, -0.0, NAN};
    for (int trial = 0; trial < 30; ++trial) {
        const std::size_t kinds = trial < 10 ? 6 : (trial < 20 ? 7 : 8);
        RecentSteps steps;
        std::vector<double> pushed;
        for (int k = 0; k < 40; ++k) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", step " << k);
            const double step = k % 3 == 0 ? 0.5 + 0.01 * k : choices[random() % kinds];
            steps.push(step);
            pushed.push_back(step);
            std::vector<double> last(pushed.end() - std::min<std::ptrdiff_t>(8, pushed.size()), pushed.end());
            const double expected = median(last);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(steps.median()), std::bit_cast<std::uint64_t>(expected));
        }
    }
    EXPECT_EQ(RecentSteps{}.median(), 0.0);
}

// Tracing grows the best trial on from its end instead of regrowing it from
// its first step; that must give the chain the regrowth gives. Turning rows
// of uneven spacing, where the median of the recent steps decides where the
// walk looks next, with stray dots and dots of other sizes and colours in
// the way; walks from every dot.
TEST(GrowChain, ContinuingAWalkGivesTheWalkGrownAtOnce)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<TestDot> dots;
    for (int r = 0; r < 12; ++r) {
        Vec2 p{0.05 + 0.3 * unit(random), 0.05 + 0.4 * unit(random)};
        double angle = 6.3 * unit(random), spacing = 0.008 + 0.01 * unit(random);
        for (int k = 0; k < 40; ++k) {
            TestDot dot;
            dot.position = p;
            dot.size = 0.006 * (0.7 + 0.6 * unit(random));
            if (unit(random) < 0.1) dot.colour = {0.0, 0.3, 1.0};
            dots.push_back(dot);
            angle += 0.25 * (unit(random) - 0.5);
            p = p + Vec2{std::cos(angle), std::sin(angle)} * (spacing * (0.4 + 1.4 * unit(random)));
        }
    }
    for (int k = 0; k < 150; ++k) {
        TestDot stray;
        stray.position = {0.4 * unit(random), 0.5 * unit(random)};
        stray.size = 0.006;
        dots.push_back(stray);
    }
    TestCloud c = makeCloud(dots);
    const std::int32_t n = static_cast<std::int32_t>(dots.size());
    c.cloud.available.assign(dots.size(), 1);
    c.cloud.looseGrid = PointGrid::build(c.cloud.position, indices(0, n), 0.02);
    VisitMarks marks;
    std::size_t longest = 0;
    for (std::int32_t a = 0; a + 1 < n; ++a) {
        const DotChain whole = growChain(c.cloud, a, a + 1, 1000, marks);
        longest = std::max(longest, whole.size());
        for (std::size_t m : {3, 5, 9, 10, 17}) {
            SCOPED_TRACE(testing::Message() << "from " << a << ", continued after " << m);
            DotChain part = growChain(c.cloud, a, a + 1, m, marks);
            continueChain(c.cloud, part, 1000, marks);
            ASSERT_EQ(part, whole);
        }
    }
    EXPECT_GT(longest, 20u);  // the walks do follow the rows
}

TEST(JoinChains, JoinsOnlyChainsThatContinueEachOther)
{
    struct Case {
        const char* name;
        Vec2 secondStart;
        Vec2 secondDirection;
        std::size_t chains;
    };
    const Case cases[] = {
        {"straight on", {0.1 + 12 * kSpacing, 0.1}, {1, 0}, 1},
        {"too far", {0.1 + 13.5 * kSpacing, 0.1}, {1, 0}, 2},
        {"off to the side", {0.1 + 11 * kSpacing, 0.1 + 1.5 * kSpacing}, {1, 0}, 2},
        {"turning back", {0.1 + 12 * kSpacing, 0.1}, {-0.6, 0.8}, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<TestDot> dots = row({0.1, 0.1}, {1, 0}, kSpacing, 10);
        dots = joined(dots, row(test.secondStart, test.secondDirection, kSpacing, 10));
        TestCloud c = makeCloud(dots);
        std::vector<DotChain> chains{indices(0, 10), indices(10, 10)};
        joinChains(c.cloud, chains);
        EXPECT_EQ(chains.size(), test.chains);
        if (chains.size() == 1) {
            EXPECT_EQ(chains[0], indices(0, 20));
        }
    }
}

TEST(JoinChains, AJoinedChainJoinsAgainInALaterPass)
{
    // Three collinear rows A, B, C listed as A, C, B: the first pass gives
    // A+B (C was visited before B's end became A's), the second A+B+C.
    std::vector<TestDot> dots;
    for (int segment = 0; segment < 3; ++segment) {
        dots = joined(dots, row({0.1 + segment * 12 * kSpacing, 0.1}, {1, 0}, kSpacing, 10));
    }
    TestCloud c = makeCloud(dots);
    std::vector<DotChain> chains{indices(0, 10), indices(20, 10), indices(10, 10)};
    joinChains(c.cloud, chains);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], indices(0, 30));
}

}  // namespace
