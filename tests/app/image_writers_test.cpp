// Image and movie output of `virel render`: frame conversions, PNG in and
// out at both depths, EXR, frame-name patterns and the temporary-name rule.

#include "app/exr_writer.h"
#include "app/host_frame.h"
#include "app/movie_writer.h"
#include "app/output_path.h"
#include "app/png_header.h"
#include "app/png_io.h"
#include "app/project_file.h"
#include "tests/app/hostile_png.h"

#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfFrameBuffer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The process id in the path keeps test programs running side by side apart. Whatever an earlier
// use left is deleted first, so a test can count on an empty folder, but it must not ask for the
// same name again while it still needs the files.
fs::path scratchFolder(const char* name)
{
    fs::path folder = fs::temp_directory_path() / ("virel-app-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Gives bare names, subfolders included, in whatever order the directory yields them, so callers
// compare counts or a single name rather than a longer list.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    return files;
}

// Counts samples from the start of the buffer, four to a pixel, and takes no account of row
// padding, so it suits packed rows only. `T` must be as wide as the frame's samples: with 16-bit
// ones, channel 2 of pixel 0 lands at byte 4. The buffer holds plain bytes, hence the memcpy.
template <typename T>
void putChannel(HostFrame& frame, std::size_t pixel, int channel, T value)
{
    std::memcpy(frame.bytes.data() + (pixel * 4 + channel) * sizeof(T), &value, sizeof(T));
}

}  // namespace

TEST(HostFrame, SixteenBitSamplesReachTheFullPngScale)
{
    struct Case {
        int bpc;
        double sample;  // host sample (8/16 bpc) or float value (32 bpc)
        std::uint16_t expected;
    };
    // An 8-bit sample scales by 257, so 1 gives 257 and 255 gives 65535. At 16 bits the host's
    // white is 32768: 16384 * 65535 / 32768 is 32767.5, which rounds up to 32768, and 1 comes to
    // just under 2. Floats outside 0..1 are clamped, so 2.5 ends at 65535 and -0.25 at 0.
    const Case cases[] = {
        {8, 255, 65535},    {8, 1, 257},       {16, 32768, 65535}, {16, 16384, 32768},
        {16, 1, 2},         {32, 1.0, 65535},  {32, 2.5, 65535},   {32, -0.25, 0},
        {32, 0.5, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpc) + " bpc sample " + std::to_string(c.sample));
        HostFrame frame = makeHostFrame(1, 1, c.bpc);
        // All four channels get the same value, so the result does not depend on channel order,
        // which the next test covers.
        for (int ch = 0; ch < 4; ++ch) {
            if (c.bpc == 8) putChannel<std::uint8_t>(frame, 0, ch, static_cast<std::uint8_t>(c.sample));
            if (c.bpc == 16) putChannel<std::uint16_t>(frame, 0, ch, static_cast<std::uint16_t>(c.sample));
            if (c.bpc == 32) putChannel<float>(frame, 0, ch, static_cast<float>(c.sample));
        }
        const std::vector<std::uint16_t> rgba = toRgba16(frame);
        EXPECT_EQ(rgba, std::vector<std::uint16_t>(4, c.expected));
    }
}

TEST(HostFrame, ChannelsAreReorderedFromArgbAndPremultipliedForExr)
{
    HostFrame frame = makeHostFrame(1, 1, 8);
    frame.bytes = {128, 255, 51, 0};  // alpha, red, green, blue
    EXPECT_EQ(toRgba8(frame), (std::vector<std::uint8_t>{255, 51, 0, 128}));

    // Red is full, so its product with alpha is alpha itself; green is 51 / 255 = 0.2 before the
    // multiplication. Alpha must come out as it was, not multiplied by itself.
    const std::vector<float> premultiplied = toPremultipliedRgbaFloat(frame);
    const float a = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(premultiplied[0], a);
    EXPECT_FLOAT_EQ(premultiplied[1], 0.2f * a);
    EXPECT_FLOAT_EQ(premultiplied[2], 0.0f);
    EXPECT_FLOAT_EQ(premultiplied[3], a);
}

