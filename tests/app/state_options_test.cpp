// The state options against the parameters the effect declares: --set
// values as a person types them (every accepted form of every kind, and what
// is refused), project values held to the same rules, the values the host
// takes over after a change, and files that cannot be read.

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "app/param_lookup.h"
#include "app/project_file.h"
#include "app/state_options.h"
#include "artwork/builtin_blob.h"
#include "host/effect_main.h"
#include "host/param_table.h"
#include "import/import_flow.h"
#include "import/import_text.h"
#include "tests/app/same_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace {

// The Imported Data value that marksSomeChanges() hands back.
PF_Handle gNewImportedData = nullptr;

// An effect that answers every parameter change by giving Color 1, Color 2
// and Imported Data new values and marking all but Color 2 changed.
PF_Err marksSomeChanges(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, void* extra)
{
    // Every other command goes to the real effect, so setup and the handling of stored values work
    // as usual and only the answer to a change is replaced.
    if (cmd != PF_Cmd_USER_CHANGED_PARAM) return effectMain(cmd, in_data, out_data, params, output, extra);
    params[param::color1]->u.cd.value = PF_Pixel{255, 1, 2, 3};
    params[param::color1]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    // Written without a change flag on purpose: this is the value the host has to ignore.
    params[param::color2]->u.cd.value = PF_Pixel{255, 4, 5, 6};
    // The handle has to be in the global before the change command is sent. Marking it changed
    // below makes it the parameter's value in place of the old handle.
    params[param::importedData]->u.arb_d.value = gNewImportedData;
    params[param::importedData]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    return PF_Err_NONE;
}

// Change commands the effect has been sent through countsChanges().
int gChangeCommands = 0;

// Counts and then forwards, so the effect still reacts to the change and the values come out as
// they would without the counter.
PF_Err countsChanges(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                     PF_LayerDef* output, void* extra)
{
    if (cmd == PF_Cmd_USER_CHANGED_PARAM) ++gChangeCommands;
    return effectMain(cmd, in_data, out_data, params, output, extra);
}

// Each test starts from a fresh host holding the parameters the real effect declares. A test may
// swap module_.main afterwards, since applyState is handed the module on each call.
class SetValue : public testing::Test {
protected:
    void SetUp() override
    {
        // The effect is linked into the test and called directly, so no module is loaded from
        // disk.
        module_.main = &effectMain;
        // A fatal failure here keeps the test body from running on a host without parameters.
        ASSERT_EQ(setUpEffect(host_, module_), PF_Err_NONE);
    }
    // Takes whatever findParam accepts, a name or a disk ID such as "#94", and reports its error
    // text when the lookup gives a negative index.
    int index(const char* name)
    {
        const ParamLookup found = findParam(host_, name);
        EXPECT_GE(found.index, 0) << found.error;
        return found.index;
    }
    // A reference into the host's own record, so a later read shows the value after a change. Copy
    // it to keep an earlier value.
    PF_ParamDefUnion& value(const char* name) { return host_.params[std::size_t(index(name))].def.u; }

    Host host_;
    EffectModule module_;
};

}  // namespace

