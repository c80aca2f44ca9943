#include "geometry/stroked_path_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

ExportPolygon rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

ExportPath pathOf(std::vector<ExportPolygon> subpaths, std::size_t insertionIndex = 0) {
    ExportPath path;
    path.red = 0.25f;
    path.green = 0.5f;
    path.blue = 1.0f;
    path.opacity = 0.75f;
    path.subpaths = std::move(subpaths);
    path.insertionIndex = insertionIndex;
    return path;
}

ExportRecord fileDot(double x, std::int32_t lineId = -1) {
    ExportRecord dot;
    dot.x = x;
    dot.width = 1.0;
    dot.height = 1.0;
    dot.lineId = lineId;
    return dot;
}

// A stroke 1 wide and 1000 long: extent 1000, so a quarter of the width
// (0.25) lies between extent/8000 and extent/3000 and sets the cell size.
ExportPath longStroke(std::size_t insertionIndex = 0) {
    return pathOf({rectangle(0, 0, 1000, 1)}, insertionIndex);
}

std::vector<ExportRecord> sampled(const std::vector<ExportPath>& paths, std::vector<ExportRecord> dots = {}) {
    sampleStrokedPaths(paths, dots);
    return dots;
}

TEST(SampleStrokedPaths, NoPathsLeaveTheDotsUnchanged) {
    const std::vector<ExportRecord> dots = {fileDot(3), fileDot(1), fileDot(2)};
    const std::vector<ExportRecord> out = sampled({}, dots);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i].x, dots[i].x);
}

TEST(SampleStrokedPaths, LongStrokeGetsStrokeWideDotsAlongItsCentre) {
    const std::vector<ExportRecord> dots = sampled({longStroke()});
    std::vector<ExportRecord> line;
    for (const ExportRecord& d : dots) {
        EXPECT_TRUE(d.fromPath);
        EXPECT_EQ(d.width, d.height);
        EXPECT_EQ(d.red, 0.25f);
        EXPECT_EQ(d.opacity, 0.75f);
        if (d.lineId == 0) line.push_back(d);
    }
    ASSERT_GT(line.size(), 1500u);
    // The dot step is the larger of 0.45 half-widths and extent/1800.
    const double minStep = 1000.0 / 1800.0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(line[k].order, static_cast<std::int32_t>(k));
        EXPECT_NEAR(line[k].y, 0.5, 0.13);
        if (k > 5 && k + 5 < line.size()) {
            EXPECT_NEAR(line[k].width, 1.0, 0.01);
            EXPECT_NEAR(std::abs(line[k].x - line[k - 1].x), minStep, 1e-6);
        }
    }
    // The walk runs from one end to the other, and its last dot sits on the
    // skeleton's end cell.
    const double first = line.front().x;
    const double last = line.back().x;
    EXPECT_NEAR(std::min(first, last), 0.0, 2.0);
    EXPECT_NEAR(std::max(first, last), 1000.0, 2.0);
    EXPECT_LT(std::abs(line.back().x - line[line.size() - 2].x), minStep + 1e-6);
}

TEST(SampleStrokedPaths, OneCellSkeletonGivesOneDotWithoutLine) {
    // Beside the long stroke (which fixes the cell at 0.25), a square of 0.3
    // covers a single cell centre.
    ExportPath speck = pathOf({rectangle(500, 50, 500.3, 50.3)});
    const std::vector<ExportRecord> dots = sampled({longStroke(), speck});
    std::vector<ExportRecord> speckDots;
    for (const ExportRecord& d : dots) {
        if (d.y > 10) speckDots.push_back(d);
    }
    ASSERT_EQ(speckDots.size(), 1u);
    EXPECT_EQ(speckDots[0].lineId, -1);
    EXPECT_EQ(speckDots[0].order, 0);
    EXPECT_NEAR(speckDots[0].width, 0.25 * 2.0, 0.01);  // half-width 1 cell
}

TEST(SampleStrokedPaths, ClipOutsideTheOutlineGivesNoDotsAndLaterPathsStillSample) {
    ExportPath clipped = pathOf({rectangle(0, 10, 1000, 11)});
    clipped.hasClip = true;
    clipped.clipMinX = 0;
    clipped.clipMinY = 100;
    clipped.clipMaxX = 1000;
    clipped.clipMaxY = 200;
    const std::vector<ExportRecord> dots = sampled({clipped, longStroke()});
    ASSERT_FALSE(dots.empty());
    for (const ExportRecord& d : dots) EXPECT_LT(d.y, 1.0);
}

TEST(SampleStrokedPaths, WideBlobGetsFillDotsWidestFirstUpToTheCap) {
    // A 40 x 40 square on a canvas whose thin stroke fixes a fine cell: the
    // skeleton's diagonals leave the corners and edges to fill dots, which
    // follow the skeleton dots in the path's list.
    const std::vector<ExportPath> paths = {longStroke(), pathOf({rectangle(100, 100, 140, 140)})};
    auto blobDots = [&](int maxFillDots) {
        SamplingLimits limits;
        limits.maxFillDots = maxFillDots;
        std::vector<ExportRecord> all;
        sampleStrokedPaths(paths, all, limits);
        std::vector<ExportRecord> blob;
        for (const ExportRecord& d : all) {
            if (d.y > 50) blob.push_back(d);
        }
        return blob;
    };
    const std::size_t skeletonOnly = blobDots(0).size();
    const std::vector<ExportRecord> full = blobDots(SamplingLimits{}.maxFillDots);
    ASSERT_GT(full.size(), skeletonOnly + 10);
    double previous = 1e300;
    for (std::size_t k = skeletonOnly; k < full.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(full[k].lineId, -1);
        EXPECT_LE(full[k].width, previous);  // widest first
        EXPECT_GE(full[k].width, 2.0 * 0.25 - 1e-9);  // at least one cell from the outside
        previous = full[k].width;
    }
    EXPECT_EQ(blobDots(5).size(), skeletonOnly + 5);
}

