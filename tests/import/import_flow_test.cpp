/*
 * Runs the whole import flow against a scripted Illustrator and checks what the user is told, what
 * is stored and which files remain. A test sets fields of fake_, calls run() and then looks at
 * message_, blob_, aspect_ and folder_. Failing imports must leave the blob and the aspect as they
 * were, and the flow must clean up its script and export files on success and failure alike. The
 * last test covers the byte limit used when error text is cut.
 */
#include "import/import_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "import/export_reader.h"
#include "import/export_script.h"
#include "tests/import/fake_illustrator_bridge.h"

namespace {

// Each test gets an empty temporary folder for the flow's two files.
class ImportFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder's name, so tests of this fixture do not share
        // files.
        folder_ = freshTempFolder(std::string("virel_import_flow_") +
                                  testing::UnitTest::GetInstance()->current_test_info()->name());
        // File names are appended directly to this string, so it has to end in a slash.
        fake_.folder = folder_.string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    bool run()
    {
        // The bridge is made anew for each call but acts on the same fake_. The outputs are
        // fixture members and keep their values between calls.
        return importFromIllustrator(fakeIllustratorBridge(fake_), blob_, aspect_, message_);
    }
    bool folderIsEmpty() const { return std::filesystem::is_empty(folder_); }
    // 4242 is the process id that FakeIllustrator reports by default.
    std::string exportPath() const { return fake_.folder + "virel_export_4242.csv"; }

    std::filesystem::path folder_;
    FakeIllustrator fake_;
    std::vector<std::uint8_t> blob_;
    // A starting value that a failed import must leave in place.
    float aspect_ = 0.5625f;
    std::string message_;
};

TEST_F(ImportFlowTest, IllustratorNotRunningWritesNothing)
{
    fake_.version = -1;
    fake_.exportText = dotRowsExport();
    EXPECT_FALSE(run());
    EXPECT_EQ(message_, kIllustratorNotRunningMessage);
    EXPECT_EQ(fake_.runs, 0);
    EXPECT_TRUE(folderIsEmpty());
    EXPECT_TRUE(blob_.empty());
    EXPECT_EQ(aspect_, 0.5625f);
}

