// `virel panel` end to end, and the state options reaching the effect's
// parameter-change actions as a user's edits would.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/app/virel_run.h"

namespace {

// Enabled state by parameter index from `virel panel --json`.
nlohmann::json panelJson(const std::string& options)
{
    // A check that returned early would not compile in a function with a result, so a bad exit
    // status is only recorded. With exceptions off, malformed output parses to a discarded value,
    // which the caller's is_array check catches.
    const VirelRun run = runVirel("panel --json " + options);
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
}

TEST(PanelCommand, ListsEveryParameterWithItsState)
{
    const nlohmann::json panel = panelJson("--set Mode=Static --set 'Glow Amount=20'");
    ASSERT_TRUE(panel.is_array());
    ASSERT_EQ(panel.size(), 111u);
    struct Case {
        int index;
        const char* name;
        bool enabled;
        bool hidden;
    };
    // Enabled and hidden are separate states: Source is hidden yet enabled, while Easing is shown
    // but disabled in Static mode.
    const Case cases[] = {
        {0, "Input Layer", true, false},   {2, "Source", true, true},
        {9, "Direction", true, false},     {14, "Easing", false, false},
        {13, "Progress", false, false},    {89, "Glow Radius", true, false},
        {105, "Theme", false, false},      {87, "Depth Blur", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry is taken by position and its own index compared afterwards, which checks the
        // order of the array too.
        const nlohmann::json& entry = panel[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(entry["index"], c.index);
        EXPECT_EQ(entry["name"], c.name);
        EXPECT_EQ(entry["enabled"], c.enabled);
        EXPECT_EQ(entry["hidden"], c.hidden);
    }
}

TEST(PanelCommand, PressingImportShowsTheEffectsMessage)
{
    // The effect's message goes to the error stream and is not a failure: the status stays 0 and
    // the panel is still listed.
    const VirelRun run = runVirel("panel --press Illustrator");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Adobe Illustrator is not running."), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Depth Blur"), std::string::npos);
}

TEST(PanelCommand, ChoosingAThemeActsLikeTheUser)
{
    const std::string project = testing::TempDir() + "virel_panel_theme.json";
    // Stream Colors starts on Artwork Colors so that the switch to Theme below can only come from
    // choosing a theme.
    const VirelRun run = runVirel("save --set 'Stream Colors=Artwork Colors' --set Theme=Sunset -o '" +
                                  project + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json saved = nlohmann::json::parse(fileText(project), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    // The keys are not panel indices: 110 is Accent here, while row 110 of the parameter list is a
    // group end.
    const nlohmann::json& params = saved["params"];
    EXPECT_EQ(params["106"], 2);  // Stream Colors: Theme
    EXPECT_EQ(params["108"], nlohmann::json({255, 122, 61, 255}));  // Color 1
    EXPECT_EQ(params["109"], nlohmann::json({255, 46, 99, 255}));   // Color 2
    EXPECT_EQ(params["110"], nlohmann::json({255, 209, 102, 255})); // Accent
}

TEST(PanelCommand, UnknownOptionIsAUsageError)
{
    const VirelRun run = runVirel("panel --bogus");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--bogus"), std::string::npos);
}

}  // namespace
