// `virel render` and `virel save` end to end on the built module: output
// that does not depend on the thread count or on how a range is split,
// artwork and projects that survive a round trip, movies ffprobe accepts,
// and bad input refused with one clear message and no output left behind.

#include "app/png_io.h"
#include "app/project_file.h"
#include "tests/app/hostile_png.h"
#include "tests/app/virel_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A small layer keeps every render quick; the frames still hold the whole
// built-in wave.
const std::string kSmall = " --quiet --size 192x108";

class RenderCommand : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(testing::TempDir()) / ("virel-render-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string at(const std::string& name) const { return (folder_ / name).string(); }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectRendered(const std::string& args)
    {
        const VirelRun run = runVirel("render" + kSmall + " " + args);
        ASSERT_EQ(run.status, 0) << args << "\n" << run.err;
        // Quiet and clean: no warning, nothing left checked out by the effect.
        EXPECT_EQ(run.err.find("virel"), std::string::npos) << args << "\n" << run.err;
    }

    fs::path folder_;
};

}  // namespace

TEST_F(RenderCommand, OutputDoesNotDependOnThreadsOrOnHowARangeIsSplit)
{
    expectRendered("--frames 0-5 --threads 1 -o '" + at("one_##.png") + "'");
    expectRendered("--frames 0-5 --threads 8 -o '" + at("eight_##.png") + "'");
    for (int frame = 0; frame <= 5; ++frame) {
        expectRendered("--time " + std::to_string(frame / 30.0) + " -o '" + at("single_" + std::to_string(frame) + ".png") + "'");
    }
    for (int frame = 0; frame <= 5; ++frame) {
        SCOPED_TRACE(frame);
        const std::string one = fileText(at("one_0" + std::to_string(frame) + ".png"));
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(one, fileText(at("eight_0" + std::to_string(frame) + ".png")));
        EXPECT_EQ(one, fileText(at("single_" + std::to_string(frame) + ".png")));
    }
    // Frames differ over time: the animation runs.
    EXPECT_NE(fileText(at("one_00.png")), fileText(at("one_05.png")));
}

TEST_F(RenderCommand, ArtFileIsDrawnAndAnUndecodableOneFallsBackToTheWave)
{
    expectRendered("--time 2 -o '" + at("wave.png") + "'");
    expectRendered("--time 2 --art '" + sourcePath("tests/app/data/three_rows.blob") + "' -o '" + at("rows.png") + "'");
    EXPECT_NE(fileText(at("wave.png")), fileText(at("rows.png")));

    std::ofstream(at("junk.blob")) << "not artwork";
    const VirelRun run = runVirel("render" + kSmall + " --time 2 --art '" + at("junk.blob") + "' -o '" + at("junk.png") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("not a valid artwork blob"), std::string::npos) << run.err;
    EXPECT_EQ(fileText(at("junk.png")), fileText(at("wave.png")));
}

TEST_F(RenderCommand, SavedProjectRendersTheSameFrameAndKeepsTheArtworkBytes)
{
    const std::string art = sourcePath("tests/app/data/three_rows.blob");
    const std::string state = " --art '" + art + "' --set 'Glow Amount=40' --set 'Data Flow/Intensity=150'"
                              " --set Mode=Draw\\ On --set 'Center=100,50'";
    ASSERT_EQ(runVirel("save --size 192x108" + state + " -o '" + at("p.json") + "'").status, 0);
    expectRendered("--time 1.5" + state + " -o '" + at("direct.png") + "'");
    expectRendered("--time 1.5 --project '" + at("p.json") + "' -o '" + at("loaded.png") + "'");
    EXPECT_EQ(fileText(at("direct.png")), fileText(at("loaded.png")));

    // Loading and saving again changes nothing, the artwork bytes included.
    ASSERT_EQ(runVirel("save --project '" + at("p.json") + "' -o '" + at("again.json") + "'").status, 0);
    EXPECT_EQ(fileText(at("p.json")), fileText(at("again.json")));
    // Imported Data (disk ID 84) holds the file's bytes and the new-import
    // marker exactly; Source (disk ID 63) is Imported.
    const ProjectFile project = readProjectFile(at("p.json"));
    std::string blob = fileText(art) + "VIRLNEW1";
    EXPECT_EQ(project.params.at(84).bytes, std::vector<std::uint8_t>(blob.begin(), blob.end()));
    EXPECT_EQ(project.params.at(63).number, 3);
}

