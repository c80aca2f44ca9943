#include "artwork/line_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Artworks of straight lines with spacing 1 and pitch 1 everywhere, built
// point by point so that single samples can be moved.
struct Builder {
    Artwork art;

    Builder() { art.spacing = 1.0f; }

    // Adds a line of `count` points at (x0 + k, y(k)); visible over all points.
    std::int32_t line(int count, std::function<float(int)> y, float x0 = 0.0f)
    {
        const auto first = static_cast<std::int32_t>(art.pathPoints.size());
        for (int k = 0; k < count; ++k) {
            PathPoint p;
            p.x = x0 + static_cast<float>(k);
            p.y = y(k);
            p.pitch = 1.0f;
            art.pathPoints.push_back(p);
        }
        art.lines.push_back({first, count, 0.0f, static_cast<float>(count - 1)});
        return static_cast<std::int32_t>(art.lines.size() - 1);
    }

    // Adds a dot of `line` at arc position `arc`, placed on that line's path.
    void dot(std::int32_t line, float arc)
    {
        const ArtLine& l = art.lines[line];
        const PathPoint& p = art.pathPoints[l.firstPoint + static_cast<int>(std::lround(arc))];
        ArtDot d;
        d.x = p.x;
        d.y = p.y;
        d.arcPos = arc;
        d.line = line;
        art.dots.push_back(d);
    }

    struct Result {
        Artwork art;
        std::vector<std::int32_t> lineOf;
        std::vector<float> arcPosOf;
    };

    Result run() const
    {
        Result r{art, {}, {}};
        for (const ArtDot& d : art.dots) {
            r.lineOf.push_back(d.line);
            r.arcPosOf.push_back(d.arcPos);
        }
        mergeLinesAndEstimatePitch(r.art, r.lineOf, r.arcPosOf);
        return r;
    }
};

float flat(int) { return 0.0f; }

std::vector<float> pitches(const Artwork& art, std::int32_t line)
{
    std::vector<float> out;
    const ArtLine& l = art.lines[line];
    for (int k = 0; k < l.pointCount; ++k) {
        out.push_back(art.pathPoints[l.firstPoint + k].pitch);
    }
    return out;
}

TEST(LineMerging, DuplicateLineIsRetiredIntoItsTwin)
{
    Builder b;
    const std::int32_t first = b.line(12, flat);
    const std::int32_t second = b.line(12, flat);
    b.dot(first, 3.0f);
    b.dot(first, 7.4f);
    b.dot(second, 5.0f);
    const Builder::Result r = b.run();

    // Equal sample counts: the line examined first (the lower index) goes.
    EXPECT_EQ(r.art.lines[first].pointCount, 0);
    EXPECT_EQ(r.art.lines[first].visibleEnd, r.art.lines[first].visibleStart - 1.0f);
    EXPECT_EQ(r.art.lines[second].pointCount, 12);
    EXPECT_EQ(r.lineOf, (std::vector<std::int32_t>{second, second, second}));
    EXPECT_EQ(r.arcPosOf, (std::vector<float>{3.0f, 7.0f, 5.0f}));  // snapped to path points
}

