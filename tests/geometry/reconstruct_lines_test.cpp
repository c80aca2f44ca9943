#include "geometry/reconstruct_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "artwork/blob.h"

namespace {

ExportRecord dotAt(double x, double y, double size = 2.0, std::array<float, 3> colour = {1.0f, 0.0f, 0.0f})
{
    ExportRecord r;
    r.x = x;
    r.y = y;
    r.width = r.height = size;
    r.red = colour[0];
    r.green = colour[1];
    r.blue = colour[2];
    r.opacity = 1.0f;
    return r;
}

// `count` dots in a row along x from (x0, y), 3 document units apart.
void addRow(std::vector<ExportRecord>& dots, double x0, double y, int count, double size = 2.0,
            std::array<float, 3> colour = {1.0f, 0.0f, 0.0f})
{
    for (int k = 0; k < count; ++k) dots.push_back(dotAt(x0 + 3.0 * k, y, size, colour));
}

TEST(ReconstructLines, FailuresSayWhyAndGiveNoArtwork)
{
    struct Case {
        const char* name;
        std::vector<ExportRecord> dots;
        std::string_view message;
    };
    std::vector<ExportRecord> seven;
    addRow(seven, 0.0, 0.0, 7);
    const Case cases[] = {
        {"two dots", {dotAt(0, 0), dotAt(3, 0)}, kTooFewDotsMessage},
        {"sizes 1, 1 and 50", {dotAt(0, 0, 1.0), dotAt(3, 0, 1.0), dotAt(6, 0, 50.0)}, kNotEnoughDotsMessage},
        {"seven loose dots in a row", seven, kNoLinesMessage},
        {"a span no double holds", {dotAt(-1.7e308, 0), dotAt(0, 0), dotAt(1.7e308, 0)}, kNoLinesMessage},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string message = "untouched";
        EXPECT_EQ(reconstructLines(test.dots, nullptr, &message), nullptr);
        EXPECT_EQ(message, test.message);
        EXPECT_EQ(reconstructLines(test.dots, nullptr, nullptr), nullptr);
    }
}

TEST(ReconstructLines, SummaryCountsDotsAndLines)
{
    // 36 rows of 40 dots and one of 80, far enough apart to stay apart.
    std::vector<ExportRecord> dots;
    for (int r = 0; r < 36; ++r) addRow(dots, 0.0, 20.0 * r, 40);
    addRow(dots, 0.0, 20.0 * 36, 80);
    std::string message;
    const SharedArtwork art = reconstructLines(dots, nullptr, &message);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(message, "1520 dots, 37 lines");
    EXPECT_EQ(art->lineTables.size(), 37u);  // prepared
}

TEST(ReconstructLines, NormalisesToTheSelectionsBox)
{
    // Dots of size 2 covering 0..300 by 0..100 with their radii.
    std::vector<ExportRecord> dots;
    for (int r = 0; r < 15; ++r) {
        for (int k = 0; k < 150; ++k) dots.push_back(dotAt(1.0 + 2.0 * k, 1.0 + 7.0 * r));
    }
    std::string message;
    const SharedArtwork art = reconstructLines(dots, nullptr, &message);
    ASSERT_NE(art, nullptr) << message;
    EXPECT_FLOAT_EQ(art->aspect, 100.0f / 300.0f);
    EXPECT_FLOAT_EQ(art->spacing, 1.5f * 2.0f / 300.0f);
    ASSERT_EQ(art->dots.size(), dots.size());
    // Input order is kept; y is flipped so that the top row comes first.
    const ArtDot& first = art->dots[0];
    EXPECT_FLOAT_EQ(first.x, 1.0f / 300.0f);
    EXPECT_FLOAT_EQ(first.y, 99.0f / 300.0f);
    EXPECT_FLOAT_EQ(first.radius, 1.0f / 300.0f);
    EXPECT_EQ(art->lines.size(), 15u);
    // Without an artboard the frame is the selection's box.
    EXPECT_FALSE(art->hasArtboard);
    EXPECT_EQ(art->artboardLeft, 0.0f);
    EXPECT_EQ(art->artboardTop, 0.0f);
    EXPECT_EQ(art->artboardWidth, 1.0f);
    EXPECT_EQ(art->artboardHeight, art->aspect);
}

TEST(ReconstructLines, ArtboardIsMappedOnlyWhenValid)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        ArtboardRect rect;
        bool used;
    };
    const Case cases[] = {
        {"valid", {-10.0, 50.0, 110.0, -20.0}, true},
        {"upside down", {-10.0, -20.0, 110.0, 50.0}, false},
        {"no width", {10.0, 50.0, 10.0, -20.0}, false},
        {"none in the file", {nan, nan, nan, nan}, false},
    };
    // One row from x = -1 to 100 (with radii), y = 0 +- 1: box 101 wide.
    std::vector<ExportRecord> dots;
    for (int k = 0; k < 34; ++k) dots.push_back(dotAt(3.0 * k, 0.0));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const SharedArtwork art = reconstructLines(dots, &test.rect, nullptr);
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(art->hasArtboard, test.used);
        if (test.used) {
            const double G = 101.0;
            EXPECT_FLOAT_EQ(art->artboardLeft, static_cast<float>((-10.0 + 1.0) / G));
            EXPECT_FLOAT_EQ(art->artboardTop, static_cast<float>((1.0 - 50.0) / G));
            EXPECT_FLOAT_EQ(art->artboardWidth, static_cast<float>(120.0 / G));
            EXPECT_FLOAT_EQ(art->artboardHeight, static_cast<float>(70.0 / G));
        } else {
            EXPECT_EQ(art->artboardWidth, 1.0f);
            EXPECT_EQ(art->artboardHeight, art->aspect);
        }
    }
}

