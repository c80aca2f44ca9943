// `virel import` end to end on export files written by hand: rows of dots in
// several colours with an artboard and a summary line, a stroked path, and
// files that must fail without writing anything; with `virel info`, the
// other subcommand that reads and writes artwork files itself.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/png_io.h"
#include "artwork/blob.h"

namespace {

namespace fs = std::filesystem;

std::string fromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : ".";
}

std::string fixture(const std::string& name) { return fromEnv("VIREL_SOURCE_DIR") + "/tests/app/data/" + name; }

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs virel with `args` (shell text), after the shell commands `before`.
Outcome virel(const std::string& args, const std::string& before = "")
{
    const fs::path out = fs::path(testing::TempDir()) / "virel_import_stdout.txt";
    const fs::path err = fs::path(testing::TempDir()) / "virel_import_stderr.txt";
    const std::string command = before + "'" + fromEnv("VIREL_BUILD_DIR") + "/app/virel' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

Outcome virelImport(const std::string& args) { return virel("import " + args); }

std::optional<Artwork> decodeFile(const fs::path& path)
{
    const std::string bytes = slurp(path);
    return decodeArtworkBlob(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

fs::path scratch(const std::string& name)
{
    const fs::path path = fs::path(testing::TempDir()) / name;
    fs::remove(path);
    return path;
}

TEST(ImportCommand, RowsOfDotsBecomeOneLinePerRow)
{
    const fs::path blob = scratch("rows.blob");
    const Outcome run = virelImport("'" + fixture("rows.csv") + "' -o '" + blob.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Imported from Illustrator: 48 dots, 3 lines.\nRead: 48 dots, 1 artboard.\n");
    const std::optional<Artwork> art = decodeFile(blob);
    ASSERT_TRUE(art.has_value());
    ASSERT_EQ(art->dots.size(), 48u);
    // Rows of 16 at y = 20, 10, 0, x = 0..60, dots 2.5 wide: the box is
    // 62.5 wide and 22.5 high, the top row first.
    EXPECT_NEAR(art->aspect, 22.5 / 62.5, 1e-6);
    EXPECT_NEAR(art->dots[0].x, 1.25 / 62.5, 1e-6);
    EXPECT_NEAR(art->dots[0].y, 1.25 / 62.5, 1e-6);
    EXPECT_NEAR(art->dots[47].x, 61.25 / 62.5, 1e-6);
    EXPECT_NEAR(art->dots[47].y, 21.25 / 62.5, 1e-6);
    // Each colour row is a line of its own; colours survive to 8 bits.
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(art->dots[k].line, art->dots[16 * (k / 16)].line);
    }
    EXPECT_NE(art->dots[0].line, art->dots[16].line);
    EXPECT_NEAR(art->dots[16].color[1], 200.0 / 255.0, 1e-6);
    EXPECT_TRUE(art->hasArtboard);
    EXPECT_NEAR(art->artboardWidth, 120.0 / 62.5, 1e-6);
}

TEST(ImportCommand, ImportedDotsRenderWhereTheFilePutThem)
{
    const fs::path blob = scratch("rendered.blob");
    ASSERT_EQ(virelImport("'" + fixture("rows.csv") + "' -o '" + blob.string() + "'").status, 0);
    const fs::path png = scratch("rendered.png");
    ASSERT_EQ(virel("render --art '" + blob.string() + "' --set Mode=Static --size 625x400 --quiet -o '" +
                    png.string() + "'")
                  .status,
              0);
    const RgbaImage image = readPng(png.string());
    ASSERT_EQ(image.width, 625);
    ASSERT_EQ(image.bitDepth, 8);
    auto sample = [&](int x, int y, int channel) {
        return image.samples[(static_cast<std::size_t>(y) * image.width + x) * 4 + channel];
    };
    // The box is 62.5 units wide from x = -1.25 and spans the layer's width
    // at the default Size (10 pixels a unit), centred on the layer: document
    // (X, Y) lands on pixel (10 (X + 1.25), 10 (21.25 - Y) + 200 - 112.5).
    const int dominant[] = {0, 1, 2};  // red, green, blue rows
    for (int row = 0; row < 3; ++row) {
        const double Y = 20.0 - 10.0 * row;
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(testing::Message() << "row " << row << " dot " << k);
            const int px = static_cast<int>(10.0 * (4.0 * k + 1.25));
            const int py = static_cast<int>(10.0 * (21.25 - Y) + 87.5);
            EXPECT_GT(sample(px, py, 3), 200);
            const int c = dominant[row];
            EXPECT_GT(sample(px, py, c), sample(px, py, (c + 1) % 3));
            EXPECT_GT(sample(px, py, c), sample(px, py, (c + 2) % 3));
            // Halfway to the next row lies nothing but a faint glow at most.
            EXPECT_LT(sample(px, py + 50, 3), 64);
        }
    }

    // --import builds the same artwork on the way and renders the same frame.
    const fs::path direct = scratch("rendered_import.png");
    ASSERT_EQ(virel("render --import '" + fixture("rows.csv") + "' --set Mode=Static --size 625x400 --quiet -o '" +
                    direct.string() + "'")
                  .status,
              0);
    EXPECT_EQ(slurp(direct), slurp(png));
}

// A failed --import renders nothing and says why; --import and --art together
// are refused.
// The message is cut as the effect cuts it for its dialog: to 250 bytes,
// never inside a character (here after 99 of the two-byte "é").
TEST(ImportCommand, ALongMessageIsCutAsTheEffectShowsIt)
{
    std::string rows = slurp(fixture("rows.csv"));
    rows.erase(rows.find("INFO,"));
    std::string summary;
    for (int i = 0; i < 150; ++i) summary += "\xc3\xa9";
    const fs::path csv = scratch("long_summary.csv");
    std::ofstream(csv, std::ios::binary) << rows << "INFO," << summary;
    const fs::path blob = scratch("long_summary.blob");
    const Outcome run = virelImport("'" + csv.string() + "' -o '" + blob.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Imported from Illustrator: 48 dots, 3 lines.\nRead: " + summary.substr(0, 198) + "\n");
}

TEST(ImportCommand, ImportOptionFailuresRenderNothing)
{
    const fs::path csv = scratch("two_dots.csv");
    std::ofstream(csv, std::ios::binary) << "0,0,2,2,0,0,0,100,N,-1,0\n3,0,2,2,0,0,0,100,N,-1,0\n";
    const fs::path png = scratch("never.png");
    EXPECT_NE(virel("render --import '" + csv.string() + "' --quiet -o '" + png.string() + "'").status, 0);
    EXPECT_FALSE(fs::exists(png));
    const fs::path blob = scratch("some.blob");
    std::ofstream(blob, std::ios::binary) << "VIRL";
    EXPECT_NE(virel("render --art '" + blob.string() + "' --import '" + fixture("rows.csv") + "' --quiet -o '" +
                    png.string() + "'")
                  .status,
              0);
    EXPECT_FALSE(fs::exists(png));
}

TEST(ImportCommand, StrokedPathBecomesLinesOfPathDots)
{
    const fs::path blob = scratch("stroke.blob");
    const Outcome run = virelImport("'" + fixture("stroke.csv") + "' -o '" + blob.string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Imported from Illustrator: ", 0), 0u) << run.out;
    const std::optional<Artwork> art = decodeFile(blob);
    ASSERT_TRUE(art.has_value());
    ASSERT_FALSE(art->dots.empty());
    for (const ArtDot& dot : art->dots) {
        EXPECT_TRUE(dot.fromPath);
        EXPECT_TRUE(dot.additive);  // a SCREEN blend
        EXPECT_GE(dot.line, 0);
    }
}

TEST(ImportCommand, FailuresPrintTheMessageAndWriteNothing)
{
    struct Case {
        const char* name;
        std::string text;
        std::string out;
    };
    const Case cases[] = {
        {"the script's error", "ERROR,Nothing is selected.", "Nothing is selected.\n"},
        {"nothing usable", "cx,cy\nINFO,0 dots", "No dots or lines found in the Illustrator selection.\n(0 dots)\n"},
        {"seven loose dots", "0,0,2,2,0,0,0,100,N,-1,0\n3,0,2,2,0,0,0,100,N,-1,0\n6,0,2,2,0,0,0,100,N,-1,0\n"
                             "9,0,2,2,0,0,0,100,N,-1,0\n12,0,2,2,0,0,0,100,N,-1,0\n15,0,2,2,0,0,0,100,N,-1,0\n"
                             "18,0,2,2,0,0,0,100,N,-1,0\n",
         "Could not find any lines in the selection (need dots in rows, or stroked paths).\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path csv = scratch("failing.csv");
        std::ofstream(csv, std::ios::binary) << test.text;
        const fs::path blob = scratch("failing.blob");
        const Outcome run = virelImport("'" + csv.string() + "' -o '" + blob.string() + "'");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, test.out);
        EXPECT_FALSE(fs::exists(blob));
    }
}

TEST(ImportCommand, ExportFilesOverTheImportLimitAreRefusedAsTooLarge)
{
    const fs::path sparse = scratch("huge.csv");
    std::ofstream(sparse, std::ios::binary) << "0,0,2,2,0,0,0,100,N,-1,0\n";
    fs::resize_file(sparse, 256u * 1024u * 1024u + 1);  // one byte over, costs no disk
    // A device has no size to look at first: it is read up to the limit.
    for (const std::string& input : {sparse.string(), std::string("/dev/zero")}) {
        SCOPED_TRACE(input);
        const fs::path blob = scratch("huge.blob");
        const Outcome run = virelImport("'" + input + "' -o '" + blob.string() + "'");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "The Illustrator selection is too large to import.\n");
        EXPECT_FALSE(fs::exists(blob));
    }
    fs::remove(sparse);
}

// info and import name a file they cannot read, a folder for instance, and
// end with status 1 like the other subcommands.
TEST(LibraryCommands, AFileThatCannotBeReadIsNamed)
{
    const std::string folder = fs::path(testing::TempDir()).lexically_normal().string();
    const fs::path blob = scratch("unread.blob");
    for (const std::string& args : {"info '" + folder + "'", "import '" + folder + "' -o '" + blob.string() + "'"}) {
        SCOPED_TRACE(args);
        const Outcome run = virel(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("cannot read " + folder), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(blob));
    }
}

TEST(ImportCommand, FailedImportLeavesAnEarlierBlobAlone)
{
    const fs::path blob = scratch("kept.blob");
    std::ofstream(blob, std::ios::binary) << "earlier work";
    const fs::path csv = scratch("error.csv");
    std::ofstream(csv, std::ios::binary) << "ERROR,Illustrator is busy.";
    EXPECT_EQ(virelImport("'" + csv.string() + "' -o '" + blob.string() + "'").status, 1);
    EXPECT_EQ(slurp(blob), "earlier work");
}

// A disk that fills up fails the command, names the file and keeps the file
// that was there: each blob is well over the kilobyte allowed.
TEST(LibraryCommands, AWriteCutShortKeepsTheFileThatWasThere)
{
    const fs::path blob = scratch("kept.blob");
    const std::string target = "'" + blob.string() + "'";
    for (const std::string& args : {"import '" + fixture("rows.csv") + "' -o " + target,
                                    "info --builtin --write " + target}) {
        SCOPED_TRACE(args);
        std::ofstream(blob, std::ios::binary) << "earlier work";
        const Outcome run = virel(args, "trap '' XFSZ; ulimit -f 1; ");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot write " + blob.string()), std::string::npos) << run.err;
        EXPECT_EQ(slurp(blob), "earlier work");
        EXPECT_EQ(virel(args).status, 0);  // with room it goes through
        EXPECT_TRUE(decodeFile(blob).has_value());
    }
}

// A link planted beside the output, where a temporary file might go, is
// neither written through nor left as the output.
TEST(ImportCommand, ALinkBesideTheOutputIsNotWrittenThrough)
{
    const fs::path blob = scratch("linked.blob");
    const fs::path victim = scratch("victim.txt");
    std::ofstream(victim, std::ios::binary) << "not yours";
    const fs::path planted = scratch("linked.blob.partial");
    fs::create_symlink(victim, planted);
    EXPECT_EQ(virelImport("'" + fixture("rows.csv") + "' -o '" + blob.string() + "'").status, 0);
    EXPECT_EQ(slurp(victim), "not yours");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(blob)));
    EXPECT_TRUE(decodeFile(blob).has_value());
    fs::remove(planted);
}

TEST(ImportCommand, CommandLineMistakes)
{
    const std::string rows = "'" + fixture("rows.csv") + "'";
    const std::vector<std::string> mistakes{"", rows, "-o x.blob", rows + " -o", rows + " --bogus -o x.blob"};
    for (const std::string& args : mistakes) {
        SCOPED_TRACE(args);
        EXPECT_EQ(virelImport(args).status, 2);
    }
    EXPECT_EQ(virelImport("'/nonexistent/selection.csv' -o x.blob").status, 1);
}

}  // namespace
