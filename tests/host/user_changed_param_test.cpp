/*
 * Checks what a change of one parameter does to the other parameters and to the message shown by
 * the host: choosing a theme, loading stored art and importing from Illustrator. Each of these
 * tests sets up values in the fixture, passes a parameter id to change(), then reads back the
 * parameters, changedParams() and out_. The framing and fixed-point functions are first checked on
 * their own with tables, and the import test then uses them for its expected values. The
 * stored-art tests redirect an environment variable, which is shared by the whole process and
 * therefore put back afterwards, while the import tests run against a fake bridge.
 */
#include "host/user_changed_param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "artwork/blob.h"
#include "host/param_table.h"
#include "import/import_flow.h"
#include "tests/host/effect_under_test.h"
#include "tests/import/fake_illustrator_bridge.h"

namespace {

// Builds the bytes that importedData should hold after an import: the encoded blob with the marker
// directly behind it. The parameter is a copy, so the caller's blob stays without a marker.
std::vector<std::uint8_t> withMarker(std::vector<std::uint8_t> bytes)
{
    bytes.insert(bytes.end(), kNewImportMarker.begin(), kNewImportMarker.end());
    return bytes;
}

// Gives three dots at x 0, 0.25 and 0.5. Tests call this once to write the file and again to
// compare, so the encoder has to give the same bytes each time.
std::vector<std::uint8_t> smallBlob()
{
    Artwork art;
    art.dots.resize(3);
    for (int i = 0; i < 3; ++i) art.dots[i].x = 0.25f * i;
    return encodeArtworkBlob(art);
}

// Theme colours carry no alpha, so the pixel is also required to be opaque.
bool sameColor(const PF_Pixel& p, ThemeColor c)
{
    return p.alpha == 255 && p.red == c.red && p.green == c.green && p.blue == c.blue;
}

TEST(ArtworkFraming, FitsTheLayerOrSpansTheArtboard)
{
    Artwork artboard;
    artboard.hasArtboard = true;
    artboard.artboardLeft = 0.0f;
    artboard.artboardTop = 0.0f;
    artboard.artboardWidth = 0.5f;
    artboard.aspect = 0.5f;
    // Has an artboard, but dividing by its width would be a division by zero; the expected result
    // is that of artwork without an artboard.
    Artwork zeroWidthArtboard = artboard;
    zeroWidthArtboard.artboardWidth = 0.0f;
    struct Case {
        const char* name;
        const Artwork* artwork;
        double aspect, width, height;
        ArtworkFraming expected;
    };
    // Aspect is height over width. At 100 percent, square artwork on a 1920 x 1080 layer would be
    // 1920 high, so it shrinks to 1080 / 1920 = 56.25 percent. An artboard covering the left half
    // of the artwork needs 200 percent to span a 1000 wide layer; the artwork is then 2000 wide
    // from x 0, which puts its centre at 1000. The light ignores this and stays 5 percent of the
    // layer right of and above the layer's centre: 500 + 50 and 500 - 50.
    const Case cases[] = {
        {"wide artwork fills the width", nullptr, 0.5, 1920, 1080, {100, 960, 540, 1056, 486}},
        {"square artwork fits the height", nullptr, 1.0, 1920, 1080, {56.25, 960, 540, 1056, 486}},
        {"artboard spans the width", &artboard, 0.5, 1000, 1000, {200, 1000, 500, 550, 450}},
        {"artboard of no width is ignored", &zeroWidthArtboard, 0.5, 1000, 1000,
         {100, 500, 500, 550, 450}},
        {"flat artwork", nullptr, 0.0, 1000, 500, {100, 500, 250, 550, 225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArtworkFraming f = frameArtwork(c.artwork, c.aspect, c.width, c.height);
        EXPECT_DOUBLE_EQ(f.sizePercent, c.expected.sizePercent);
        EXPECT_DOUBLE_EQ(f.centerX, c.expected.centerX);
        EXPECT_DOUBLE_EQ(f.centerY, c.expected.centerY);
        EXPECT_DOUBLE_EQ(f.lightX, c.expected.lightX);
        EXPECT_DOUBLE_EQ(f.lightY, c.expected.lightY);
    }
}

TEST(ArtworkFraming, FixedPointRoundsHalfAwayFromZero)
{
    // The smallest step of a 16.16 fixed-point number.
    constexpr double kUnit = 1.0 / 65536.0;
    struct Case {
        double value;
        PF_Fixed expected;
    };
    // Half a step goes to 1 or -1, away from zero on both sides, while 0.49 of a step is dropped.
    // Values of 1e12 lie far outside 32 bits and clamp to the nearest limit, and NaN becomes 0;
    // converting either straight to an integer would be undefined in C++.
    const Case cases[] = {
        {1056.0, 1056 * 65536},  {0.5 * kUnit, 1},   {-0.5 * kUnit, -1},
        {0.49 * kUnit, 0},       {1e12, std::numeric_limits<PF_Fixed>::max()},
        {-1e12, std::numeric_limits<PF_Fixed>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(toFixed(c.value), c.expected);
    }
}

using ThemeTest = EffectUnderTest;

TEST_F(ThemeTest, ChoosingAThemeSetsItsColoursAndStreamColors)
{
    for (int value : {3, 8, 1}) {
        SCOPED_TRACE(value);
        param(param::theme).u.pd.value = value;
        // Set to 1 before each round, so that the 2 found afterwards must come from this change
        // and not from the round before.
        param(param::streamColors).u.pd.value = 1;
        ASSERT_EQ(change(param::theme), PF_Err_NONE);
        const Theme* theme = themeColors(value);
        ASSERT_NE(theme, nullptr);
        EXPECT_TRUE(sameColor(param(param::color1).u.cd.value, theme->color1));
        EXPECT_TRUE(sameColor(param(param::color2).u.cd.value, theme->color2));
        EXPECT_TRUE(sameColor(param(param::accent).u.cd.value, theme->accent));
        EXPECT_EQ(param(param::streamColors).u.pd.value, 2);
        // The ids are compared in order, and the same four are expected in each round, so the list
        // must cover the latest change alone.
        EXPECT_EQ(changedParams(), (std::vector<int>{param::streamColors, param::color1,
                                                     param::color2, param::accent}));
    }
    // The loop compares with themeColors() itself and would not notice a wrong table. These
    // literal values pin one theme down; the first number of a PF_Pixel is alpha.
    const Theme* sunset = themeColors(3);
    EXPECT_TRUE(sameColor(PF_Pixel{255, 255, 122, 61}, sunset->color1));
    EXPECT_TRUE(sameColor(PF_Pixel{255, 255, 46, 99}, sunset->color2));
    EXPECT_TRUE(sameColor(PF_Pixel{255, 255, 209, 102}, sunset->accent));

    // Values on either side of the range used above name no theme: the call still succeeds and
    // leaves the colours and streamColors alone.
    for (int value : {0, 9}) {
        param(param::theme).u.pd.value = value;
        EXPECT_EQ(change(param::theme), PF_Err_NONE);
        EXPECT_TRUE(changedParams().empty());
    }
}

// The stored-art file lives under a private XDG_DATA_HOME.
class LoadStoredArtTest : public EffectUnderTest {
protected:
    void SetUp() override
    {
        EffectUnderTest::SetUp();
        root_ = freshTempFolder("virel_stored_art");
        // Opening an output file does not create missing folders, so this one must exist before
        // writeStoredArt runs.
        std::filesystem::create_directories(root_ / "Virel");
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // that getenv returned. An empty optional means the variable was not set at all, which
        // differs from being set to an empty text.
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override
    {
        if (oldDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        std::filesystem::remove_all(root_);
        EffectUnderTest::TearDown();
    }
    // Replaces an earlier file, since opening for output truncates it. The stream is a temporary
    // that closes at the end of the statement, so the bytes are on file before the next change()
    // reads them.
    void writeStoredArt(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(root_ / "Virel" / "stored_art.blob", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path root_;
    std::optional<std::string> oldDataHome_;
};

TEST_F(LoadStoredArtTest, WithoutAValidFileOnlyTheSliderIsReset)
{
    const PF_Handle before = param(param::importedData).u.arb_d.value;
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
    };
    // "no file" has to come first, because the later cases leave their file in the folder.
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty file", std::vector<std::uint8_t>{}},
        {"not a blob", std::vector<std::uint8_t>(100, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file) writeStoredArt(*c.file);
        param(param::loadStoredArt).u.sd.value = 1;
        ASSERT_EQ(change(param::loadStoredArt), PF_Err_NONE);
        EXPECT_EQ(param(param::loadStoredArt).u.sd.value, 0);
        EXPECT_EQ(changedParams(), std::vector<int>{param::loadStoredArt});
        // Comparing the handle itself shows that it was not replaced.
        EXPECT_EQ(param(param::importedData).u.arb_d.value, before);
        EXPECT_EQ(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    }
}

TEST_F(LoadStoredArtTest, AStoredBlobBecomesTheImportedArtwork)
{
    writeStoredArt(smallBlob());
    // Starts away from 3, so that the 3 checked below shows that the load switched the source.
    param(param::source).u.pd.value = 1;
    param(param::loadStoredArt).u.sd.value = 0;
    ASSERT_EQ(change(param::loadStoredArt), PF_Err_NONE);
    EXPECT_TRUE(changedParams().empty());  // slider at 0: nothing to do

    param(param::loadStoredArt).u.sd.value = 1;
    ASSERT_EQ(change(param::loadStoredArt), PF_Err_NONE);
    EXPECT_EQ(handleBytes(host_, param(param::importedData).u.arb_d.value), withMarker(smallBlob()));
    EXPECT_EQ(param(param::source).u.pd.value, 3);
    EXPECT_EQ(changedParams(),
              (std::vector<int>{param::source, param::importedData, param::loadStoredArt}));
    EXPECT_EQ(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_TRUE(hostProblems(host_).empty()) << hostProblems(host_).front();
}

// A file name here is bytes: a data folder named in Latin-1 (not UTF-8) is
// still where the stored art lives.
TEST_F(LoadStoredArtTest, AStoredBlobIsFoundUnderAFolderNameThatIsNotUtf8)
{
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // after \xE9 is one.
    const std::filesystem::path latin1 = root_ / "donn\xE9" "es";
    std::filesystem::create_directories(latin1 / "Virel");
    const std::vector<std::uint8_t> blob = smallBlob();
    std::ofstream(latin1 / "Virel" / "stored_art.blob", std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    // Replaces the value from SetUp for this test only; TearDown still restores the original, and
    // the folder goes with root_.
    setenv("XDG_DATA_HOME", latin1.c_str(), 1);

    param(param::loadStoredArt).u.sd.value = 1;
    ASSERT_EQ(change(param::loadStoredArt), PF_Err_NONE);
    EXPECT_EQ(handleBytes(host_, param(param::importedData).u.arb_d.value), withMarker(blob));
    EXPECT_EQ(param(param::source).u.pd.value, 3);
}

TEST_F(LoadStoredArtTest, FailedHandleIsTheOnlyHostError)
{
    writeStoredArt(smallBlob());
    const PF_Handle before = param(param::importedData).u.arb_d.value;
    // The blob is valid here, so the load gets as far as asking for a new handle and fails there.
    host_.faults.push_back(failing(HostCall::newHandle, 1, PF_Err_OUT_OF_MEMORY));
    param(param::loadStoredArt).u.sd.value = 1;
    EXPECT_EQ(change(param::loadStoredArt), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(param(param::importedData).u.arb_d.value, before);
    // The slider is reported as changed even though the load failed, while source and importedData
    // are not.
    EXPECT_EQ(changedParams(), std::vector<int>{param::loadStoredArt});
}

// Tests change fake_ after SetUp and expect the bridge to follow, so bridge_ works on fake_ itself
// and not on a copy. The fixture is given only the address of bridge_, so both members must
// outlive the last change() of a test.
class ImportSelectionTest : public EffectUnderTest {
protected:
    void SetUp() override
    {
        EffectUnderTest::SetUp();
        folder_ = freshTempFolder("virel_import_action");
        fake_.folder = folder_.string() + "/";
        bridge_ = fakeIllustratorBridge(fake_);
        bridgeUnderTest() = &bridge_;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        EffectUnderTest::TearDown();
    }

    std::filesystem::path folder_;
    FakeIllustrator fake_;
    IllustratorBridge bridge_;
};

TEST_F(ImportSelectionTest, SuccessStoresFramesAndReports)
{
    host_.layerWidth = 1920;
    host_.layerHeight = 1080;
    fake_.exportText = dotRowsExport() + "INFO,90 dots, 0 stroked paths";
    ASSERT_EQ(change(param::illustrator), PF_Err_NONE);

    const std::vector<std::uint8_t> stored =
        handleBytes(host_, param(param::importedData).u.arb_d.value);
    // Makes sure there are enough bytes for the step back of 8 from the end below.
    ASSERT_GT(stored.size(), kNewImportMarker.size());
    EXPECT_EQ(std::string(stored.end() - 8, stored.end()), kNewImportMarker);
    // The blob is decoded with the marker still behind it, so the decoder must accept these
    // trailing bytes.
    const std::optional<Artwork> art = decodeArtworkBlob(stored.data(), stored.size());
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(param(param::source).u.pd.value, 3);

    // The size depends on the aspect of the imported dots, so it is computed from the decoded
    // artwork. Centre and light depend on the layer alone when there is no artboard: 1920 / 2 + 96
    // = 1056 and 1080 / 2 - 54 = 486.
    const ArtworkFraming f = frameArtwork(nullptr, art->aspect, 1920, 1080);
    EXPECT_DOUBLE_EQ(param(param::size).u.fs_d.value, f.sizePercent);
    EXPECT_EQ(param(param::center).u.td.x_value, toFixed(960));
    EXPECT_EQ(param(param::center).u.td.y_value, toFixed(540));
    EXPECT_EQ(param(param::lightPosition).u.td.x_value, toFixed(1056));
    EXPECT_EQ(param(param::lightPosition).u.td.y_value, toFixed(486));
    EXPECT_EQ(changedParams(), (std::vector<int>{param::source, param::importedData,
                                                 param::lightPosition, param::center, param::size}));

    EXPECT_NE(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    const std::string message = out_.return_msg;
    EXPECT_TRUE(message.starts_with("Imported from Illustrator: ")) << message;
    // The text after "INFO," is passed on to the user, with a full stop added and a carriage
    // return as the line break before it.
    EXPECT_TRUE(message.ends_with("\rRead: 90 dots, 0 stroked paths.")) << message;
    EXPECT_TRUE(hostProblems(host_).empty()) << hostProblems(host_).front();
}

TEST_F(ImportSelectionTest, FailuresShowTheMessageAndChangeNothing)
{
    const PF_Handle before = param(param::importedData).u.arb_d.value;
    // The two bytes of the accented letter are the 250th and 251st. Expecting only the 249 letters
    // before it means that a cut between these bytes drops the whole character and does not leave
    // half a UTF-8 sequence.
    const std::string longError = std::string(249, 'a') + "\xC3\xA9" + std::string(20, 'b');
    struct Case {
        const char* name;
        std::int32_t version;
        std::optional<std::string> exportText;
        std::string message;
    };
    const Case cases[] = {
        {"not running", -1, std::nullopt, std::string(kIllustratorNotRunningMessage)},
        {"script error", 28, "ERROR,Nothing is selected.", "Nothing is selected."},
        {"message cut at a whole character", 28, "ERROR," + longError, std::string(249, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.version = c.version;
        fake_.exportText = c.exportText;
        // An import that fails on Illustrator's side is no error to the host: the call returns
        // PF_Err_NONE and the user learns of it through return_msg.
        ASSERT_EQ(change(param::illustrator), PF_Err_NONE);
        EXPECT_EQ(std::string(out_.return_msg), c.message);
        EXPECT_NE(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
        EXPECT_TRUE(changedParams().empty());
        EXPECT_EQ(param(param::importedData).u.arb_d.value, before);
    }
}

TEST_F(ImportSelectionTest, FailedHandleReturnsOutOfMemoryWithoutMessage)
{
    fake_.exportText = dotRowsExport();
    // The export itself succeeds here; only storing the result fails. That is a host error, so it
    // is returned as such and no message is set, and no parameter may be marked as changed before
    // the handle exists.
    host_.faults.push_back(failing(HostCall::newHandle, 1, PF_Err_OUT_OF_MEMORY));
    EXPECT_EQ(change(param::illustrator), PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(changedParams().empty());
    EXPECT_EQ(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

using ImportOnThisMachineTest = EffectUnderTest;

TEST_F(ImportOnThisMachineTest, PressingImportWithoutIllustratorShowsTheMessage)
{
    // No fake bridge is put in place here, yet the outcome must match the fake's "not running"
    // case: a message, no error and no changed parameter.
    ASSERT_EQ(change(param::illustrator), PF_Err_NONE);
    EXPECT_EQ(std::string(out_.return_msg), kIllustratorNotRunningMessage);
    EXPECT_NE(out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_TRUE(changedParams().empty());
}

}  // namespace
