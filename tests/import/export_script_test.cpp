/*
 * Checks the export script on its way to Illustrator and its rows on their way back. The embedded
 * template must unscramble to the script source, the export path must fit into it as a JavaScript
 * string, and the rows expected from the script must read back as the intended dots and paths. The
 * source files are found through VIREL_SOURCE_DIR or, without it, from the current folder.
 */
#include "import/export_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "import/export_reader.h"
#include "import/script_scramble.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so callers assert that the text
// is not empty. Binary mode keeps line ends as they are for the byte comparison.
std::string sourceFile(const std::string& relative)
{
    const char* root = std::getenv("VIREL_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScriptScramble, KeystreamIsXorshift32LowBytes)
{
    // xorshift32 from seed 1: states 0x00042021, 0x04080601, ... (low bytes below).
    const std::vector<std::uint8_t> zeros(4, 0);
    // Zero bytes come out as the keystream itself, because XOR with 0 changes nothing.
    EXPECT_EQ(scrambleBytes(zeros, 1), (std::vector<std::uint8_t>{0x21, 0x01, 0xC5, 0x4F}));

    const std::vector<std::uint8_t> text{'v', 'i', 'r', 'e', 'l', 0, 255};
    // Scrambling twice with one seed restores the text; the next check rules out a function that
    // merely returns its input.
    EXPECT_EQ(scrambleBytes(scrambleBytes(text, kExportScriptSeed), kExportScriptSeed), text);
    EXPECT_NE(scrambleBytes(text, kExportScriptSeed), text);
}

TEST(ExportScript, ModuleCarriesTheScriptSource)
{
    const std::string source = sourceFile("import/script/export_selection.jsx");
    ASSERT_FALSE(source.empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both scripts in full.
    EXPECT_TRUE(exportScriptTemplate() == source) << "the module's script is not the source";
    // The quotes must stand in the source, because filling in the path escapes its content but
    // adds no quotes.
    EXPECT_NE(source.find(std::string("\"") + std::string(kExportPathPlaceholder) + "\""),
              std::string::npos);
}

TEST(ExportScript, PathBecomesAnEscapedAsciiLiteral)
{
    struct Case {
        const char* name;
        std::string path;
        std::string content;
    };
    // The astral case is U+1F3A8: less 0x10000 it is 0xF3A8, whose upper ten bits 0x3C give D83C
    // and whose lower ten bits 0x3A8 give DFA8. A byte that is not valid UTF-8 is written as its
    // own value.
    const Case cases[] = {
        {"plain", "C:/Temp/virel_export_7.csv", "C:/Temp/virel_export_7.csv"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"control characters", "a\nb\x7F", "a\\u000Ab\\u007F"},
        {"two-byte character", "J\xC3\xBCrgen", "J\\u00FCrgen"},
        {"line separator", "a\xE2\x80\xA8", "a\\u2028"},
        {"astral character as a surrogate pair", "\xF0\x9F\x8E\xA8", "\\uD83C\\uDFA8"},
        {"stray byte", "a\xFF", "a\\u00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(javaScriptStringContent(c.path), c.content);
    }
}

TEST(ExportScript, FillReplacesTheFirstPlaceholderOnly)
{
    EXPECT_EQ(fillExportScript("var p = \"__OUT__\"; // __OUT__", "x\"y"),
              "var p = \"x\\\"y\"; // __OUT__");
    EXPECT_EQ(fillExportScript("no placeholder here", "x"), "no placeholder here");
    // The text ends within the placeholder, which must not count as a match.
    EXPECT_EQ(fillExportScript("__OUT_", "x"), "__OUT_");
}

// The rows the script writes for the Node.js test's selection (the same
// file that test compares against) read back as the dots and paths meant.
TEST(ExportScript, ReaderReadsTheScriptsRows)
{
    std::string text = sourceFile("tests/import/export_script_expected.csv");
    ASSERT_FALSE(text.empty());
    const std::size_t info = text.find("\nINFO,");
    ASSERT_NE(info, std::string::npos);
    // Drops the INFO row and the line break before it, so the last row ends without one.
    text.resize(info);

    std::vector<ExportRecord> dots;
    std::string message;
    ArtboardRect artboard;
    ASSERT_TRUE(readExportFile(text, dots, &message, &artboard));
    EXPECT_EQ(artboard.left, 0.0);
    EXPECT_EQ(artboard.top, 600.0);
    EXPECT_EQ(artboard.right, 800.0);
    EXPECT_EQ(artboard.bottom, 0.0);

    // Dots sampled from paths vary in number with the sampling, so only those from dot rows are
    // counted exactly and checked by index.
    std::vector<ExportRecord> fileDots;
    int pathDots = 0;
    for (const ExportRecord& dot : dots) {
        if (dot.fromPath) {
            ++pathDots;
        } else {
            fileDots.push_back(dot);
        }
    }
    EXPECT_GT(pathDots, 0);
    ASSERT_EQ(fileDots.size(), 8u);
    EXPECT_EQ(fileDots[1].x, 12.5);
    EXPECT_EQ(fileDots[1].width, 3.0);
    EXPECT_EQ(fileDots[1].height, 2.5);
    EXPECT_FLOAT_EQ(fileDots[1].red, 183.6f / 255.0f);
    EXPECT_FLOAT_EQ(fileDots[4].opacity, 0.4f);
    EXPECT_TRUE(fileDots[4].additive);   // inherited SCREEN
    EXPECT_FALSE(fileDots[5].additive);  // its own MULTIPLY wins
    for (const ExportRecord& dot : fileDots) {
        EXPECT_EQ(dot.lineId, -1);
        EXPECT_EQ(dot.order, 0);
    }
    // The clipped group's stroke runs from x -12 to 62, its clip from 0 to
    // 40: its dots stay within the clip (give or take one sampling cell).
    constexpr double kCellSlack = 1.0;
    for (const ExportRecord& dot : dots) {
        // Only path dots above y 20 are held to the clip's x range.
        if (dot.fromPath && dot.y > 20.0) {
            EXPECT_GE(dot.x, 0.0 - kCellSlack);
            EXPECT_LE(dot.x, 40.0 + kCellSlack);
        }
    }
}

}  // namespace