TEST_F(RenderCommand, LayerImageShowsUnderTheFrameWhenCompositing)
{
    RgbaImage layer;
    layer.width = 192;
    layer.height = 108;
    layer.samples.resize(192 * 108 * 4);
    for (std::size_t i = 0; i < layer.samples.size(); i += 4) {
        layer.samples[i] = 200;
        layer.samples[i + 1] = 100;
        layer.samples[i + 2] = 0;
        layer.samples[i + 3] = 255;
    }
    writePng(at("layer.png"), layer);
    expectRendered("--layer '" + at("layer.png") + "' --set 'Composite on Original=on' -o '" + at("over.png") + "'");
    expectRendered("--layer '" + at("layer.png") + "' --downsample 2 -o '" + at("half.png") + "'");

    // The top-left corner holds no dots: the layer shows through unchanged.
    const RgbaImage over = readPng(at("over.png"));
    EXPECT_EQ(std::vector<std::uint16_t>(over.samples.begin(), over.samples.begin() + 4),
              (std::vector<std::uint16_t>{200, 100, 0, 255}));
    // Without compositing the layer is not drawn; at 1/2 the frame is half the size.
    const RgbaImage half = readPng(at("half.png"));
    EXPECT_EQ(half.width, 96);
    EXPECT_EQ(half.height, 54);
    EXPECT_EQ(half.samples[3], 0);

    // A layer image of another size is refused, by its header alone: a
    // header that promises a 1 GB image is not read any further.
    const VirelRun run = runVirel("render --quiet --size 100x100 --layer '" + at("layer.png") + "' -o null");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is 192x108 but the layer is 100x100"), std::string::npos) << run.err;
    writeHeaderOnlyPng(at("huge.png"), 16384, 16384);
    const VirelRun huge = runVirel("render --quiet --size 64x64 --layer '" + at("huge.png") + "' -o null");
    EXPECT_EQ(huge.status, 1);
    EXPECT_NE(huge.err.find("layer image " + at("huge.png") + " is 16384x16384 but the layer is 64x64"),
              std::string::npos) << huge.err;
}

TEST_F(RenderCommand, ADownsampledFrameIsTheFrameOfTheSmallerLayer)
{
    // Points (Center, Light Position) reach the effect in the coordinates
    // of the layer as rendered, so 1/2 of a 384x216 layer is the 192x108
    // frame, with the wave where it belongs, lit from the same place.
    const std::string scene = " --time 1 --set 'Light On=on' --set 'Light Position=100,40' ";
    const VirelRun half = runVirel("render --quiet --size 384x216 --downsample 2" + scene
                                   + "--set Center=200,120 -o '" + at("half.png") + "'");
    ASSERT_EQ(half.status, 0) << half.err;
    expectRendered(scene + "--set 'Light Position=50,20' --set Center=100,60 -o '" + at("small.png") + "'");
    const RgbaImage downsampled = readPng(at("half.png"));
    const RgbaImage small = readPng(at("small.png"));
    ASSERT_EQ(downsampled.width, small.width);
    ASSERT_EQ(downsampled.height, small.height);
    EXPECT_EQ(downsampled.samples, small.samples);
}

TEST_F(RenderCommand, UnknownDiskIdsAndValuesOfButtonsInAProjectAreIgnoredWithAWarning)
{
    std::ofstream(at("p.json")) << R"({"format": "virel-project", "version": 1,
        "layer": {"width": 192, "height": 108}, "params": {"48": 40, "99999": 1, "83": 1}})";
    const VirelRun run = runVirel("save --project '" + at("p.json") + "' -o '" + at("out.json") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("no parameter has disk ID 99999"), std::string::npos) << run.err;
    // A button's disk ID exists; it is the value that has no place.
    EXPECT_EQ(run.err.find("no parameter has disk ID 83"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("parameter 83 (\"Illustrator\") holds no value"), std::string::npos) << run.err;
    const ProjectFile saved = readProjectFile(at("out.json"));
    EXPECT_EQ(saved.params.at(48).number, 40);  // Glow Amount
    EXPECT_EQ(saved.layerWidth, 192);
    EXPECT_EQ(saved.params.count(99999), 0u);
}