TEST_F(SetValue, AcceptsEveryFormOfEveryKind)
{
    // Each kind of parameter keeps its value in a different member of the union, so every case
    // brings its own check.
    struct Case {
        const char* param;
        const char* text;
        std::function<bool(const PF_ParamDefUnion&)> holds;
    };
    const Case cases[] = {
        {"Mode", "draw off", [](const auto& u) { return u.pd.value == 2; }},
        {"Mode", "4", [](const auto& u) { return u.pd.value == 4; }},
        {"Style", "Classic 2", [](const auto& u) { return u.pd.value == 10; }},  // item ends in blanks
        {"Source", "Procedural", [](const auto& u) { return u.pd.value == 2; }},
        {"Glow Amount", "250.5", [](const auto& u) { return u.fs_d.value == 250.5; }},
        {"Line Count", "400", [](const auto& u) { return u.sd.value == 400; }},
        {"Light On", "on", [](const auto& u) { return u.bd.value == 1; }},
        {"Auto Animate", "0", [](const auto& u) { return u.bd.value == 0; }},
        {"Background Color", "#0A2074", [](const auto& u) {
             // Hex 0A, 20 and 74 are 10, 32 and 116. The text gives no alpha, and the result is
             // opaque. Points and angles further down are 16.16 fixed point: 100.5 is 100 * 65536
             // + 32768 = 6586368.
             return u.cd.value.red == 10 && u.cd.value.green == 32 && u.cd.value.blue == 116 && u.cd.value.alpha == 255;
         }},
        {"Custom Color", "1, 2,3", [](const auto& u) { return u.cd.value.red == 1 && u.cd.value.blue == 3; }},
        {"Center", "100.5,-20", [](const auto& u) { return u.td.x_value == 100 * 65536 + 32768 && u.td.y_value == -20 * 65536; }},
        {"Rotation", "-90", [](const auto& u) { return u.ad.value == -90 * 65536; }},
        {"#94", "25", [](const auto& u) { return u.fs_d.value == 25.0; }},  // Size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.param) + "=" + c.text);
        // An empty string means the value was accepted; otherwise the result is the error message.
        EXPECT_EQ(setParamFromText(host_, index(c.param), c.text), "");
        EXPECT_TRUE(c.holds(value(c.param)));
    }
}

TEST_F(SetValue, RefusesWhatDoesNotFitAndSaysWhatWouldHave)
{
    struct Case {
        const char* param;
        const char* text;
        const char* expected;
    };
    // Most limits are missed by a single step: item 5 of 4, 501 over 500, 256 over 255, five hex
    // digits for six. "nan" can be parsed as a number but lies in no range, so a check has to rule
    // it out as well.
    const Case cases[] = {
        {"Mode", "5", "\"Draw On\", \"Draw Off\", \"Flow Through\", \"Static\" (or their number, 1 to 4)"},
        {"Glow Amount", "501", "a number from 0 to 500"},
        {"Glow Amount", "nan", "a number from 0 to 500"},
        {"Line Count", "2.5", "a whole number from 1 to 400"},
        {"Light On", "yes", "on or off"},
        {"Background Color", "#12345", "R,G,B"},
        {"Background Color", "256,0,0", "R,G,B"},
        {"Center", "5", "X,Y in layer pixels"},
        {"Imported Data", "x", "use --art or --project"},
        {"Illustrator", "1", "use --press"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.param) + "=" + c.text);
        // Copied before the call, because value() would refer to the very record being checked.
        const PF_ParamDef before = host_.params[std::size_t(index(c.param))].def;
        const std::string error = setParamFromText(host_, index(c.param), c.text);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // Comparing the raw bytes of the union covers every kind at once. For Imported Data that
        // means the handle itself, not the data behind it.
        EXPECT_EQ(std::memcmp(&before.u, &value(c.param), sizeof before.u), 0);  // unchanged
    }
}

TEST_F(SetValue, SupervisedParametersGetTheirChangeCommand)
{
    PreparedState state;
    // Only Theme is set. The colours checked below can therefore change only through the effect's
    // answer to the change command.
    state.options.sets = {"Theme=Ice"};
    std::ostringstream messages;
    applyState(host_, module_, state, messages);
    // The effect filled the style colours from the theme.
    EXPECT_EQ(value("Color 1").cd.value.red, 191);
    EXPECT_EQ(value("Color 2").cd.value.blue, 255);
    EXPECT_TRUE(hostProblems(host_).empty());

    // The same state is applied again with new options. Mode is a popup and not a button, so
    // pressing it has to throw although the --set beside it is valid.
    state.options.sets = {"Glow Amount=40"};
    state.options.presses = {"Mode"};
    EXPECT_THROW(applyState(host_, module_, state, messages), std::runtime_error);
}