TEST(LineMerging, RetirementNeedsCloseSamplesOnALongEnoughLine)
{
    struct Case {
        const char* name;
        int points;        // of the examined line; the other has 12
        float offset;      // perpendicular distance, in pitches
        bool retired;
    };
    const Case cases[] = {
        {"0.59 pitch away", 12, 0.59f, true},
        {"0.61 pitch away", 12, 0.61f, false},
        {"only 3 samples", 5, 0.0f, false},
        {"4 samples", 7, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        const std::int32_t examined = b.line(c.points, [&](int) { return c.offset; });
        b.line(12, flat);
        const Builder::Result r = b.run();
        EXPECT_EQ(r.art.lines[examined].pointCount == 0, c.retired);
    }
}

TEST(LineMerging, OverlapOfFourSamplesMasksJunctionAndMovesDots)
{
    for (int touching : {3, 4}) {
        SCOPED_TRACE(std::to_string(touching) + " touching samples");
        Builder b;
        const std::int32_t longer = b.line(40, flat);
        // Runs 5 above the longer line except at registered samples 10, 12, ...
        const std::int32_t shorter = b.line(30, [touching](int k) {
            return (k % 2 == 0 && k >= 10 && k < 10 + 2 * touching) ? 0.0f : 5.0f;
        });
        b.dot(shorter, 12.0f);  // on an overlap sample
        b.dot(shorter, 25.0f);  // far from it
        const Builder::Result r = b.run();

        EXPECT_EQ(r.art.lines[shorter].pointCount, 30);
        std::vector<float> masks;
        for (int k = 0; k < 30; ++k) {
            masks.push_back(r.art.pathPoints[r.art.lines[shorter].firstPoint + k].junctionMask);
        }
        std::vector<float> expected(30, 1.0f);
        if (touching >= 4) {
            for (int k = 9; k <= 17; ++k) {
                expected[k] = 0.0f;
            }
        }
        EXPECT_EQ(masks, expected);
        const std::int32_t movedTo = touching >= 4 ? longer : shorter;
        EXPECT_EQ(r.lineOf, (std::vector<std::int32_t>{movedTo, shorter}));
        for (int k = 0; k < 40; ++k) {
            EXPECT_EQ(r.art.pathPoints[k].junctionMask, 1.0f);  // the longer line is untouched
        }
    }
}

TEST(PitchEstimation, InterpolatesSmoothedGapsOfReceivedDots)
{
    struct Case {
        const char* name;
        std::vector<float> dots;
        std::vector<float> expected;
    };
    const float third = 4.0f / 3.0f;
    const Case cases[] = {
        {"gaps widening from 1 to 2", {0, 1, 2, 3, 5, 7, 9}, {1, 1, 1, third, 2, 2, 2, 2, 2, 2}},
        // 0.2 and 0.5 are too close to the last kept value; 0.4 is not.
        {"thinning against the last kept value", {0, 0.2f, 0.4f, 0.5f, 1.0f},
         std::vector<float>(10, 0.6f)},
        {"too few after thinning", {0, 0.1f, 0.2f}, std::vector<float>(10, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        // A twin examined first is retired into the measured line and hands
        // it a dot at 0, so the measured line counts as having received dots.
        const std::int32_t twin = b.line(10, flat);
        const std::int32_t measured = b.line(10, flat);
        b.dot(twin, 0.0f);
        for (float arc : c.dots) {
            ArtDot d;
            d.x = arc;
            d.arcPos = arc;
            d.line = measured;
            b.art.dots.push_back(d);
        }
        const Builder::Result r = b.run();
        ASSERT_EQ(r.art.lines[twin].pointCount, 0);
        const std::vector<float> got = pitches(r.art, measured);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_FLOAT_EQ(got[k], c.expected[k]) << "sample " << k;
        }
    }
}

TEST(LineMerging, CrowdedArtworkIsLeftAsStored)
{
    // Stored artwork may lay any number of lines over one another, and
    // comparing them sample by sample takes time growing with the square of
    // their number. Beyond what real artwork needs they are left as stored:
    // every line kept, every dot where it was.
    struct Case {
        const char* name;
        int lines;
        int points;
        bool sharePath;  // every line on the first line's path points
    };
    const Case cases[] = {
        {"20,000 twins on one spot", 20'000, 8, false},
        {"400 lines over one path of 20,000 points", 400, 20'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        b.line(c.points, flat);
        for (int i = 1; i < c.lines; ++i) {
            if (c.sharePath) {
                b.art.lines.push_back(b.art.lines[0]);
            } else {
                b.line(c.points, flat);
            }
        }
        b.dot(0, 3.0f);
        b.dot(c.lines - 1, 2.4f);
        const Builder::Result r = b.run();
        for (const ArtLine& line : r.art.lines) {
            ASSERT_EQ(line.pointCount, c.points);
        }
        for (const PathPoint& p : r.art.pathPoints) {
            ASSERT_EQ(p.junctionMask, 1.0f);
        }
        EXPECT_EQ(r.lineOf, (std::vector<std::int32_t>{0, c.lines - 1}));
        EXPECT_EQ(r.arcPosOf, (std::vector<float>{3.0f, 2.4f}));
    }
}

TEST(LineMerging, ArtworkWithoutPathPointsIsLeftAlone)
{
    Builder b;
    b.art.lines.push_back({0, 0, 1.0f, 2.0f});
    ArtDot d;
    d.line = 0;
    d.arcPos = 1.5f;
    b.art.dots.push_back(d);
    const Builder::Result r = b.run();
    EXPECT_EQ(r.lineOf, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(r.arcPosOf, (std::vector<float>{1.5f}));
    EXPECT_EQ(r.art.lines[0].visibleEnd, 2.0f);
}

TEST(LineMerging, OddValuesStayBounded)
{
    // NaN and huge coordinates, pitches and ranges, and dots on lines that do
    // not exist, must neither crash nor read outside the artwork.
    const float nan = std::nanf("");
    Builder b;
    b.line(8, [nan](int k) { return k == 3 ? nan : 1e30f * static_cast<float>(k); });
    b.line(8, flat);
    b.art.pathPoints[2].pitch = nan;
    b.art.pathPoints[5].pitch = -1.0f;
    b.art.lines[1].visibleStart = -1e30f;
    b.art.lines[1].visibleEnd = 1e30f;
    for (std::int32_t line : {0, 1, 5, -1}) {
        ArtDot d;
        d.line = line;
        d.arcPos = line == 1 ? nan : 3.0f;
        d.x = nan;
        b.art.dots.push_back(d);
    }
    const Builder::Result r = b.run();
    EXPECT_EQ(r.lineOf.size(), 4u);
}

}  // namespace
