#include "geometry/point_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>

namespace {

std::vector<std::int32_t> allIndices(const std::vector<Vec2>& points) {
    std::vector<std::int32_t> indices(points.size());
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

std::vector<std::int32_t> visited(const PointGrid& grid, Vec2 p, double r) {
    std::vector<std::int32_t> out;
    grid.visitRange(p, r, [&](std::int32_t i, double) { out.push_back(i); });
    return out;
}

TEST(PointGrid, SinglePointHasOneBucketAndIsAlwaysNearest) {
    const std::vector<Vec2> points = {{3.0, 4.0}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 0.5);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_TRUE(visited(grid, {100.0, 100.0}, 1.0).empty());
    EXPECT_EQ(visited(grid, {3.5, 4.0}, 0.5), std::vector<std::int32_t>{0});
    const PointGrid::Hit hit = grid.nearest({100.0, 4.0}, -1);
    EXPECT_EQ(hit.index, 0);
    EXPECT_DOUBLE_EQ(hit.distance, 97.0);
}

TEST(PointGrid, HorizontalLineHasOneRowReachedFromAboveAndBelow) {
    std::vector<Vec2> points;
    for (int i = 0; i < 10; ++i) points.push_back({i * 1.0, 2.0});
    const PointGrid grid = PointGrid::build(points, allIndices(points), 1.0);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.columns, 10);
    EXPECT_EQ(visited(grid, {4.0, 5.0}, 3.0), std::vector<std::int32_t>{4});
    EXPECT_EQ(visited(grid, {4.0, -1.0}, 3.0), std::vector<std::int32_t>{4});
    EXPECT_EQ(grid.nearest({6.2, -50.0}, -1).index, 6);
    EXPECT_EQ(grid.nearest({6.2, 50.0}, -1).index, 6);
}

TEST(PointGrid, ZeroCellGrowsUntilBucketsFit) {
    const std::vector<Vec2> points = {{0.0, 0.0}, {1.0, 1.0}, {0.5, 0.25}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 0.0);
    const double ratio = 1.0 / grid.cell;
    EXPECT_LE(ratio * ratio, 4'000'000.0);
    EXPECT_GT((ratio * 1.5) * (ratio * 1.5), 4'000'000.0);  // one growth step fewer would not fit
    EXPECT_LE(static_cast<double>(grid.columns) * grid.rows, 4'100'000.0);
}

TEST(PointGrid, PointsOnOneLineWithTinyCellStayBounded) {
    // A zero-height box passes the area test with any cell; the bucket count
    // must still stay bounded.
    const std::vector<Vec2> points = {{0.0, 0.0}, {1000.0, 0.0}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 0.0);
    EXPECT_LE(static_cast<double>(grid.columns) * grid.rows, 8'000'000.0);
    EXPECT_EQ(grid.nearest({900.0, 0.0}, -1).index, 1);
}

TEST(PointGrid, NearestFindsNothingOnEmptyOrFullyExcludedGrid) {
    const std::vector<Vec2> points = {{1.0, 1.0}, {2.0, 2.0}};
    const PointGrid empty = PointGrid::build(points, {}, 1.0);
    EXPECT_EQ(empty.columns, 0);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_TRUE(visited(empty, {1.0, 1.0}, 10.0).empty());
    const std::vector<std::int32_t> onlySecond = {1};
    const PointGrid single = PointGrid::build(points, onlySecond, 1.0);
    for (const PointGrid* grid : {&empty, &single}) {
        const PointGrid::Hit hit = grid->nearest({1.0, 1.0}, 1);
        EXPECT_EQ(hit.index, -1);
        EXPECT_EQ(hit.distance, 1e300);
    }
}

TEST(PointGrid, OnlyListedIndicesAreFound) {
    const std::vector<Vec2> points = {{0.0, 0.0}, {0.1, 0.0}, {5.0, 5.0}};
    const std::vector<std::int32_t> some = {2, 0};
    const PointGrid grid = PointGrid::build(points, some, 1.0);
    EXPECT_EQ(grid.nearest({0.1, 0.0}, -1).index, 0);
    EXPECT_EQ(visited(grid, {0.0, 0.0}, 100.0), (std::vector<std::int32_t>{0, 2}));
}

TEST(PointGrid, EqualDistancesGoToTheFirstVisited) {
    // Two points at distance 1 from the query, in the rows above and below:
    // rows are visited ascending, so the lower y wins.
    const std::vector<Vec2> points = {{0.0, 2.0}, {0.0, 0.0}, {5.0, 5.0}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 1.0);
    EXPECT_EQ(grid.nearest({0.0, 1.0}, -1).index, 1);
    EXPECT_EQ(visited(grid, {0.0, 1.0}, 1.0), (std::vector<std::int32_t>{1, 0}));
}

TEST(PointGrid, NearestFromOutsideTheGridIsNotCutShort) {
    // p lies 3 left of the grid. After ring 10 the point 13 away to the right
    // is found, but the point up the first column, reached in ring 12, is
    // closer (about 12.4): the search must not stop at ring 10.
    const std::vector<Vec2> points = {{10.0, 0.0}, {0.0, 12.0}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 1.0);
    const PointGrid::Hit hit = grid.nearest({-3.0, 0.0}, -1);
    EXPECT_EQ(hit.index, 1);
    EXPECT_DOUBLE_EQ(hit.distance, std::hypot(3.0, 12.0));
}

// A tall, narrow grid queried from far beyond its side: rings whose side
// columns lie off the grid contribute only their end rows. Once this walked
// every row of every ring, and a selection with one stray dot far away took
// minutes to import.
TEST(PointGrid, TallNarrowGridFromFarOutsideFindsTheNearest) {
    std::vector<Vec2> points;
    for (int i = 0; i < 4000; ++i) points.push_back({0.5 * (i % 2), i * 1.0});
    const PointGrid grid = PointGrid::build(points, allIndices(points), 1.0);
    ASSERT_LE(grid.columns, 2);
    for (const Vec2 p : {Vec2{-500.0, 3999.0}, Vec2{500.0, 1234.4}, Vec2{-1e6, -10.0}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        std::int32_t best = -1;
        double bestDistance = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
            if (best < 0 || d < bestDistance) best = static_cast<std::int32_t>(i), bestDistance = d;
        }
        const PointGrid::Hit hit = grid.nearest(p, -1);
        EXPECT_EQ(hit.index, best);
        EXPECT_DOUBLE_EQ(hit.distance, bestDistance);
    }
}

// Random clouds, queries inside and outside the grid: the range visit finds
// exactly the points within r, bucket by bucket in row-major order, and the
// nearest query agrees with a scan of every point.
TEST(PointGrid, QueriesAgreeWithBruteForce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<Vec2> points(200 + trial * 10);
        for (Vec2& p : points) p = {coordinate(random), coordinate(random) * 0.3};
        const std::vector<std::int32_t> indices = allIndices(points);
        const PointGrid grid = PointGrid::build(points, indices, 0.2 + 0.1 * trial);
        for (int q = 0; q < 50; ++q) {
            const Vec2 p = {coordinate(random) * 1.5, coordinate(random) * 1.5};
            const double r = 0.5 + q * 0.1;
            const std::vector<std::int32_t> got = visited(grid, p, r);
            std::vector<std::int32_t> expected;
            for (std::int32_t i : indices) {
                if (squaredLength(points[i] - p) <= r * r) expected.push_back(i);
            }
            std::vector<std::int32_t> sortedGot = got;
            std::sort(sortedGot.begin(), sortedGot.end());
            ASSERT_EQ(sortedGot, expected);
            for (std::size_t k = 1; k < got.size(); ++k) {
                const auto before = std::pair(grid.rowOf(points[got[k - 1]].y), grid.columnOf(points[got[k - 1]].x));
                const auto after = std::pair(grid.rowOf(points[got[k]].y), grid.columnOf(points[got[k]].x));
                ASSERT_TRUE(before < after || (before == after && got[k - 1] < got[k]));
            }

            const std::int32_t excluded = q % 3 == 0 ? q : -1;
            std::int32_t best = -1;
            double bestD2 = 0.0;
            for (std::int32_t i : indices) {
                const double d2 = squaredLength(points[i] - p);
                if (i != excluded && (best < 0 || d2 < bestD2)) {
                    best = i;
                    bestD2 = d2;
                }
            }
            const PointGrid::Hit hit = grid.nearest(p, excluded);
            ASSERT_EQ(hit.index, best);
            ASSERT_DOUBLE_EQ(hit.distance, std::sqrt(bestD2));
        }
    }
}