TEST(ReconstructLines, LeftoverDotsJoinTheNearestFittingLine)
{
    // A red line from a path (line id 0) at y = 0, a blue row at y = 30;
    // orphans near the blue row: a red from-path dot (goes to the red line),
    // a green from-path dot (no green line: the nearest, blue), and a faint
    // large halo dot (nearest, blue).
    std::vector<ExportRecord> dots;
    for (int k = 0; k < 10; ++k) {
        ExportRecord r = dotAt(3.0 * k, 0.0);
        r.fromPath = true;
        r.lineId = 0;
        r.order = k;
        dots.push_back(r);
    }
    addRow(dots, 0.0, 30.0, 10, 2.0, {0.0f, 0.0f, 1.0f});
    ExportRecord red = dotAt(12.0, 27.0);
    red.fromPath = true;
    ExportRecord green = dotAt(12.0, 27.0, 2.0, {0.0f, 1.0f, 0.0f});
    green.fromPath = true;
    ExportRecord halo = dotAt(13.0, 33.0, 4.0, {0.0f, 0.0f, 1.0f});
    halo.opacity = 0.1f;
    dots.push_back(red);
    dots.push_back(green);
    dots.push_back(halo);

    const SharedArtwork art = reconstructLines(dots, nullptr, nullptr);
    ASSERT_NE(art, nullptr);
    ASSERT_EQ(art->dots.size(), dots.size());
    const int redLine = art->dots[0].line;
    const int blueLine = art->dots[10].line;
    ASSERT_NE(redLine, blueLine);
    EXPECT_EQ(art->dots[20].line, redLine);
    EXPECT_TRUE(art->dots[20].fromPath);
    EXPECT_EQ(art->dots[21].line, blueLine);
    EXPECT_EQ(art->dots[22].line, blueLine);
    EXPECT_TRUE(art->dots[22].halo);
    EXPECT_FALSE(art->dots[21].halo);
    // The halo took its place on the line from the nearest blue dot.
    EXPECT_EQ(art->dots[22].arcPos, art->dots[14].arcPos);
}

TEST(ReconstructLines, DotsFromPathsAreNeverFilteredBySize)
{
    // Four file dots of size 1 and three from-path dots of size 100: the
    // median is 1, yet the large dots stay and form their line.
    std::vector<ExportRecord> dots;
    for (int k = 0; k < 4; ++k) dots.push_back(dotAt(500.0 + 3.0 * k, 0.0, 1.0));
    for (int k = 0; k < 3; ++k) {
        ExportRecord r = dotAt(150.0 * k, 0.0, 100.0);
        r.fromPath = true;
        r.lineId = 0;
        r.order = k;
        dots.push_back(r);
    }
    std::string message;
    const SharedArtwork art = reconstructLines(dots, nullptr, &message);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(message, "7 dots, 1 lines");
}

// Two from-path lines over the same 40 dots, half a unit apart: preparation
// retires one into the other. A third line a million units away spreads the
// artwork so thin that the merge grid keeps only its occupied cells; the
// twins must find each other just as in the compact selection.
TEST(ReconstructLines, TwinLinesMergeInCompactAndSparseSelections)
{
    for (const bool farLine : {false, true}) {
        SCOPED_TRACE(farLine ? "with a far line" : "compact");
        std::vector<ExportRecord> dots;
        auto addPathRow = [&dots](double x0, double y, std::int32_t lineId) {
            for (int k = 0; k < 40; ++k) {
                ExportRecord r = dotAt(x0 + 3.0 * k, y);
                r.fromPath = true;
                r.lineId = lineId;
                r.order = k;
                dots.push_back(r);
            }
        };
        addPathRow(0.0, 0.0, 0);
        addPathRow(0.0, 0.5, 1);
        if (farLine) addPathRow(1.0e6, 1.0e6, 2);
        const SharedArtwork art = reconstructLines(dots, nullptr, nullptr);
        ASSERT_NE(art, nullptr);
        ASSERT_EQ(art->lines.size(), farLine ? 3u : 2u);
        EXPECT_NE(art->lines[0].pointCount == 0, art->lines[1].pointCount == 0);
        if (farLine) {
            EXPECT_GT(art->lines[2].pointCount, 0);
        }
    }
}