TEST_F(RenderCommand, WritesSixteenBitPngExrAndMovies)
{
    expectRendered("--bpc 16 -o '" + at("deep.png") + "'");
    expectRendered("-o '" + at("float.exr") + "'");
    expectRendered("--frames 0-4 -o '" + at("clip.mp4") + "'");
    expectRendered("--frames 0-2 -o '" + at("clip.mov") + "'");
    EXPECT_EQ(files(), (std::vector<std::string>{"clip.mov", "clip.mp4", "deep.png", "float.exr"}));
    const std::string deep = fileText(at("deep.png"));
    EXPECT_EQ(static_cast<unsigned char>(deep[24]), 16u);  // IHDR bit depth

    for (const auto& [name, codec] : {std::pair{"clip.mp4", "h264,192,108,5"}, std::pair{"clip.mov", "prores,192,108,3"}}) {
        SCOPED_TRACE(name);
        const std::string probe = at("probe.txt");
        const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                    "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + at(name) + "' > '" + probe + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::string text = fileText(probe);
        fs::remove(probe);
        EXPECT_EQ(text.substr(0, text.find_first_of("\n")), codec);
    }
}

// The progress bar rewrites its own line; a run that fails part way puts
// its message on a line of its own, not at the end of the bar.
TEST_F(RenderCommand, AFailurePartWayEndsTheProgressLineBeforeItsMessage)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no script program to run virel on a terminal";
    }
    fs::create_directory(at("f2.png"));  // frame 2 cannot take its name
    const std::string log = at("terminal.txt");
    const std::string command = "script -qec \"'" + builtVirel()
                                + "' render --size 192x108 --threads 1 --frames 0-3 -o '" + at("f#.png")
                                + "'\" /dev/null >'" + log + "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string text = fileText(log);
    EXPECT_NE(text.find("2/4 frames"), std::string::npos) << text;
    const std::size_t message = text.find("virel render: cannot write");
    ASSERT_NE(message, std::string::npos) << text;
    ASSERT_GT(message, 0u);
    EXPECT_EQ(text[message - 1], '\n') << text;
}

TEST_F(RenderCommand, BadInputGivesOneClearMessageAndLeavesNothingBehind)
{
    std::ofstream(at("broken.json")) << "{\"format\": \"virel-project\", \"version\": 1, \"params\": [";
    std::ofstream(at("notes.png")) << "text, not an image";
    struct Case {
        const char* what;
        std::string args;
        std::string env;
        const char* message;  // part of the one message
    };
    const Case cases[] = {
        {"bad value", "--set 'Glow Amount=lots' -o '" + at("x.png") + "'", "", "--set Glow Amount=lots: expected a number from 0 to 500"},
        {"bad popup item", "--set Mode=Sideways -o '" + at("x.png") + "'", "", "\"Flow Through\""},
        {"unknown parameter", "--set 'Glitter=5' -o '" + at("x.png") + "'", "", "no parameter named \"Glitter\""},
        {"ambiguous name", "--set 'Intensity=5' -o '" + at("x.png") + "'", "", "Data Flow/Intensity"},
        {"malformed project", "--project '" + at("broken.json") + "' -o '" + at("x.png") + "'", "", "broken.json: not valid JSON"},
        {"unreadable layer image", "--layer '" + at("notes.png") + "' -o '" + at("x.png") + "'", "", "notes.png: not a PNG file"},
        {"missing output folder", "-o '" + at("nowhere/x.png") + "'", "", "does not exist"},
        {"missing ffmpeg", "--frames 0-1 -o '" + at("x.mp4") + "'", "PATH=/nonexistent", "ffmpeg was not found"},
        {"several frames, one name", "--frames 0-1 -o '" + at("x.png") + "'", "", "run of #"},
        {"unknown format", "-o '" + at("x.tiff") + "'", "", "cannot tell the format"},
        {"a frame step longer than the host's time holds", "--fps 0.0004 -o '" + at("x.png") + "'", "", "--fps 0.0004: expected frames per second from 0.001 to 1000"},
        {"frames past 2000 s", "--frames 59999-60001 -o '" + at("x_#####.png") + "'", "", "--frames 59999-60001: at 30 fps the last frame lies past 2000 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VirelRun run = runVirel("render" + kSmall + " " + c.args, c.env);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(files(), (std::vector<std::string>{"broken.json", "notes.png"}));
    }
    const VirelRun usage = runVirel("render --colour red -o x.png");
    EXPECT_EQ(usage.status, 2);
}
