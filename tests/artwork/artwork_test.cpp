/*
 * Checks the tables that prepareArtwork builds for each line of an artwork. The helpers make a
 * straight line with chosen pitches and dots with chosen arc positions, so that the expected
 * values can be worked out by hand. A table lists its line's dots sorted by arc position, and
 * gives path points and dots a coordinate that counts dots along the line.
 */
#include "artwork/artwork.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One line of `pitches.size()` path points along x, `spacing` apart.
Artwork lineArtwork(float spacing, const std::vector<float>& pitches)
{
    Artwork art;
    art.spacing = spacing;
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        PathPoint p;
        p.x = spacing * static_cast<float>(k);
        p.pitch = pitches[k];
        art.pathPoints.push_back(p);
    }
    // The line is visible over its full length: four points 0.5 apart end at 1.5.
    art.lines.push_back({0, static_cast<std::int32_t>(pitches.size()), 0.0f,
                         spacing * static_cast<float>(pitches.size() - 1)});
    return art;
}

ArtDot dotAt(float arcPos, std::int32_t line = 0, float radius = 0.01f)
{
    ArtDot d;
    d.arcPos = arcPos;
    d.line = line;
    d.radius = radius;
    // Four different channel values, so that a table filled from the wrong channel is noticed.
    d.color = {0.1f, 0.2f, 0.3f, 0.4f};
    return d;
}

TEST(PrepareArtwork, DotCoordinatesCountDotsAlongTheLine)
{
    // Each step between points spans 0.5 / 0.25 = 2 dots. The dot at 0.75 lies 1.5 steps along,
    // which gives 3; the one at 2.0 lies 4 steps along, one past the last point, which gives 6 + 2
    // = 8.
    Artwork art = lineArtwork(0.5f, {0.25f, 0.25f, 0.25f, 0.25f});
    art.dots = {dotAt(2.0f), dotAt(0.75f)};
    prepareArtwork(art);
    ASSERT_EQ(art.lineTables.size(), 1u);
    const LineTable& t = art.lineTables[0];
    EXPECT_EQ(t.pointCount, 4);
    EXPECT_EQ(t.pitchCoords, (std::vector<float>{0, 2, 4, 6}));
    EXPECT_EQ(t.positions, (std::vector<float>{0.75f, 2.0f}));
    // 0.75 lies between points 1 and 2; 2.0 is extrapolated past the last point.
    EXPECT_EQ(t.dotCoords, (std::vector<float>{3, 8}));
}

TEST(PrepareArtwork, ZeroPitchCountsAsAFloor)
{
    Artwork art = lineArtwork(0.5f, {0.0f, 0.25f, 0.25f});
    art.dots = {dotAt(0.0f), dotAt(0.5f)};
    prepareArtwork(art);
    const LineTable& t = art.lineTables[0];
    ASSERT_EQ(t.pitchCoords.size(), 3u);
    // The first step counts 20 dots, as a pitch of 0.5 / 20 = 0.025 would give; the second adds
    // the usual 0.5 / 0.25 = 2.
    EXPECT_NEAR(t.pitchCoords[1], 20.0, 1e-5);
    EXPECT_NEAR(t.pitchCoords[2], 22.0, 1e-5);
}

TEST(PrepareArtwork, TablesKeepSortedDistinctDotsOnly)
{
    Artwork art = lineArtwork(1.0f, {1, 1, 1, 1, 1});
    art.lines.push_back({0, 0, 0.0f, 0.0f});  // a second line, without a path
    ArtDot halo = dotAt(1.5f);
    halo.halo = true;
    ArtDot additive = dotAt(1.0f, 0, 0.03f);
    additive.additive = true;
    // The halo dot and the dots on lines -1 and 7 must reach no table. With spacing and pitch both
    // 1, a dot's coordinate equals its arc position.
    art.dots = {dotAt(3.0f, 0, 0.05f), additive, halo, dotAt(2.0f, -1), dotAt(2.0f, 7),
                dotAt(1.0000004f, 0, 0.04f),  // within 1e-6 of the additive dot: dropped
                dotAt(0.5f, 1)};
    prepareArtwork(art);
    ASSERT_EQ(art.lineTables.size(), 2u);
    const LineTable& t = art.lineTables[0];
    EXPECT_EQ(t.positions, (std::vector<float>{1.0f, 3.0f}));
    // 0.03 and not 0.04: of two dots at nearly the same place, the one with the lower position
    // stays.
    EXPECT_EQ(t.radii, (std::vector<float>{0.03f, 0.05f}));
    EXPECT_EQ(t.additiveFlags, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(t.reds, (std::vector<float>{0.1f, 0.1f}));
    EXPECT_EQ(t.alphas, (std::vector<float>{0.4f, 0.4f}));
    EXPECT_EQ(t.dotCoords, (std::vector<float>{1.0f, 3.0f}));

    // One dot on a line without a path: a position, but no coordinates.
    const LineTable& single = art.lineTables[1];
    EXPECT_EQ(single.positions, (std::vector<float>{0.5f}));
    EXPECT_EQ(single.pointCount, 0);
    EXPECT_TRUE(single.pitchCoords.empty());
    EXPECT_TRUE(single.dotCoords.empty());
}

TEST(PrepareArtwork, ShortTablesHaveNoCoordinates)
{
    struct Case {
        const char* name;
        std::vector<float> dotPositions;
        std::vector<float> pitches;
    };
    const Case cases[] = {
        {"no dots", {}, {1, 1, 1}},
        {"one dot", {1.0f}, {1, 1, 1}},
        {"one path point", {0.0f, 1.0f}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Artwork art = lineArtwork(1.0f, c.pitches);
        for (float p : c.dotPositions) {
            art.dots.push_back(dotAt(p));
        }
        prepareArtwork(art);
        ASSERT_EQ(art.lineTables.size(), 1u);
        const LineTable& t = art.lineTables[0];
        EXPECT_EQ(t.positions.size(), c.dotPositions.size());
        // The table's pointCount is 0 even where the line itself has three points, since
        // coordinates need at least two dots and two path points.
        EXPECT_EQ(t.pointCount, 0);
        EXPECT_TRUE(t.pitchCoords.empty());
        EXPECT_TRUE(t.dotCoords.empty());
    }
}

}  // namespace
