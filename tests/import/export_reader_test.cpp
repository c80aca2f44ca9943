#include "import/export_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Read {
    bool ok = false;
    std::vector<ExportRecord> dots;
    std::string message = "untouched";
    ArtboardRect artboard;
};

Read read(std::string_view text) {
    Read r;
    r.artboard = {1, 2, 3, 4};
    r.ok = readExportFile(text, r.dots, &r.message, &r.artboard);
    return r;
}

constexpr const char* kDot = "10,20,2,2,255,0,0,100,SCREEN,3,7";

TEST(ReadExportFile, DotRowFields) {
    const Read r = read(std::string("cx,cy,w,h,r,g,b,o,blend,line,order\n") + kDot + "\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "untouched");
    ASSERT_EQ(r.dots.size(), 1u);
    const ExportRecord& d = r.dots[0];
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.red, 1.0f);
    EXPECT_EQ(d.green, 0.0f);
    EXPECT_EQ(d.blue, 0.0f);
    EXPECT_EQ(d.opacity, 1.0f);
    EXPECT_TRUE(d.additive);
    EXPECT_EQ(d.lineId, 3);
    EXPECT_EQ(d.order, 7);
    EXPECT_FALSE(d.fromPath);
}

// Each row alone after a valid dot: how many dots the file yields.
TEST(ReadExportFile, RowsKeptOrSkipped) {
    struct Case {
        const char* row;
        std::size_t dots;
    };
    const Case cases[] = {
        {"10,20,2,2,255,0,0,100,NORMAL,3,7,extra", 2},  // a twelfth field is ignored
        {"10,20,0,2,255,0,0,100,NORMAL,3,7", 1},        // width 0
        {"10,20,2,-1,255,0,0,100,NORMAL,3,7", 1},       // negative height
        {"10,20,2,2,255,0,0,100,NORMAL,3", 1},          // only 10 fields
        {"abc,20,2,2,255,0,0,100,NORMAL,3,7", 1},       // no number in x
        {"  10px,20,2,2,255,0,0,100,NORMAL,3,7", 2},    // blanks before, text after the number
        {"+1.5e1,20,.5,2.,255,0,0,100,NORMAL,-1,0", 2}, // signs, fractions, exponents
        {"1e999,20,2,2,255,0,0,100,NORMAL,3,7", 1},     // beyond the double range
        {"nan,20,2,2,255,0,0,100,NORMAL,3,7", 1},       // not a decimal number
        {"10,20,inf,2,255,0,0,100,NORMAL,3,7", 1},
        {"0x10,20,2,2,255,0,0,100,NORMAL,3,7", 2},      // read as 0, the rest ignored
        {"10,20,2,2,255,0,0,100,NORMAL,3000000000,7", 1},  // line id beyond 32 bits
        {"10,20,2,2,255,0,0,100,NORMAL,x,7", 1},
        {"cx,20,2,2,255,0,0,100,NORMAL,3,7", 1},        // "cx" only counts on the first line
        {",,,,,,,,,,", 1},
        {"G,255,0,0,100,NORMAL,-,0 0 1 0", 1},          // polygon of 2 points dropped
        {"G,255,0,0,100,NORMAL,-", 1},                  // no subpaths field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const Read r = read(std::string(kDot) + "\n" + c.row + "\n");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.dots.size(), c.dots);
    }
}