TEST(HostFrame, PaddedRowsConvertAsPackedOnesAndTheirPaddingIsIgnored)
{
    for (int bpc : {8, 16, 32}) {
        SCOPED_TRACE(std::to_string(bpc) + " bpc");
        const std::size_t pixelBytes = 4 * static_cast<std::size_t>(bytesPerChannel(bpc));
        HostFrame packed = makeHostFrame(3, 2, bpc);
        // At 8 bits a packed row is 12 bytes and a padded one 60; the stride is given in bytes,
        // not pixels.
        HostFrame padded = makeHostFrame(3, 2, bpc, 3 * pixelBytes + 48);
        ASSERT_EQ(packed.rowBytes, 3 * pixelBytes);
        ASSERT_EQ(padded.bytes.size(), 2 * padded.rowBytes);
        std::fill(padded.bytes.begin(), padded.bytes.end(), std::uint8_t{0x3c});  // padding too
        for (int y = 0; y < 2; ++y) {
            for (std::size_t b = 0; b < 3 * pixelBytes; ++b) {
                // Neighbouring bytes differ by 13 and the two rows by 97, modulo 256, so a
                // conversion stepping by the wrong stride meets different values. The loop stops
                // at the last pixel, which leaves 0x3c in the padding alone.
                const auto value = static_cast<std::uint8_t>(y * 97 + b * 13 + 1);
                packed.bytes[y * packed.rowBytes + b] = value;
                padded.bytes[y * padded.rowBytes + b] = value;
            }
        }
        EXPECT_EQ(toRgba8(padded), toRgba8(packed));
        EXPECT_EQ(toRgba16(padded), toRgba16(packed));
        const std::vector<float> a = toPremultipliedRgbaFloat(padded);
        const std::vector<float> b = toPremultipliedRgbaFloat(packed);
        // Compared as bytes because 32-bit samples made from arbitrary bytes may be NaN, and a NaN
        // is unequal even to itself.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    }
}

TEST(HostFrame, ClearingAReusedFrameZeroesItInItsOwnMemory)
{
    // The first layout takes 3 * 64 = 192 bytes. The later ones need 2 * 40 = 80 and 2 * 80 = 160,
    // so both fit in what is already allocated. In the last, five pixels of 16 bytes make the
    // packed row 80 bytes.
    HostFrame frame = makeHostFrame(4, 3, 16, 64);
    // Without this fill the zeroes checked below could be left over from creation.
    std::fill(frame.bytes.begin(), frame.bytes.end(), std::uint8_t{0xff});
    const std::uint8_t* memory = frame.bytes.data();

    clearHostFrame(frame, 4, 2, 8, 40);  // a smaller layout fits in the same memory
    EXPECT_EQ(frame.bytes.data(), memory);
    EXPECT_EQ(frame.rowBytes, 40u);
    EXPECT_EQ(frame.bytes, std::vector<std::uint8_t>(80, 0));

    clearHostFrame(frame, 5, 2, 32, 0);  // too narrow a stride packs the rows
    EXPECT_EQ(frame.rowBytes, 80u);
    EXPECT_EQ(frame.bytes, std::vector<std::uint8_t>(160, 0));
}

TEST(OutputPath, FramePatternsAreZeroPadded)
{
    struct Case {
        const char* path;
        int frame;
        const char* expected;
    };
    // The run of # signs sets a minimum width: 7 in four places becomes 0007, while 123 in one
    // place keeps all its digits. A name without a run comes back unchanged.
    const Case cases[] = {
        {"out/frame_####.png", 7, "out/frame_0007.png"},
        {"out/f#.png", 123, "out/f123.png"},
        {"a#b/f_##_x##.exr", 5, "a#b/f_##_x05.exr"},  // last run of the file name only
        {"plain.png", 3, "plain.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(expandFramePattern(c.path, c.frame), c.expected);
    }
    EXPECT_TRUE(hasFramePattern("x/y_##.png"));
    // A # in a folder name does not count as a pattern.
    EXPECT_FALSE(hasFramePattern("x#/y.png"));
}

TEST(PngIo, RoundTripsBothDepthsExactly)
{
    const fs::path folder = scratchFolder("png");
    for (int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        RgbaImage image;
        image.width = 3;
        image.height = 2;
        image.bitDepth = depth;
        const std::uint16_t top = depth == 8 ? 255 : 65535;
        // Samples are 16 bits wide in memory at both depths. The third pixel has colours under
        // zero alpha, which would be lost if the writer or reader premultiplied.
        image.samples = {0, 1, 2, 3, top, 100, 7, top, 9, 10, 11, 0,
                         top, 0, 0, top, 12, 13, 14, 15, 1, 1, 1, 1};
        const std::string path = (folder / ("image" + std::to_string(depth) + ".png")).string();
        writePng(path, image);
        const RgbaImage back = readPng(path);
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 2);
        EXPECT_EQ(back.bitDepth, depth);
        EXPECT_EQ(back.samples, image.samples);
    }
    // Only the two finished files: no temporary name is left behind.
    EXPECT_EQ(filesIn(folder).size(), 2u);
}

TEST(PngIo, UnreadableFilesNameTheFileAndTheReason)
{
    const fs::path folder = scratchFolder("png-bad");
    const std::string notPng = (folder / "notes.png").string();
    std::ofstream(notPng) << "this is text";
    const std::string truncated = (folder / "truncated.png").string();
    {
        RgbaImage image;
        image.width = image.height = 64;
        image.samples.assign(64 * 64 * 4, 200);
        writePng(truncated, image);
        // Sixty bytes keep the 8-byte signature and the 25-byte header chunk, so this file, unlike
        // the text one, looks like a PNG at its start and breaks off after the header.
        fs::resize_file(truncated, 60);
    }
    for (const std::string& path : {notPng, truncated, (folder / "missing.png").string()}) {
        SCOPED_TRACE(path);
        try {
            readPng(path);
            ADD_FAILURE() << "read succeeded";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

TEST(PngIo, TheHeaderGivesTheSizeAndAHugeOneIsRefusedBeforeAnyPixelIsRead)
{
    const fs::path folder = scratchFolder("png-huge");
    const std::string square = (folder / "square.png").string();
    writeHeaderOnlyPng(square, 16384, 16384);
    // The file has no pixel data, so this can succeed only if the size is taken from the header
    // alone. The 268435456 pixels are within the limit of 900000000.
    const ImageSize size = readPngSize(square);
    EXPECT_EQ(size.width, 16384);
    EXPECT_EQ(size.height, 16384);

    struct Case {
        std::uint32_t width, height;
        const char* reason;
    };
    // Each row breaks a different rule: 30000 * 30001 is 900030000, just over the total; 32768 *
    // 32768 is 1073741824, too many although both sides are allowed; 40000 x 1 has few pixels but
    // one side too long; and a zero side is refused as well.
    const Case cases[] = {
        {30000, 30001, "30000x30001 is not a size an image may have (1 to 32768 pixels a side, 900000000 in all)"},
        {32768, 32768, "32768x32768 is not a size"},  // each side within its limit
        {40000, 1, "40000x1 is not a size"},
        {65537, 65537, "65537x65537 is not a size"},  // a 32-bit pixel count wraps to 131073
        {0, 5, "0x5 is not a size"},
    };
    for (const Case& c : cases) {
        const std::string path = (folder / "huge.png").string();
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        writeHeaderOnlyPng(path, c.width, c.height);
        // The unary plus turns each lambda into a plain function pointer. Two lambdas have
        // different types, and the braced list needs one common type to be looped over.
        for (auto read : {+[](const std::string& p) { readPng(p); },
                          +[](const std::string& p) { readPngSize(p); }}) {
            try {
                read(path);
                ADD_FAILURE() << "read succeeded";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find(path + ": "), std::string::npos) << error.what();
                EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            }
        }
    }
}

TEST(PngIo, MissingFolderIsReportedAndNothingIsWritten)
{
    RgbaImage image;
    image.width = image.height = 1;
    image.samples = {1, 2, 3, 4};
    const fs::path folder = scratchFolder("png-folder");
    const std::string path = (folder / "nowhere" / "x.png").string();
    try {
        writePng(path, image);
        ADD_FAILURE() << "write succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("does not exist"), std::string::npos);
    }
    // Folders are listed too, so this also shows that the missing folder was not created on the
    // way.
    EXPECT_TRUE(filesIn(folder).empty());
}

TEST(ExrWriter, WritesPremultipliedFloatRgba)
{
    const fs::path folder = scratchFolder("exr");
    const std::string path = (folder / "frame.exr").string();
    // The 2.0 lies above white and must survive unclamped. All these values are exact in half as
    // well as in full floats, so the comparison below can ask for equality.
    const std::vector<float> rgba = {0.25f, 0.5f, 2.0f, 0.5f, 0, 0, 0, 0};
    writeExr(path, 2, 1, rgba);

    Imf::InputFile file(path.c_str());
    const Imath::Box2i window = file.header().dataWindow();
    // These checks end the test on a mismatch, because the buffer below has room for exactly two
    // pixels of four floats.
    ASSERT_EQ(window.max.x - window.min.x + 1, 2);
    ASSERT_EQ(window.max.y - window.min.y + 1, 1);
    // Starts at -1 so that a sample the file never filled cannot pass for the zeroes of the second
    // pixel.
    std::vector<float> back(8, -1.0f);
    Imf::FrameBuffer frameBuffer;
    const char* names[4] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c) {
        // Each channel starts at its own float and steps 16 bytes per pixel and 32 per row, which
        // interleaves the four as RGBA. OpenEXR adds the pixel's coordinates to this base, so the
        // layout relies on a data window that starts at (0, 0).
        frameBuffer.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(back.data() + c),
                                                4 * sizeof(float), 8 * sizeof(float)));
    }
    file.setFrameBuffer(frameBuffer);
    file.readPixels(0, 0);
    EXPECT_EQ(back, rgba);
    EXPECT_EQ(filesIn(folder).size(), 1u);
}