TEST_F(SetValue, TheHostTakesOverOnlyTheValuesTheEffectMarkedChanged)
{
    module_.main = &marksSomeChanges;
    // Made by the host that will own it, and before applyState, since the effect hands it over
    // during that call.
    gNewImportedData = hostNewHandle(host_, {0, 0, 0, 0});
    // A copy, not a reference: value() points into the host, and a reference would compare the
    // colour with itself later.
    const PF_Pixel color2 = value("Color 2").cd.value;
    PreparedState state;
    state.options.sets = {"Theme=Ice"};
    std::ostringstream messages;
    applyState(host_, module_, state, messages);

    EXPECT_EQ(value("Theme").pd.value, 4);  // the user's edit itself
    // PF_Pixel lists alpha first, so {255, 1, 2, 3} has red 1.
    EXPECT_EQ(value("Color 1").cd.value.red, 1);
    // Had the host taken the unmarked colour too, red would be 4 and blue 6.
    EXPECT_EQ(value("Color 2").cd.value.red, color2.red);
    EXPECT_EQ(value("Color 2").cd.value.blue, color2.blue);
    EXPECT_EQ(value("Imported Data").arb_d.value, gNewImportedData);
    // The replaced value was disposed and the records keep their disk IDs.
    EXPECT_TRUE(hostProblems(host_).empty());
    EXPECT_EQ(host_.params[param::color2].def.uu.id, host_.params[param::color2].diskId);
}