// Numbers in [0, 1) from a fixed integer sequence, the same on every
// platform (the library's distributions are not).
struct Sequence {
    std::uint64_t state;
    double next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
};

// Waving rows that all start at x = 0 (seeds tie on x), in four shades,
// their dots jittered; optionally shuffled, with halos, stray dots and
// fill dots from paths around them, or every row traced twice under line ids.
std::vector<ExportRecord> wavingRows(std::uint64_t seed, int rows, int perRow, bool clutter, bool twins)
{
    Sequence random{seed};
    std::vector<ExportRecord> dots;
    for (int r = 0; r < rows; ++r) {
        const double phase = 6.0 * random.next();
        const float green = 0.3f + 0.2f * static_cast<float>(r % 4);
        for (int k = 0; k < perRow; ++k) {
            ExportRecord dot = dotAt(4.0 * k + 0.2 * random.next(),
                                     12.0 * r + 3.0 * std::sin(0.03 * k + phase) + 0.2 * random.next(),
                                     1.8 + 0.4 * random.next(), {0.1f, green, 1.0f});
            dot.opacity = 0.6f + 0.4f * static_cast<float>(random.next());
            dot.additive = random.next() < 0.1;
            if (twins) {
                dot.lineId = r;
                dot.order = k;
            }
            dots.push_back(dot);
        }
    }
    if (twins) {
        const std::size_t count = dots.size();
        for (std::size_t i = 0; i < count; ++i) {
            ExportRecord twin = dots[i];
            twin.y += 0.3;
            twin.lineId += rows;
            dots.push_back(twin);
        }
    }
    if (clutter) {
        for (int i = 0; i < rows * 8; ++i) {
            const double x = 4.0 * perRow * random.next();
            const double y = 12.0 * rows * random.next();
            const int kind = i % 4;
            ExportRecord dot = dotAt(x, y, kind == 0 ? 4.0 : 2.0,
                                     {static_cast<float>(random.next()), 0.5f, static_cast<float>(random.next())});
            dot.opacity = kind == 0 ? 0.1f : 0.9f;  // large and faint: a halo
            dot.fromPath = kind == 1;
            dots.push_back(dot);
        }
        // Fisher-Yates with the fixed sequence.
        for (std::size_t i = dots.size() - 1; i > 0; --i) {
            const auto j = static_cast<std::size_t>(random.next() * static_cast<double>(i + 1));
            std::swap(dots[i], dots[std::min(j, i)]);
        }
    }
    return dots;
}

// Dots as stroked paths give them: on lines by id and order, from a path (so
// without tails), several lines per colour, with a few fill dots no line
// takes.
std::vector<ExportRecord> pathWaves()
{
    std::vector<ExportRecord> dots;
    for (int p = 0; p < 8; ++p) {
        for (int k = 0; k < 100; ++k) {
            ExportRecord dot = dotAt(3.0 * k, 30.0 * p + 25.0 * std::sin(0.06 * k + p), 2.0,
                                     {1.0f, 0.25f * static_cast<float>(p % 3), 1.0f});
            dot.fromPath = true;
            dot.lineId = p;
            dot.order = k;
            dots.push_back(dot);
        }
        ExportRecord fill = dotAt(150.0, 30.0 * p + 8.0, 2.0, {1.0f, 0.25f * static_cast<float>(p % 3), 1.0f});
        fill.fromPath = true;
        dots.push_back(fill);
    }
    return dots;
}

// Speed work on the reconstruction must not move a single value: the stored
// blob of each selection is held to the hash it had when written. A changed
// hash means imports now produce different artwork.
TEST(ReconstructLines, ArtworkStaysBitForBit)
{
    struct Case {
        const char* name;
        std::vector<ExportRecord> dots;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"waving rows", wavingRows(1, 24, 150, false, false), 0xe8998991e68c2e94ull},
        {"waving rows among halos, strays and path dots, shuffled", wavingRows(2, 20, 120, true, false), 0xea9517f334849d06ull},
        {"rows traced twice under line ids", wavingRows(3, 12, 90, false, true), 0x6c60a4e4e9a27a37ull},
        {"lines from paths", pathWaves(), 0xd94814e17e3c23f8ull},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string message;
        const SharedArtwork art = reconstructLines(test.dots, nullptr, &message);
        ASSERT_NE(art, nullptr) << message;
        const std::vector<std::uint8_t> blob = encodeArtworkBlob(*art);
        EXPECT_EQ(artworkBlobHash(blob.data(), blob.size()), test.hash)
            << std::hex << "0x" << artworkBlobHash(blob.data(), blob.size()) << " " << message;
    }
}

}  // namespace
