// The virel command end to end: `virel params` on the built module, and the
// usage errors of the command line.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the built program through the shell and judges it by exit status and by the text on its
// two output streams. Each run sends both streams to fixed files in the test folder, which are
// read back before the next run overwrites them, so runs must not overlap. Listings are then split
// into lines, where a line's position gives the parameter index. The statuses expected are 0 for
// success, 1 for a command that could not do its work and 2 for a bad command line.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string virelPath()
{
    // Without the variable the program is looked for under the current directory, as ./app/virel.
    const char* dir = std::getenv("VIREL_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/app/virel";
}

std::string readAll(const std::string& path)
{
    std::string text;
    // A file that cannot be opened reads as empty text, so callers cannot tell it from a run that
    // printed nothing.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        // Appending by count rather than as a C string keeps zero bytes, and the loop ends when
        // fread returns 0 at the end of the file or on an error.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Runs virel with `args` (already shell-quoted where needed).
CommandRun runVirel(const std::string& args)
{
    const std::string errFile = testing::TempDir() + "virel_stderr.txt";
    const std::string outFile = testing::TempDir() + "virel_stdout.txt";
    // The program and file paths are quoted against spaces, but args is left bare so that the
    // shell splits it into words. An empty args runs virel with no arguments at all.
    const std::string command =
        "'" + virelPath() + "' " + args + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(command.c_str());
    CommandRun run;
    // std::system returns a wait status, not the exit code. A shell that did not exit normally
    // gives -1, a value none of the tests accept.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readAll(outFile);
    run.err = readAll(errFile);
    return run;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each newline ends a line, so "[\n]\n" gives two entries and no empty third one, while a
    // blank line in the middle is kept as an empty string.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    // Text after the last newline still counts as a line.
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

TEST(ParamsCommand, JsonListsEveryParameterOnePerLine)
{
    const CommandRun run = runVirel("params --json");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    // The exact count must hold before rows are picked by number below, or those lookups could run
    // past the end of the vector.
    ASSERT_EQ(rows.size(), 113u);  // "[", 111 objects, "]"
    EXPECT_EQ(rows.front(), "[");
    EXPECT_EQ(rows.back(), "]");

    struct Row {
        int index;
        std::string json;
    };
    // Rows of the parameter table written out by hand, one per kind and
    // flag combination that matters.
    const Row expected[] = {
        {0, R"j({"index": 0, "diskId": null, "kind": "layer", "name": "Input Layer", "hidden": false, "supervised": false, "animatable": true, "group": null},)j"},
        {1, R"j({"index": 1, "diskId": 86, "kind": "group-start", "name": "Artwork", "hidden": false, "supervised": false, "animatable": true, "group": null},)j"},
        {3, R"j({"index": 3, "diskId": 83, "kind": "button", "name": "Illustrator", "hidden": false, "supervised": true, "animatable": true, "group": "Artwork", "buttonText": "Import Selection"},)j"},
        {4, R"j({"index": 4, "diskId": 84, "kind": "arbitrary", "name": "Imported Data", "hidden": false, "supervised": false, "animatable": false, "group": "Artwork"},)j"},
        {5, R"j({"index": 5, "diskId": 89, "kind": "int-slider", "name": "Load Stored Art", "hidden": true, "supervised": true, "animatable": false, "group": "Artwork", "validMin": 0, "validMax": 1, "sliderMin": 0, "sliderMax": 1, "default": 0},)j"},
        {6, R"j({"index": 6, "diskId": 87, "kind": "group-end", "name": "", "hidden": false, "supervised": false, "animatable": true, "group": null},)j"},
        {8, R"j({"index": 8, "diskId": 2, "kind": "popup", "name": "Mode", "hidden": false, "supervised": false, "animatable": true, "group": "Animation", "items": ["Draw On", "Draw Off", "Flow Through", "Static"], "default": 3},)j"},
        {12, R"j({"index": 12, "diskId": 6, "kind": "float-slider", "name": "Duration (sec)", "hidden": false, "supervised": false, "animatable": true, "group": "Animation", "validMin": 0.04, "validMax": 3600, "sliderMin": 0.1, "sliderMax": 5, "default": 3, "precision": 2, "display": null},)j"},
        {16, R"j({"index": 16, "diskId": 10, "kind": "float-slider", "name": "Speed Variation", "hidden": false, "supervised": false, "animatable": true, "group": "Animation", "validMin": 0, "validMax": 100, "sliderMin": 0, "sliderMax": 100, "default": 60, "precision": 0, "display": "percent"},)j"},
        {20, R"j({"index": 20, "diskId": 79, "kind": "popup", "name": "Flow Pattern", "hidden": false, "supervised": false, "animatable": true, "group": "Animation", "items": ["Mirror", "Repeat", "Single"], "default": 1},)j"},
        {26, R"j({"index": 26, "diskId": 62, "kind": "checkbox", "name": "Animate Visible Part Only", "hidden": false, "supervised": false, "animatable": true, "group": "Animation", "default": true},)j"},
        {32, R"j({"index": 32, "diskId": 95, "kind": "float-slider", "name": "Speed Variation", "hidden": false, "supervised": false, "animatable": true, "group": "Data Flow", "validMin": 0, "validMax": 100, "sliderMin": 0, "sliderMax": 100, "default": 50, "precision": 0, "display": "percent"},)j"},
        {37, R"j({"index": 37, "diskId": 100, "kind": "color", "name": "Custom Color", "hidden": false, "supervised": false, "animatable": true, "group": "Data Flow", "default": [127, 233, 255]},)j"},
        {53, R"j({"index": 53, "diskId": 26, "kind": "angle", "name": "Wobble Evolution", "hidden": true, "supervised": false, "animatable": true, "group": "Line Style", "default": 0},)j"},
        {73, R"j({"index": 73, "diskId": 66, "kind": "checkbox", "name": "Light On", "hidden": false, "supervised": false, "animatable": true, "group": "3D Lighting", "default": false},)j"},
        {74, R"j({"index": 74, "diskId": 67, "kind": "point", "name": "Light Position", "hidden": false, "supervised": false, "animatable": true, "group": "3D Lighting", "default": [55, 45]},)j"},
        {75, R"j({"index": 75, "diskId": 68, "kind": "float-slider", "name": "Light Depth (Z)", "hidden": false, "supervised": false, "animatable": true, "group": "3D Lighting", "validMin": -3, "validMax": 3, "sliderMin": -1, "sliderMax": 1, "default": -0.12, "precision": 2, "display": null},)j"},
        {89, R"j({"index": 89, "diskId": 49, "kind": "float-slider", "name": "Glow Radius", "hidden": false, "supervised": false, "animatable": true, "group": "Depth & Glow", "validMin": 0, "validMax": 500, "sliderMin": 0, "sliderMax": 100, "default": 18, "precision": 1, "display": "pixels"},)j"},
        {105, R"j({"index": 105, "diskId": 107, "kind": "popup", "name": "Theme", "hidden": false, "supervised": true, "animatable": true, "group": "Virel Style", "items": ["Teal & Gold", "Cyber Neon", "Sunset", "Ice", "Emerald", "Mono", "Deep Blue", "Data Violet"], "default": 1},)j"},
        {110, R"j({"index": 110, "diskId": 113, "kind": "group-end", "name": "", "hidden": false, "supervised": false, "animatable": true, "group": null})j"},
    };
    for (const Row& row : expected) {
        SCOPED_TRACE(row.index);
        // Row 0 is the opening bracket, so parameter 16 sits in rows[17]. Whole lines are
        // compared, which also fixes the key order, the two-space indent and the comma that only
        // the last object, 110, goes without.
        EXPECT_EQ(rows[std::size_t(row.index) + 1], "  " + row.json);
    }

    // The Style popup keeps the 120 blanks that end its stored item list.
    const std::string style = rows[103 + 1];
    // The literal is split inside the last item so that the run of blanks is written as a count. A
    // list that was trimmed, or padded with another number of blanks, would not match.
    const std::string items =
        R"("items": ["Auto", "Light Trace", "Liquid Pour", "Signal", "Classic Flow", "Light Streams", "Fiber Waves", "Binary Stream", "Data Packets", "Classic 2)" +
        std::string(120, ' ') + R"("], "default": 1})";
    EXPECT_NE(style.find(items), std::string::npos) << style;
}

