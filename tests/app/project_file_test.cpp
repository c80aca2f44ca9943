// The project file: a saved project reads back value for value, and every
// malformed file is refused with a message naming the file and the fault.

#include "app/project_file.h"
#include "tests/app/same_params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process ID in the folder name keeps test processes that run side by side out of each other's
// files. create_directories accepts a folder that already exists, so each call can repeat it.
fs::path scratch(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("virel-project-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

}  // namespace

TEST(Base64, RoundTripsEveryLengthAndRejectsNonCanonicalText)
{
    // Grows by one byte after each check, so lengths 0 to 11 are tried, the empty input first.
    // That meets every remainder modulo 3, and so endings with no, one and two padding characters.
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> back;
        ASSERT_TRUE(decodeBase64(encodeBase64(bytes), back));
        EXPECT_EQ(back, bytes);
        // The cast wraps modulo 256: 200, 237, then 274 becomes 18. The bytes thus fall on both
        // sides of 127.
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 200));
    }
    EXPECT_EQ(encodeBase64({'V', 'I', 'R', 'L'}), "VklSTA==");
    std::vector<std::uint8_t> out;
    // In order: a length that is no multiple of four, a character outside the alphabet, padding
    // inside a group, a group after the padding, and padding at the start.
    for (const char* bad : {"VklSTA=", "VklS*A==", "Vk=SA===", "VklSTA==AAAA", "=AAA"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeBase64(bad, out));
    }
}

TEST(ProjectFile, SavedProjectReadsBackExactly)
{
    ProjectFile project;
    project.layerWidth = 1280;
    project.layerHeight = 720;
    // Only the number is set, so the kind keeps its default; the text check at the end expects a
    // plain number for it.
    project.params[2].number = 3;  // popup
    // The sum is 0.30000000000000004 as a double. A writer that rounded it to 0.3 would read back
    // a different value and fail the exact comparison.
    project.params[5].number = 0.1 + 0.2;  // a value with no short decimal form
    project.params[4].kind = ProjectValue::Kind::bytes;
    // The 0 in the middle would cut the value short if it were handled as a C string.
    project.params[4].bytes = {'V', 'I', 'R', 'L', 0, 255, 'V', 'I', 'R', 'L', 'N', 'E', 'W', '1'};
    project.params[66].kind = ProjectValue::Kind::boolean;
    project.params[66].boolean = true;
    project.params[100].kind = ProjectValue::Kind::numbers;
    project.params[100].numbers = {127, 233, 255, 255};
    project.params[53].kind = ProjectValue::Kind::numbers;
    project.params[53].numbers = {960.5, -12.25};

    const std::string path = scratch("round-trip.json").string();
    writeProjectFile(path, project);
    const ProjectFile back = readProjectFile(path);
    EXPECT_EQ(back.layerWidth, 1280);
    EXPECT_EQ(back.layerHeight, 720);
    expectSameParams(project, back);
    // Integral values are written without a fraction.
    EXPECT_NE(projectToJson(project).find("\"2\": 3,\n"), std::string::npos);
    EXPECT_NE(projectToJson(project).find("\"100\": [127,233,255,255]"), std::string::npos);
}

TEST(ProjectFile, MalformedFilesNameTheFileAndTheFault)
{
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"{\"format\": \"virel-project\", \"version\": 1, \"params\": {", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {"{\"format\": \"other\", \"version\": 1, \"params\": {}}", "\"format\""},
        {"{\"format\": \"virel-project\", \"version\": 2, \"params\": {}}", "\"version\""},
        {"{\"format\": \"virel-project\", \"version\": 1}", "\"params\""},
        {"{\"format\": \"virel-project\", \"version\": 1, \"layer\": {\"width\": 0, \"height\": 9}, "
         "\"params\": {}}",
         "layer width"},
        {"{\"format\": \"virel-project\", \"version\": 1, \"params\": {\"mode\": 3}}", "not a disk ID"},
        {"{\"format\": \"virel-project\", \"version\": 1, \"params\": {\"2\": null}}", "parameter 2"},
        // A number past the double range is refused like bad syntax.
        {"{\"format\": \"virel-project\", \"version\": 1, \"params\": {\"48\": 1e999}}", "number overflow"},
        {"{\"format\": \"virel-project\", \"version\": 1, \"params\": {\"34\": [1, -1e400, 3, 4]}}", "number overflow"},
    };
    const std::string path = scratch("bad.json").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream truncates the file and closes it at the end of the statement, so
        // the whole text is on disk before the reader opens it.
        std::ofstream(path) << c.text;
        try {
            readProjectFile(path);
            // Records a failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
    EXPECT_THROW(readProjectFile(scratch("missing.json").string()), std::runtime_error);
}

TEST(ProjectFile, AStringThatIsNotBase64IsLeftForItsParameterToRefuse)
{
    // The parser does not know what kind each disk ID takes. It decodes a string where it can and
    // keeps it as text otherwise: "x" is too short for a base64 group, while the value of 84
    // decodes to four bytes.
    const ProjectFile project = parseProjectText(
        R"({"format": "virel-project", "version": 1, "params": {"2": "x", "84": "VklSTA=="}})", "p.json");
    EXPECT_EQ(project.params.at(2).kind, ProjectValue::Kind::text);
    EXPECT_EQ(project.params.at(2).text, "x");
    EXPECT_EQ(project.params.at(84).kind, ProjectValue::Kind::bytes);
    EXPECT_EQ(project.params.at(84).bytes, (std::vector<std::uint8_t>{'V', 'I', 'R', 'L'}));
}