TEST(ReadExportFile, BlendFlags) {
    struct Case {
        const char* blend;
        bool additive;
    };
    const Case cases[] = {
        {"BlendModes.SCREEN", true}, {"LIGHTEN", true}, {"xCOLORDODGEx", true},
        {"screen", false},           {"NORMAL", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        const Read r = read(std::string("1,1,1,1,0,0,0,50,") + c.blend + ",0,0");
        ASSERT_EQ(r.dots.size(), 1u);
        EXPECT_EQ(r.dots[0].additive, c.additive);
    }
}

TEST(ReadExportFile, LineEndsAndHeader) {
    const std::string lf = std::string("cx,header\n") + kDot + "\n" + kDot + "\n";
    const std::string cr = std::string("cx,header\r") + kDot + "\r" + kDot + "\r";
    const std::string crlf = std::string("cx,header\r\n\r\n") + kDot + "\r\n" + kDot;
    for (const std::string& text : {lf, cr, crlf}) {
        const Read r = read(text);
        EXPECT_EQ(r.dots.size(), 2u);
    }
}

TEST(ReadExportFile, Artboard) {
    const Read none = read(kDot);
    EXPECT_TRUE(std::isnan(none.artboard.left) && std::isnan(none.artboard.top) &&
                std::isnan(none.artboard.right) && std::isnan(none.artboard.bottom));

    const Read full = read(std::string("A,0, 600,800,-1.5\n") + kDot);
    EXPECT_EQ(full.artboard.left, 0);
    EXPECT_EQ(full.artboard.top, 600);
    EXPECT_EQ(full.artboard.right, 800);
    EXPECT_EQ(full.artboard.bottom, -1.5);
    EXPECT_EQ(full.dots.size(), 1u);  // the artboard row is no dot

    // Values after the first that does not read keep what they had.
    const Read partial = read(std::string("A,5,6 ,7,8\n") + kDot);
    EXPECT_EQ(partial.artboard.left, 5);
    EXPECT_EQ(partial.artboard.top, 6);
    EXPECT_TRUE(std::isnan(partial.artboard.right));

    // Without a slot the row is ignored.
    std::vector<ExportRecord> dots;
    EXPECT_TRUE(readExportFile(std::string("A,1,2,3,4\n") + kDot, dots, nullptr, nullptr));
    EXPECT_EQ(dots.size(), 1u);
}

TEST(ReadExportFile, EmptyResultSetsTheMessage) {
    for (const char* text : {"cx,cy,w,h\n", "", "\r\n\r\n", "A,0,10,10,0\n", "garbage"}) {
        SCOPED_TRACE(text);
        const Read r = read(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "No dots or lines found in the Illustrator selection.");
    }
    std::vector<ExportRecord> dots;
    EXPECT_FALSE(readExportFile("", dots, nullptr, nullptr));
}

// A stroke 1 wide and 1000 long as a path row.
constexpr const char* kStroke = "G,0,255,0,50,NORMAL,-,0 0 1000 0 1000 1 0 1\n";

TEST(ReadExportFile, StrokedPathRowsBecomeDotsWhereTheyStood) {
    const Read r = read(std::string("A,0,10,1000,0\n") + kDot + "\n" + kStroke + kDot + "\n");
    ASSERT_TRUE(r.ok);
    ASSERT_GT(r.dots.size(), 3u);
    EXPECT_FALSE(r.dots.front().fromPath);
    EXPECT_FALSE(r.dots.back().fromPath);
    for (std::size_t i = 1; i + 1 < r.dots.size(); ++i) {
        ASSERT_TRUE(r.dots[i].fromPath);
        EXPECT_EQ(r.dots[i].green, 1.0f);
        EXPECT_EQ(r.dots[i].opacity, 0.5f);
        EXPECT_FALSE(r.dots[i].additive);
    }
    // Line ids go on after the file's largest (3).
    EXPECT_EQ(r.dots[1].lineId, 4);
    // A file of stroked paths alone is not empty.
    EXPECT_TRUE(read(kStroke).ok);
}

TEST(ReadExportFile, PathFlagsClipAndSubpaths) {
    struct Case {
        const char* name;
        const char* row;
        bool sampled;
    };
    // The stroke fixes the cell; each case adds one 40 x 40 square row at
    // x 100..140, y 100..140, and whether it gave dots tells how it was read.
    const Case cases[] = {
        {"no clip", "G,0,0,255,100,NORMAL,-,100 100 140 100 140 140 100 140", true},
        {"clip around", "G,0,0,255,100,NORMAL,90 90 150 150,100 100 140 100 140 140 100 140", true},
        {"clip elsewhere", "G,0,0,255,100,NORMAL,500 500 600 600,100 100 140 100 140 140 100 140", false},
        // Three numbers are no clip at all, so even a far-off "clip" keeps the path.
        {"three-number clip", "G,0,0,255,100,NORMAL,500 500 600,100 100 140 100 140 140 100 140", true},
        {"2-point piece dropped", "G,0,0,255,100,NORMAL,-,100 100 140 100|100 100 140 100 140 140", true},
        {"only short pieces", "G,0,0,255,100,NORMAL,-,100 100 140 100|1 2|", false},
        {"bad colour", "G,x,0,255,100,NORMAL,-,100 100 140 100 140 140 100 140", false},
        {"points stop at text", "G,0,0,255,100,NORMAL,-,100 100 140 100 oops 140 140 100 140", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(std::string(kStroke) + c.row + "\n");
        bool any = false;
        for (const ExportRecord& d : r.dots) any = any || (d.y > 50 && d.blue == 1.0f);
        EXPECT_EQ(any, c.sampled);
    }
}

TEST(ReadExportFile, NonLighteningModeWithNonZeroRule) {
    // Two overlapping squares wound the same way: even-odd leaves the overlap
    // (x 120..140) empty, non-zero fills it. ";NZ" does not make the path additive.
    const char* squares = "100 100 140 100 140 140 100 140|120 100 160 100 160 140 120 140";
    auto dotsInOverlap = [&](const char* blend) {
        const Read r = read(std::string(kStroke) + "G,0,0,255,100," + blend + ",-," + squares + "\n");
        int inside = 0;
        for (const ExportRecord& d : r.dots) {
            if (d.y < 50) continue;
            EXPECT_FALSE(d.additive);
            inside += d.x > 122 && d.x < 138;
        }
        return inside;
    };
    EXPECT_GT(dotsInOverlap("MULTIPLY;NZ"), 0);
    EXPECT_EQ(dotsInOverlap("MULTIPLY"), 0);
}

TEST(ReadExportFile, KeepsDotsAlreadyInTheList) {
    std::vector<ExportRecord> dots(2);
    dots[0].width = dots[0].height = 1;
    dots[1].width = dots[1].height = 1;
    EXPECT_TRUE(readExportFile("", dots, nullptr, nullptr));
    EXPECT_EQ(dots.size(), 2u);
}

}  // namespace