namespace {

// Files may grow to `bytes` while the record lives, as on a nearly full
// disk: a write past it fails (the signal it would raise is ignored).
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard one stays as it was, so an unprivileged process can
    // raise the soft limit again afterwards. Both the limit and the signal setting belong to the
    // whole process, so keep the scope to the one write being tested.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // writer can report.
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    // A copy would put the saved limit and signal handler back a second time, perhaps while the
    // other object should still be limiting.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousSignal_)(int) = nullptr;
};

// The writers of output files, each named by the file it writes. Each file
// is larger than 200 bytes but smaller than the buffer a writer holds until
// it closes the file (4 KB of PNG, a smooth EXR).
struct OutputWriter {
    // Serves as the file name too, so a test can put all writers' files in one folder without a
    // clash.
    const char* name;
    std::function<void(const std::string&)> write;
};

std::vector<OutputWriter> outputWriters()
{
    RgbaImage image;
    image.width = 32;
    image.height = 32;
    std::vector<float> rgba;
    // The PNG samples jump about below 251, which fits in 8 bits and compresses poorly. The EXR
    // samples stay level for 64 values at a time, since i / 64 is an integer division, and rise
    // from 0 to 63/64, which compresses well.
    for (int i = 0; i < 32 * 32 * 4; ++i) {
        image.samples.push_back(static_cast<std::uint16_t>((i * 7919) % 251));
        rgba.push_back(static_cast<float>(i / 64) / 64.0f);
    }
    ProjectFile project;
    // Sixty parameters make the project's text longer than the 200 bytes the size-limit test
    // allows.
    for (int id = 1; id <= 60; ++id) project.params[id].number = id * 1.5;
    // The lambdas capture by value because they outlive this function's local images and project.
    return {
        {"frame.png", [=](const std::string& path) { writePng(path, image); }},
        {"frame.exr", [=](const std::string& path) { writeExr(path, 32, 32, rgba); }},
        {"project.json", [=](const std::string& path) { writeProjectFile(path, project); }},
    };
}