TEST_F(SetValue, ProjectValuesAreHeldToTheRulesOfSet)
{
    const std::string path = "checked.json";
    // Puts the given params object into an otherwise valid project and applies it. The text is
    // parsed here, so no file of that name is needed; the path serves the messages. All calls
    // share host_, so accepted values stay in place for the next one.
    auto apply = [&](const std::string& params) {
        PreparedState state;
        state.options.project = path;
        state.project = parseProjectText(
            R"({"format": "virel-project", "version": 1, "params": )" + params + "}", path);
        std::ostringstream messages;
        applyState(host_, module_, state, messages);
    };
    // The ends of each range are values like any other.
    apply(R"({"16": 400, "93": 20, "2": 4, "48": 500, "55": -32000, "53": [30000, -30000]})");
    EXPECT_EQ(value("Line Count").sd.value, 400);
    EXPECT_EQ(value("Mode").pd.value, 4);

    struct Case {
        const char* params;
        const char* fault;
    };
    // Numbers fail by range, by a fraction or by one bad element in a list. The 1 for Light On is
    // refused although --set takes 0 for a checkbox, because a project needs a JSON boolean.
    // "@@@@" has the length of a base64 group but not its characters, so parsing keeps it as text
    // and the refusal comes only when the value is applied.
    const Case cases[] = {
        {R"({"16": 200000})", R"(parameter 16 ("Line Count") needs a whole number from 1 to 400)"},
        {R"({"16": 0})", "from 1 to 400"},
        {R"({"16": 2.5})", "from 1 to 400"},
        {R"({"93": 2000000000})", R"(("Pulses per Line") needs a whole number from 1 to 20)"},
        {R"({"2": 99})", R"(parameter 2 ("Mode") needs an item number from 1 to 4 ("Draw On", )"},
        {R"({"2": 0})", "an item number from 1 to 4"},
        {R"({"48": 500.5})", R"(("Glow Amount") needs a number from 0 to 500)"},
        {R"({"55": 32000.5})", R"(("Rotation") needs an angle in degrees from -32000 to 32000)"},
        {R"({"53": [30001, 0]})", R"(("Center") needs [x, y] in layer pixels, each from -30000)"},
        {R"({"108": [0, 256, 0, 255]})", R"(("Color 1") needs [r, g, b, a] with each)"},
        {R"({"66": 1})", R"(("Light On") needs true or false)"},
        // Strings: the fault is said in the parameter's terms.
        {R"({"2": "x"})", R"(parameter 2 ("Mode") needs an item number from 1 to 4)"},
        {R"({"84": "@@@@"})", R"(parameter 84 ("Imported Data") needs its flattened bytes in base64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        try {
            apply(c.params);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            // Position 0, not merely found: the message has to open with the project's name.
            EXPECT_EQ(message.find("project " + path + ": "), 0u) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

TEST_F(SetValue, AnotherRenderContextTakesOverTheValuesWithoutTheirChangeCommands)
{
    // Swapped in after SetUp and used for both hosts, so a change command sent to either one is
    // counted.
    module_.main = &countsChanges;
    PreparedState state;
    // Here the name only stands for the artwork; the bytes are filled in directly below, so no
    // such file is read.
    state.options.art = "wave.blob";
    const std::span<const std::uint8_t> blob = builtInArtworkBlob();
    state.art.assign(blob.begin(), blob.end());
    // One value for nearly every kind: popups, a whole number, a fraction, a checkbox, a point and
    // an angle. Theme also makes the effect change colours that were never set by name, and those
    // have to be carried over as well.
    state.options.sets = {"Theme=Ice", "Mode=Static", "Line Count=400", "Glow Amount=250.5",
                          "Light On=on", "Center=100.5,-20", "Rotation=-90"};
    std::ostringstream messages;
    applyState(host_, module_, state, messages);

    Host other;
    // The second host needs its own declared parameters before values can be copied into them.
    ASSERT_EQ(setUpEffect(other, module_), PF_Err_NONE);
    // Applying the state has already raised the count, so it starts again from zero just before
    // the copy.
    gChangeCommands = 0;
    copyParamValues(host_, other, module_);
    // Nothing the state options did runs again.
    EXPECT_EQ(gChangeCommands, 0);

    // Projects hold the flattened bytes of Imported Data. This compares the content of the two
    // hosts' values, where their handles would differ.
    const ProjectFile source = projectFromHost(host_, module_);
    const ProjectFile copy = projectFromHost(other, module_);
    expectSameParams(source, copy);
    // The comparison above would also pass if both values were empty. A flattened value larger
    // than the blob shows that the artwork was really there to copy.
    EXPECT_GT(copy.params.at(host_.params[param::importedData].diskId).bytes.size(), blob.size());
    EXPECT_TRUE(hostProblems(other).empty());
}

TEST(PrepareState, AnExportFileOverTheImportLimitIsRefusedUnread)
{
    // Sparse: the file is measured, not read.
    const std::string path = testing::TempDir() + "virel-huge-export-" + std::to_string(::getpid()) + ".csv";
    // Creates the file with one byte and closes it at the end of the statement, so that
    // resize_file has a file to extend.
    std::ofstream(path).put('x');
    // One byte past the limit, the smallest size that must be refused.
    std::filesystem::resize_file(path, kMaxExportFileBytes + 1);
    StateOptions options;
    options.importFile = path;
    try {
        prepareState(options);
        ADD_FAILURE() << "imported";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(kExportTooLargeMessage), std::string::npos) << error.what();
    }
    std::filesystem::remove(path);
}

TEST(PrepareState, AFolderGivenForAFileIsNamedAndSaidUnreadable)
{
    // A folder that surely exists, so the error cannot be about a missing path. On Linux a stream
    // can open a folder and fail only when reading, so checking the open alone could take it for
    // an empty file.
    const std::string folder = testing::TempDir();
    struct Case {
        const char* option;
        // A pointer to member lets one loop fill a different option for each case while the others
        // stay empty.
        std::string StateOptions::*file;
        std::string message;
    };
    const Case cases[] = {
        {"--art", &StateOptions::art, "cannot read artwork file " + folder},
        {"--import", &StateOptions::importFile, "cannot read export file " + folder},
        {"--project", &StateOptions::project, "project " + folder + ": cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        StateOptions options;
        options.*c.file = folder;
        try {
            prepareState(options);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            // The message has to begin with this text, so the kind of file and its path come
            // first.
            EXPECT_EQ(std::string(error.what()).find(c.message), 0u) << error.what();
        }
    }
}
