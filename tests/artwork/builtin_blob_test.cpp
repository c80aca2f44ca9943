/*
 * Checks the artwork compiled into the program against the generator's file, its compiled-in hash
 * and the known figures of its content. The expected numbers describe one particular artwork, so
 * they have to change together with the blob.
 */
#include "artwork/builtin_blob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/blob.h"

namespace {

TEST(BuiltInBlob, IsWhatTheGeneratorWrote)
{
    // The build has to set this variable for the test run; without it the test fails rather than
    // being skipped.
    const char* buildDir = std::getenv("VIREL_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    std::ifstream file(std::string(buildDir) + "/artwork/builtin_wave.blob", std::ios::binary);
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t> generated((std::istreambuf_iterator<char>(file)), {});
    const std::span<const std::uint8_t> compiled = builtInArtworkBlob();
    // This is exactly 45 + 28 * 57,348 + 16 * 141 + 14 * 123,631, so nothing follows the trailer.
    ASSERT_EQ(compiled.size(), 3'338'879u);
    // Passing both ends makes a difference in length count as a difference, and avoids reading
    // past the shorter one.
    EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), generated.begin(), generated.end()));
}

// The hash compiled in beside the blob is the one the cache would work out:
// a blob regenerated without its hash would otherwise be filed under the
// wrong key.
TEST(BuiltInBlob, CarriesItsOwnContentHash)
{
    const std::span<const std::uint8_t> bytes = builtInArtworkBlob();
    EXPECT_EQ(builtInArtworkBlobHash(), artworkBlobHash(bytes.data(), bytes.size()));
}

TEST(BuiltInBlob, HasTheShippedWavesShape)
{
    const std::span<const std::uint8_t> bytes = builtInArtworkBlob();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[4], 2);  // version
    std::optional<Artwork> art = decodeArtworkBlob(bytes.data(), bytes.size());
    ASSERT_TRUE(art);
    // Compares bit patterns, so even a change in the last bit of the float is noticed.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(art->aspect), 0x3F2AC11Du);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(art->spacing), 0x3B02A972u);
    EXPECT_EQ(art->dots.size(), 57'348u);
    EXPECT_EQ(art->lines.size(), 141u);
    EXPECT_EQ(art->pathPoints.size(), 123'631u);
    EXPECT_TRUE(art->hasArtboard);
    EXPECT_EQ(art->artboardLeft, 0.00121219538f);
    EXPECT_EQ(art->artboardTop, 0.00177575985f);
    EXPECT_EQ(art->artboardWidth, 0.996871173f);
    EXPECT_EQ(art->artboardHeight, 0.664580762f);

    std::vector<int> dotsPerLine(art->lines.size());
    for (const ArtDot& d : art->dots) {
        // The decoder marks a dot with a bad line number by -1, which would index outside
        // dotsPerLine, so the test has to stop here.
        ASSERT_GE(d.line, 0);
        ++dotsPerLine[d.line];
        EXPECT_FALSE(d.halo || d.additive || d.fromPath);
        EXPECT_EQ(d.color[3], 1.0f);
        EXPECT_GE(d.radius, 0.000665f);
        EXPECT_LE(d.radius, 0.00199f);
        EXPECT_GE(d.x, 0.0012f);
        EXPECT_LE(d.x, 0.998f);
        EXPECT_GE(d.y, 0.0018f);
        EXPECT_LE(d.y, 0.666f);
    }
    EXPECT_EQ(*std::min_element(dotsPerLine.begin(), dotsPerLine.end()), 12);
    EXPECT_EQ(*std::max_element(dotsPerLine.begin(), dotsPerLine.end()), 662);
    std::int64_t points = 0;
    for (const ArtLine& l : art->lines) {
        EXPECT_GE(l.pointCount, 606);
        EXPECT_LE(l.pointCount, 1050);
        // The running sum leaves no gaps and no overlaps, and its total equals the number of path
        // points, so each point belongs to exactly one line.
        EXPECT_EQ(l.firstPoint, points);  // paths follow one another
        points += l.pointCount;
    }
    EXPECT_EQ(points, 123'631);

    // Neighbouring lines touch in places, so preparation masks junctions.
    prepareArtwork(*art);
    // Decoding sets every mask to 1, so a zero found here comes from prepareArtwork.
    const auto masked = std::count_if(art->pathPoints.begin(), art->pathPoints.end(),
                                      [](const PathPoint& p) { return p.junctionMask == 0.0f; });
    EXPECT_GT(masked, 0);
}

}  // namespace