// The values of fs::perms are the POSIX mode bits, so the result compares directly with octal
// constants such as 0644.
int modeOf(const std::string& path) { return static_cast<int>(fs::status(path).permissions()); }

}  // namespace

TEST(OutputFiles, AWriteCutShortFailsAndKeepsTheFileThatWasThere)
{
    // Held in a named vector because the file count below takes a writer's index from its address.
    // While the second writer is tested, the folder holds the first one's finished file and its
    // own old one, so two are expected.
    const std::vector<OutputWriter> writers = outputWriters();
    const fs::path folder = scratchFolder("cut-short");
    for (const OutputWriter& writer : writers) {
        SCOPED_TRACE(writer.name);
        const std::string path = (folder / writer.name).string();
        std::ofstream(path) << "kept";
        {
            // The inner braces end the limit before the file is read back and written again in
            // full.
            const FileSizeLimit limit(200);
            EXPECT_THROW(writer.write(path), std::runtime_error);
        }
        std::ifstream in(path);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "kept");
        // Nothing half-written is left beside it.
        EXPECT_EQ(filesIn(folder).size(), static_cast<std::size_t>(&writer - writers.data() + 1));
        // With room, the same write goes through.
        EXPECT_NO_THROW(writer.write(path));
    }
}

TEST(OutputFiles, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmask)
{
    const fs::path folder = scratchFolder("permissions");
    // A fixed mask makes the expected mode independent of the shell that started the tests: 0666
    // without the bits of 022 is 0644. The mask is process-wide, so it is put back at the end.
    const mode_t savedMask = ::umask(022);
    for (const OutputWriter& writer : outputWriters()) {
        // Neither mode is what the mask would give a new file: 0600 is stricter, and 0664 has the
        // group write bit that 022 removes. Keeping them therefore shows that the mode came from
        // the replaced file.
        for (const int kept : {0600, 0664}) {
            SCOPED_TRACE(testing::Message() << writer.name << " over mode " << std::oct << kept);
            const std::string path = (folder / writer.name).string();
            std::ofstream(path) << "earlier";
            fs::permissions(path, fs::perms(kept));
            writer.write(path);
            EXPECT_EQ(modeOf(path), kept);
            // Removed so that the next round, and the fresh write after the loop, do not inherit
            // this mode.
            fs::remove(path);
        }
        SCOPED_TRACE(writer.name);
        const std::string fresh = (folder / writer.name).string();
        writer.write(fresh);
        EXPECT_EQ(modeOf(fresh), 0644);
    }
    ::umask(savedMask);
}

