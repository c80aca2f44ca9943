#include "import/import_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "artwork/blob.h"
#include "geometry/reconstruct_lines.h"
#include "import/export_reader.h"

namespace {

// `count` red dot rows of size 2, 3 units apart along y = `y`.
std::string rows(int count, double y)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += std::to_string(3 * k) + "," + std::to_string(y) + ",2,2,255,0,0,100,BlendModes.NORMAL,-1,0\n";
    }
    return text;
}

TEST(ImportExportText, MessagesForEveryOutcome)
{
    const std::string header = "cx,cy,w,h,r,g,b,a,blend,lineId,order\n";
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {"the script's error", "ERROR,No document is open.\nline two", false, "No document is open.\nline two"},
        {"success with a summary", header + rows(12, 0.0) + "INFO,12 dots", true,
         "Imported from Illustrator: 12 dots, 1 lines.\rRead: 12 dots."},
        {"success without one", header + rows(12, 0.0), true, "Imported from Illustrator: 12 dots, 1 lines."},
        {"a summary first is a row", "INFO,12 dots\n" + rows(12, 0.0), true,
         "Imported from Illustrator: 12 dots, 1 lines."},
        {"nothing usable, with a summary", header + "INFO,0 dots", false,
         std::string(kNoDotsMessage) + "\r(0 dots)"},
        {"nothing usable", header, false, std::string(kNoDotsMessage)},
        {"too few dots", rows(2, 0.0), false, std::string(kTooFewDotsMessage)},
        {"no rows of 8", rows(7, 0.0), false, std::string(kNoLinesMessage)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const ImportOutcome outcome = importExportText(test.text);
        EXPECT_EQ(outcome.ok, test.ok);
        EXPECT_EQ(outcome.message, test.message);
        EXPECT_EQ(outcome.blob.empty(), !test.ok);
        if (!test.ok) {
            EXPECT_EQ(outcome.aspect, 0.5625f);
        }
    }
}

// More dots than a blob carries must fail rather than store a blob that no
// longer decodes (the user would see success and get the built-in wave).
TEST(ImportExportText, SelectionLargerThanABlobFails)
{
    ImportLimits limits;
    limits.maxDots = 39;
    const ImportOutcome outcome = importExportText(rows(20, 0.0) + rows(20, 15.0), limits);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.blob.empty());
    EXPECT_EQ(outcome.message, kExportTooLargeMessage);
    limits.maxDots = 40;
    EXPECT_TRUE(importExportText(rows(20, 0.0) + rows(20, 15.0), limits).ok);
}

// A stray dot far from the rest makes a tall, narrow point grid; its nearest
// queries once walked every row of every ring and stalled the import for
// minutes. It must end promptly in an artwork or a message.
TEST(ImportExportText, StrayDotFarAwayEndsInAnOutcome)
{
    const ImportOutcome outcome = importExportText(rows(20, 0.0) + rows(20, 15.0) +
                                                   "3,1e124,2,2,255,0,0,100,BlendModes.NORMAL,-1,0\n");
    EXPECT_FALSE(outcome.message.empty());
}

TEST(ImportExportText, BlobDecodesToTheArtworkBuilt)
{
    const std::string text = "A,-10,20,100,-20\n" + rows(20, 0.0) + rows(20, 15.0);
    const ImportOutcome outcome = importExportText(text);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.message, "Imported from Illustrator: 40 dots, 2 lines.");
    const std::optional<Artwork> art = decodeArtworkBlob(outcome.blob.data(), outcome.blob.size());
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(art->dots.size(), 40u);
    EXPECT_EQ(art->lines.size(), 2u);
    EXPECT_EQ(art->aspect, outcome.aspect);
    EXPECT_NEAR(outcome.aspect, 17.0 / 59.0, 1e-6);  // 59 wide, 17 high with radii
    EXPECT_TRUE(art->hasArtboard);
    EXPECT_NEAR(art->artboardWidth, 110.0 / 59.0, 1e-6);
    for (const ArtDot& dot : art->dots) EXPECT_GE(dot.line, 0);
}

TEST(ImportExportText, ABlobOfMergedLinesShowsTheArtworkReconstructed)
{
    // The same stroked path twice: the reconstruction traces it twice and
    // preparing retires one copy into the other, whose table then holds
    // both copies' dots. Decoding and preparing the blob must give the same
    // tables, not leave those dots on a line stored without its path.
    const std::string path = "G,255,200,0,100,BlendModes.SCREEN,-,-20 -30.5 80 -30.5 80 -29.5 -20 -29.5\n";
    const std::string text = "A,-30,10,90,-40\n" + path + path;
    std::vector<ExportRecord> dots;
    ArtboardRect artboard;
    ASSERT_TRUE(readExportFile(text, dots, nullptr, &artboard));
    const SharedArtwork built = reconstructLines(dots, &artboard, nullptr);
    ASSERT_TRUE(built);
    ASSERT_TRUE(std::any_of(built->lines.begin(), built->lines.end(),
                            [](const ArtLine& line) { return line.pointCount == 0; }))
        << "the fixture merges no lines";

    const ImportOutcome outcome = importExportText(text);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    std::optional<Artwork> stored = decodeArtworkBlob(outcome.blob.data(), outcome.blob.size());
    ASSERT_TRUE(stored.has_value());
    prepareArtwork(*stored);
    ASSERT_EQ(stored->lineTables.size(), built->lineTables.size());
    for (std::size_t i = 0; i < built->lineTables.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        const LineTable& want = built->lineTables[i];
        const LineTable& got = stored->lineTables[i];
        EXPECT_EQ(got.pointCount, want.pointCount);
        EXPECT_EQ(got.positions, want.positions);
        EXPECT_EQ(got.dotCoords, want.dotCoords);
        EXPECT_EQ(got.pitchCoords, want.pitchCoords);
    }
}

}  // namespace