TEST_F(ImportFlowTest, HandsIllustratorTheFilledScriptAndItsVersion)
{
    // An export that ends in an error is enough here, since the checks concern what was handed
    // over.
    fake_.exportText = "ERROR,x";
    run();
    EXPECT_EQ(fake_.versionAsked, 28);
    EXPECT_EQ(fake_.scriptPath, fake_.folder + "virel_export_4242.jsx");
    ASSERT_TRUE(fake_.scriptText.has_value());
    EXPECT_EQ(*fake_.scriptText, fillExportScript(exportScriptTemplate(), exportPath()));
    EXPECT_NE(fake_.scriptText->find('"' + javaScriptStringContent(exportPath()) + '"'),
              std::string::npos);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(ImportFlowTest, ExportTextDecidesTheMessage)
{
    const std::string noDots(kNoDotsMessage);
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::string message;  // exact; for successes the expected ending, empty: no summary
    };
    // An INFO line counts as the summary when it comes last; as the first line it is an ordinary
    // row and adds no "Read:" part. The binary text is given with a length because it contains
    // zero bytes, where a string built from the pointer alone would stop.
    const Case cases[] = {
        {"script error", "ERROR,Nothing is selected.\rTry again", false,
         "Nothing is selected.\rTry again"},
        {"header and info only", "cx,cy\nINFO,0 dots, 0 stroked paths", false,
         noDots + "\r(0 dots, 0 stroked paths)"},
        {"empty file", "", false, noDots},
        {"not text", std::string("\x00\x01\xff\xfe,\x80\n\x00G,\xff", 12), false, noDots},
        {"info at the end", dotRowsExport() + "INFO,90 dots, 0 stroked paths", true,
         "\rRead: 90 dots, 0 stroked paths."},
        {"info at the very start is a row", "INFO,90 dots\n" + dotRowsExport(), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.exportText = c.text;
        // A successful case fills these members, so they are reset to make the checks below speak
        // for this run alone.
        blob_.clear();
        aspect_ = 0.5625f;
        EXPECT_EQ(run(), c.ok);
        if (c.ok) {
            EXPECT_TRUE(message_.starts_with("Imported from Illustrator: ")) << message_;
            EXPECT_TRUE(message_.ends_with(c.message.empty() ? "." : c.message)) << message_;
            // The summary part must be present exactly when the case names an ending.
            EXPECT_EQ(message_.find("\rRead: ") == std::string::npos, c.message.empty());
            EXPECT_FALSE(blob_.empty());
            EXPECT_NE(aspect_, 0.5625f);
        } else {
            EXPECT_EQ(message_, c.message);
            EXPECT_TRUE(blob_.empty());
            EXPECT_EQ(aspect_, 0.5625f);
        }
        EXPECT_TRUE(folderIsEmpty());
    }
}

TEST_F(ImportFlowTest, MissingExportFileShowsTheBridgeErrorCut)
{
    const std::string longError(300, 'e');
    // "é" is two bytes; placed so that byte 200 falls inside it.
    const std::string straddling = std::string(199, 'a') + "\xC3\xA9" + "tail";
    struct Case {
        const char* name;
        std::string error;
        std::string message;
    };
    const std::string base(kNoExportFileMessage);
    const Case cases[] = {
        {"no error text", "", base},
        {"short error", "COM error 0x800401E3", base + "\r(COM error 0x800401E3)"},
        {"long error", longError, base + "\r(" + std::string(200, 'e') + ")"},
        {"error cut at a whole character", straddling, base + "\r(" + std::string(199, 'a') + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // exportText stays unset in this test, so the run writes no file and the error text
        // decides the message.
        fake_.error = c.error;
        EXPECT_FALSE(run());
        EXPECT_EQ(message_, c.message);
        EXPECT_TRUE(folderIsEmpty());
    }
}

TEST_F(ImportFlowTest, LeftoverExportFileIsRemovedBeforeTheRun)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // run. Were it left in place, the flow would import these old dots and report success.
    std::ofstream(exportPath()) << dotRowsExport();
    EXPECT_FALSE(run());  // the fake writes nothing this time
    EXPECT_EQ(message_, kNoExportFileMessage);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(ImportFlowTest, HugeExportFileIsRefusedUnread)
{
    fake_.exportText = dotRowsExport();
    // One byte above the limit. The text at the start of the file would import by itself, so the
    // refusal comes from the size.
    fake_.growExportTo = kMaxExportFileBytes + 1;  // sparse: costs no disk
    EXPECT_FALSE(run());
    EXPECT_EQ(message_, kExportTooLargeMessage);
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(ImportFlowTest, MemoryRunningOutLeavesNoTemporaryFile)
{
    fake_.exportText = dotRowsExport();
    fake_.runsOutOfMemory = true;
    EXPECT_FALSE(run());
    // Shows that the failure came from within the script run and not from an earlier step.
    EXPECT_EQ(fake_.runs, 1);
    EXPECT_EQ(message_, kImportOutOfMemoryMessage);
    EXPECT_TRUE(blob_.empty());
    EXPECT_TRUE(folderIsEmpty());
}

TEST_F(ImportFlowTest, UnwritableTemporaryFolderEndsAsNoExportFile)
{
    // Neither folder level exists, so the script cannot be written. The fake then reads no script
    // text and writes no export, although exportText is set.
    fake_.folder = (folder_ / "missing" / "folder").string() + "/";
    fake_.exportText = dotRowsExport();
    fake_.error = "Cannot open the script file.";
    EXPECT_FALSE(run());
    EXPECT_FALSE(fake_.scriptText.has_value());
    EXPECT_EQ(message_, std::string(kNoExportFileMessage) + "\r(Cannot open the script file.)");
}

TEST(Utf8Prefix, NeverEndsInsideACharacter)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    };
    // With "a" and a three-byte character, a limit of 3 would keep two of its bytes, so the cut
    // moves back to "a". Six continuation bytes offer no character start to move back to, so the
    // limit of 5 applies as it is.
    const Case cases[] = {
        {"short text whole", "abc", 5, "abc"},
        {"ascii cut", "abcdef", 3, "abc"},
        {"two-byte character straddling", "ab\xC3\xA9", 3, "ab"},
        {"two-byte character fitting", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
        {"three-byte character straddling", "a\xE2\x82\xAC", 3, "a"},
        {"four-byte character straddling", "a\xF0\x9F\x8E\xA8", 4, "a"},
        {"not utf-8 is cut as bytes", "\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\x80\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8Prefix(c.text, c.maxBytes), c.expected);
    }
}

}  // namespace