TEST(OutputFiles, FinalNamesAsLongAsTheFolderAllowsAreWritten)
{
    // A temporary name made by adding more than five characters to such a final name would be over
    // the limit, although the final name itself is allowed.
    const fs::path folder = scratchFolder("long-names");
    for (const OutputWriter& writer : outputWriters()) {
        SCOPED_TRACE(writer.name);
        // 250 characters, a few short of the usual 255 allowed.
        const std::string name = std::string(250 - std::strlen(writer.name), 'n') + writer.name;
        const std::string path = (folder / name).string();
        EXPECT_NO_THROW(writer.write(path));
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    EXPECT_EQ(filesIn(folder).size(), 3u);
}

TEST(PendingFile, TheTemporaryFileIsCreatedAtOnceUnderANameOfItsOwn)
{
    const fs::path folder = scratchFolder("pending");
    const std::string finalPath = (folder / "frame.png").string();
    {
        PendingFile first(finalPath);
        // Two outputs aimed at one final path must not share a temporary file. This one is never
        // committed, so leaving the block has to remove it; the single name found afterwards shows
        // that it did.
        PendingFile second(finalPath);
        // Already there, a plain file and not a link, before any writer
        // opens it: nothing planted under the name can be written through.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(first.temporaryPath)));
        EXPECT_NE(first.temporaryPath, second.temporaryPath);
        // Staying in the same folder keeps the temporary file on the same file system, which a
        // rename needs.
        EXPECT_EQ(fs::path(first.temporaryPath).parent_path(), folder);
        first.write("abc", 3);
        first.commit();
    }
    EXPECT_EQ(filesIn(folder), std::vector<fs::path>{"frame.png"});
    EXPECT_EQ(fs::file_size(finalPath), 3u);
}

namespace {

// What each fsync() of this test program found: the file or folder it was
// given and the file's size then. The program's own fsync() stands in for
// the C library's, which it calls on.
struct SyncCall {
    fs::path path;
    bool folder = false;
    std::uintmax_t size = 0;
};
// Filled by every fsync() in the program, so a test clears it just before the write it measures.
std::vector<SyncCall> gSyncCalls;

}  // namespace

// A definition in the program itself is found before the shared C library's, so the writers' calls
// arrive here too. Only a descriptor is passed in, so the path comes from its /proc link, which is
// already resolved; if that cannot be read, the path stays empty rather than throwing.
extern "C" int fsync(int fd)
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    struct stat status {};
    ::fstat(fd, &status);
    gSyncCalls.push_back({path, S_ISDIR(status.st_mode), static_cast<std::uintmax_t>(status.st_size)});
    // Goes to the kernel directly, since calling fsync() by name would come back here without end.
    // The result and errno reach the caller as usual.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// A saved project is the person's work: its bytes reach the disk under the
// temporary name before the rename, and the folder after it, so that a
// crash cannot leave the project's name on an empty file. Rendered frames,
// made again at will, do not wait for the disk.
TEST(PendingFile, ProjectsReachTheDiskBeforeTheirNameAndFramesDoNot)
{
    const fs::path folder = scratchFolder("sync");
    ProjectFile project;
    project.params[48].number = 40;
    gSyncCalls.clear();
    writeProjectFile((folder / "work.json").string(), project);
    ASSERT_EQ(gSyncCalls.size(), 2u);
    EXPECT_FALSE(gSyncCalls[0].folder);
    // The recorded path has its links resolved, so the folder must be made canonical before the
    // two can match.
    EXPECT_EQ(gSyncCalls[0].path.parent_path(), fs::canonical(folder));
    EXPECT_NE(gSyncCalls[0].path.filename(), "work.json");  // still the temporary name
    // An equal size means that buffered output had been flushed before the sync; otherwise part of
    // the project would have been outside it.
    EXPECT_EQ(gSyncCalls[0].size, fs::file_size(folder / "work.json"));
    EXPECT_TRUE(gSyncCalls[1].folder);
    EXPECT_EQ(gSyncCalls[1].path, fs::canonical(folder));

    gSyncCalls.clear();
    RgbaImage image;
    image.width = image.height = 2;
    image.samples.assign(16, 200);
    writePng((folder / "frame.png").string(), image);
    EXPECT_TRUE(gSyncCalls.empty());
}

// A run stopped by Ctrl-C, a kill or a closed terminal runs no destructor:
// the temporary file of the output it was writing must go all the same.
TEST(PendingFileDeathTest, ARunEndedBySignalLeavesNoTemporaryFileBehind)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const fs::path folder = scratchFolder("signal");
        const std::string finalPath = (folder / "movie.mov").string();
        // The block runs in a child process. The signal is reset before the PendingFile exists, so
        // that an inherited "ignore", as nohup sets for SIGHUP, cannot keep the child alive, and
        // so that the reset cannot undo handling set up later. The flush puts real bytes in the
        // temporary file. The child must die of the signal itself: a clean-up that ended in a
        // normal exit, or a reached exit(0), would fail the check.
        EXPECT_EXIT(
            {
                std::signal(signal, SIG_DFL);
                PendingFile pending(finalPath);
                pending.write("partial", 7);
                std::fflush(pending.file);
                std::raise(signal);
                std::exit(0);
            },
            testing::KilledBySignal(signal), "");
        EXPECT_TRUE(filesIn(folder).empty());
    }
}

