/*
 * Checks the bridge's helpers on a machine without Illustrator: text conversion both ways, the
 * folders derived from the environment, and the answers given when nothing can be run. The folder
 * tests change process-wide environment variables, which ScopedEnv puts back at the end of each
 * block.
 */
#include "import/illustrator_bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        // Copied into a string before the change, because setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Kept as a pointer, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(IllustratorBridge, Utf8AndUtf16RoundTrip)
{
    const std::string texts[] = {"", "plain", "Jürgen", "日本語", "🎨 art", "\x7F\xC2\x80\xEF\xBF\xBF"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(toUtf8(toUtf16(text)), text);
    }
    // A round trip alone would also pass if both conversions made matching mistakes.
    EXPECT_EQ(toUtf16("\xF0\x9F\x8E\xA8"), std::u16string(u"\U0001F3A8"));
}

TEST(IllustratorBridge, MalformedTextConvertsToEmpty)
{
    // The leading valid "a" catches a converter that returns the part before the error.
    const std::string badUtf8[] = {
        "a\xC0\xAF",          // overlong "/"
        "a\xED\xA0\x80",      // an encoded surrogate
        "a\xF4\x90\x80\x80",  // beyond U+10FFFF
        "a\xE2\x82",          // cut short
        "a\x80",              // a stray continuation byte
    };
    for (const std::string& text : badUtf8) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(toUtf16(text).empty());
    }
    EXPECT_TRUE(toUtf8(std::u16string(u"a") + char16_t(0xD800)).empty());
    EXPECT_TRUE(toUtf8(std::u16string(1, char16_t(0xDC00)) + u"a").empty());
}

TEST(IllustratorBridge, FoldersFollowTheEnvironment)
{
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/user");
        EXPECT_EQ(tempFolder(), "/var/tmp/user/");
    }
    {
        ScopedEnv tmp("TMPDIR", std::nullopt);
        EXPECT_EQ(tempFolder(), "/tmp/");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "/home/ana/data/");
        EXPECT_EQ(appDataFolder(), "/home/ana/data/Virel");
    }
    {
        // A relative XDG_DATA_HOME is ignored, and the folder comes from HOME instead.
        ScopedEnv data("XDG_DATA_HOME", "relative/data");
        ScopedEnv home("HOME", "/home/ana");
        EXPECT_EQ(appDataFolder(), "/home/ana/.local/share/Virel");
    }
}

TEST(IllustratorBridge, NoIllustratorRunsHere)
{
    EXPECT_EQ(findRunningIllustrator(), -1);
    EXPECT_FALSE(runIllustratorScript("/tmp/x.jsx", 28).empty());
}

}  // namespace