TEST(SampleStrokedPaths, DotsJoinWhereTheirRowsStood) {
    std::vector<ExportRecord> dots;
    for (int i = 0; i < 10; ++i) dots.push_back(fileDot(-100.0 - i));
    // Paths read after dots 3 and 7, after the last dot, and one with an
    // index past the end (kept, at the end, rather than lost).
    const std::vector<ExportPath> paths = {pathOf({rectangle(0, 0, 100, 1)}, 3),
                                           pathOf({rectangle(0, 5, 100, 6)}, 7),
                                           pathOf({rectangle(0, 10, 100, 11)}, 10),
                                           pathOf({rectangle(0, 15, 100, 16)}, 99)};
    const std::vector<ExportRecord> out = sampled(paths, dots);
    // Label every entry: file dot number, or which path it came from.
    std::vector<int> labels;
    for (const ExportRecord& d : out) {
        const int label = d.fromPath ? 100 + static_cast<int>(d.y / 5) : static_cast<int>(-d.x - 100);
        if (labels.empty() || labels.back() != label) labels.push_back(label);
    }
    EXPECT_EQ(labels, (std::vector<int>{0, 1, 2, 100, 3, 4, 5, 6, 101, 7, 8, 9, 102, 103}));
}

TEST(SampleStrokedPaths, LineIdsCountOnFromTheLargestInTheFile) {
    struct Case {
        std::vector<ExportRecord> dots;
        std::int32_t firstId;
    };
    const Case cases[] = {
        {{fileDot(-5, 4), fileDot(-6, 2)}, 5},
        {{fileDot(-5), fileDot(-6)}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstId);
        const std::vector<ExportRecord> out =
            sampled({pathOf({rectangle(0, 0, 100, 1)}), pathOf({rectangle(0, 10, 100, 11)})}, c.dots);
        std::map<std::int32_t, int> ids;
        for (const ExportRecord& d : out) {
            if (d.fromPath && d.lineId >= 0) ++ids[d.lineId];
        }
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids.begin()->first, c.firstId);
        EXPECT_EQ(ids.rbegin()->first, c.firstId + 1);
    }
}

TEST(SampleStrokedPaths, RingBecomesOneClosedLine) {
    // A square ring 2 wide: outer outline and inner hole, filled even-odd.
    ExportPolygon hole = rectangle(12, 12, 88, 88);
    std::reverse(hole.begin(), hole.end());
    const std::vector<ExportRecord> dots = sampled({pathOf({rectangle(10, 10, 90, 90), hole})});
    std::map<std::int32_t, std::vector<ExportRecord>> lines;
    for (const ExportRecord& d : dots) {
        if (d.lineId >= 0) lines[d.lineId].push_back(d);
    }
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<ExportRecord>& ring = lines.begin()->second;
    ASSERT_GT(ring.size(), 100u);
    // Closed: the walk ends next to where it started, and goes all the way round.
    EXPECT_LT(std::hypot(ring.front().x - ring.back().x, ring.front().y - ring.back().y), 1.0);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const ExportRecord& d : ring) {
        minX = std::min(minX, d.x);
        maxX = std::max(maxX, d.x);
        minY = std::min(minY, d.y);
        maxY = std::max(maxY, d.y);
    }
    EXPECT_NEAR(minX, 11, 0.5);
    EXPECT_NEAR(maxX, 89, 0.5);
    EXPECT_NEAR(minY, 11, 0.5);
    EXPECT_NEAR(maxY, 89, 0.5);
}

TEST(SampleStrokedPaths, OversizedOrDegeneratePathsAddNothing) {
    SamplingLimits tight;
    tight.cellEstimate = 1000;
    tight.maxCells = 500;  // below what the enlarged cell still needs
    std::vector<ExportRecord> dots;
    sampleStrokedPaths({longStroke()}, dots, tight);
    EXPECT_TRUE(dots.empty());

    // Zero extent (all points on one spot), a path of NaN points, and
    // coordinates at the edge of the double range: no dots, no crash.
    const double huge = 1e308;
    const double nan = std::nan("");
    const std::vector<std::vector<ExportPath>> cases = {
        {pathOf({{{5, 5}, {5, 5}, {5, 5}}})},
        {pathOf({{{nan, 0}, {1, nan}, {2, 2}}})},
        {pathOf({rectangle(-huge, -huge, huge, huge)})},
    };
    for (const auto& paths : cases) {
        std::vector<ExportRecord> out = {fileDot(7)};
        sampleStrokedPaths(paths, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x, 7);
    }
}

}  // namespace