namespace {

// Writes ten 64 x 64 frames of a moving pattern as a movie of `kind`.
void writeClip(const std::string& path, MovieKind kind)
{
    MovieWriter movie;
    openMovie(movie, path, kind, 64, 64, 30.0, false);
    std::vector<std::uint8_t> rgba(64 * 64 * 4);
    for (int frame = 0; frame < 10; ++frame) {
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            // The pattern shifts by 13 with each frame and wraps at 256. It is the same on every
            // call, which the trailer test relies on when it uses one clip's size to limit the
            // next.
            rgba[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(frame) * 13);
        }
        writeMovieFrame(movie, rgba, {});
    }
    finishMovie(movie);
}

// Reads through the stream buffer, which skips no white space. A file that cannot be opened gives
// an empty string.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The movie's index goes out last, when ffmpeg writes the trailer; a disk
// that fills up then must fail the movie, not replace a good one with it.
TEST(MovieWriter, ADiskFullAtTheTrailerFailsAndKeepsTheMovieThatWasThere)
{
    const fs::path folder = scratchFolder("movie-trailer");
    const std::pair<const char*, MovieKind> kinds[] = {{"clip.mov", MovieKind::ProRes4444Mov},
                                                       {"clip.mp4", MovieKind::H264Mp4}};
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        writeClip(path, kind);
        const std::string good = fileBytes(path);
        {
            // Leaves room for all but the last 100 bytes, so the failure comes at the end of the
            // movie and not among its first frames.
            const FileSizeLimit limit(good.size() - 100);
            EXPECT_THROW(writeClip(path, kind), std::runtime_error);
        }
        EXPECT_EQ(fileBytes(path), good);
    }
    // One movie of each kind, and no temporary file from the failed attempts.
    EXPECT_EQ(filesIn(folder).size(), 2u);
}

TEST(MovieWriter, AFolderNamedLikeAnFfmpegProtocolHoldsTheMovie)
{
    const fs::path folder = scratchFolder("movie-protocol");
    fs::create_directory(folder / "pipe:1");
    const fs::path saved = fs::current_path();
    // The path has to be relative: only when it begins with "pipe:" can ffmpeg take it for a
    // protocol, and an absolute one begins with a slash. The working folder is process-wide, and
    // the check on the write does not end the test, so the old folder is restored even if that
    // check fails.
    fs::current_path(folder);
    EXPECT_NO_THROW(writeClip("pipe:1/clip.mov", MovieKind::ProRes4444Mov));
    fs::current_path(saved);
    const std::string movie = fileBytes(folder / "pipe:1" / "clip.mov");
    ASSERT_GT(movie.size(), 8u);
    // A QuickTime file opens with a four-byte box length followed by the box type, so the type
    // starts at byte 4.
    EXPECT_EQ(movie.substr(4, 4), "ftyp");
}