TEST(ParamsCommand, TableHasOneRowPerParameter)
{
    const CommandRun run = runVirel("params");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = lines(run.out);
    // There is no heading line: 111 rows for 111 parameters, so rows[94] below is parameter 94.
    ASSERT_EQ(rows.size(), 111u);
    EXPECT_NE(rows[94].find("Size"), std::string::npos) << rows[94];
}

TEST(ParamsCommand, BadCommandLinesPrintUsageAndExitTwo)
{
    // In order: no subcommand, an unknown one, an unknown option, an option without its value, and
    // an option placed before the subcommand.
    const char* cases[] = {"", "frobnicate", "params --yaml", "params --effect", "--json params"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        const CommandRun run = runVirel(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: virel"), std::string::npos) << run.err;
        // Usage belongs on the error stream alone, so a script reading the standard output of a
        // mistyped command gets nothing to misread.
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_NE(runVirel("params --effect").err.find("--effect needs a value"), std::string::npos);
    // The usage names every subcommand.
    const std::string usage = runVirel("").err;
    for (const char* subcommand : {"params", "info", "render", "panel", "save", "import"}) {
        // The newline and two blanks in front and the blank behind match a subcommand only where
        // it heads its own usage line, not where the word turns up inside other text.
        EXPECT_NE(usage.find(std::string("\n  ") + subcommand + " "), std::string::npos) << subcommand;
    }
}

TEST(ParamsCommand, OutputThatCannotBeWrittenFailsTheCommand)
{
    // Both listing forms of params, the artwork info and the help text are tried, since each has
    // to report lost output.
    const char* cases[] = {"params", "params --json", "info --builtin --json", "--help"};
    const std::string errFile = testing::TempDir() + "virel_stderr.txt";
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        // The shell is called directly because runVirel sends the standard output to a file.
        // /dev/full opens normally and then refuses writes as a full disk would; short output may
        // sit in a buffer, so the error can first appear when that is flushed.
        const int raw = std::system(
            ("'" + virelPath() + "' " + args + " >/dev/full 2>'" + errFile + "'").c_str());
        // Both conditions share one check so that a failure prints the raw wait status.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        const std::string err = readAll(errFile);
        EXPECT_NE(err.find("cannot write the standard output"), std::string::npos) << err;
    }
}

TEST(ParamsCommand, MissingModuleIsAnErrorNamingTheFile)
{
    const CommandRun run = runVirel("params --effect /nonexistent/Virel.so");
    // The command line itself is well formed, so the status is 1, not 2. The message names the
    // .pipl although the option gave the .so, because the loader reads the PiPL first.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/nonexistent/Virel.pipl"), std::string::npos) << run.err;
}

}  // namespace