// Bucket coordinates are clamped without flooring first; on and around the
// edges of the clamp they must be what flooring gives.
TEST(PointGrid, CellIndexIsTheClampedFloor) {
    auto plain = [](double v, std::int32_t hi) {
        const double f = std::floor(v);
        if (!(f > 0)) return 0;
        if (f >= hi) return hi;
        return static_cast<std::int32_t>(f);
    };
    for (std::int32_t hi : {0, 1, 2, 7, 4'000'000}) {
        const double h = hi;
        const double values[] = {-HUGE_VAL, -1.0, -0.5, -0.0, 0.0, 0.5, std::nextafter(1.0, 0.0), 1.0,
                                 std::nextafter(1.0, 2.0), 1.5, std::nextafter(h, 0.0), h,
                                 std::nextafter(h, HUGE_VAL), h + 0.5, 3.9, 1e300, HUGE_VAL, NAN};
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "v " << v << ", hi " << hi);
            EXPECT_EQ(clampedCellIndex(v, hi), plain(v, hi));
        }
    }
}

// Chain tracing takes its seeds column by column, sorting only within a
// column: that gives the order of (x, index) over all points only when no
// point lies right of a point in a later column. Points on cell edges, equal
// x in many rows, a listed subset out of order and the clamped right edge.
TEST(PointGrid, ColumnsSortedOneByOneGiveTheOrderOfX) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> step(0, 40);
    std::vector<Vec2> points;
    for (int k = 0; k < 600; ++k) points.push_back({0.1 * step(random), 0.37 * (k % 23)});
    points.push_back({-0.0, 1.0});
    points.push_back({0.0, 2.0});
    std::vector<std::int32_t> indices = allIndices(points);
    std::shuffle(indices.begin(), indices.end(), random);
    indices.resize(indices.size() - 50);
    const PointGrid grid = PointGrid::build(points, indices, 0.3);
    const PointGridColumns columns = groupByColumn(grid);
    ASSERT_EQ(columns.start.size(), static_cast<std::size_t>(grid.columns) + 1);

    std::vector<std::pair<double, std::int32_t>> expected, got;
    for (std::int32_t i : indices) expected.emplace_back(points[i].x, i);
    std::sort(expected.begin(), expected.end());
    for (std::size_t c = 0; c + 1 < columns.start.size(); ++c) {
        std::vector<std::pair<double, std::int32_t>> column;
        for (std::int32_t e = columns.start[c]; e < columns.start[c + 1]; ++e) {
            const std::int32_t i = columns.points[e];
            EXPECT_EQ(grid.columnOf(points[i].x), static_cast<std::int32_t>(c));
            column.emplace_back(points[i].x, i);
        }
        std::sort(column.begin(), column.end());
        got.insert(got.end(), column.begin(), column.end());
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(groupByColumn(PointGrid::build(points, {}, 0.3)).points.empty());
}

// The grid answers from the positions it was built with, so a caller may
// reuse or free its point list afterwards.
TEST(PointGrid, KeepsItsOwnCopyOfThePositions) {
    std::vector<Vec2> points = {{0.0, 0.0}, {1.0, 0.0}, {5.0, 5.0}};
    const PointGrid grid = PointGrid::build(points, allIndices(points), 1.0);
    points.assign(3, Vec2{100.0, 100.0});
    EXPECT_EQ(visited(grid, {0.5, 0.0}, 0.6), (std::vector<std::int32_t>{0, 1}));
    const PointGrid::Hit hit = grid.nearest({4.0, 4.0}, -1);
    EXPECT_EQ(hit.index, 2);
    EXPECT_DOUBLE_EQ(hit.distance, std::sqrt(2.0));
}

}  // namespace
