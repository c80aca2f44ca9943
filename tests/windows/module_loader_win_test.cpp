// Virel.aex as a Windows host sees it, under Wine: the PiPL found through the
// resource API is byte for byte the Virel.pipl that the native build writes,
// the loader resolves and registers the effect, and virel.exe renders the
// same frames as the Linux build of virel.

#include "app/module_loader.h"
#include "app/png_io.h"

#include "tests/windows/windows_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::wstring moduleFile()
{
    return testFolder() + L"..\\..\\app\\Virel.aex";
}

std::vector<std::uint8_t> fileBytes(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(VirelModule, PiplResourceIsTheNativePiplFile)
{
    const std::vector<std::uint8_t> native = fileBytes(testFolder() + L"native\\Virel.pipl");
    ASSERT_FALSE(native.empty());
    HMODULE module = LoadLibraryExW(moduleFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // Type "PiPL", id 16000, US English.
    HRSRC found = FindResourceExW(module, L"PiPL", MAKEINTRESOURCEW(16000), 1033);
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(data, nullptr);
    const std::vector<std::uint8_t> resource(data, data + SizeofResource(module, found));
    FreeLibrary(module);
    EXPECT_EQ(resource, native);
}

TEST(VirelModule, LoaderFindsEntryPointThroughTheResource)
{
    std::string error;
    const EffectModule module = loadEffectModule(narrow(moduleFile()), &error);
    ASSERT_NE(module.main, nullptr) << error;
    EXPECT_EQ(module.registration.calls, 1);
    EXPECT_EQ(module.registration.matchName, "VIREL Virel");
    EXPECT_EQ(module.registration.entryPoint, "EffectMain");
}

TEST(VirelModule, LibraryWithoutPiplIsRefused)
{
    std::string error;
    const EffectModule module = loadEffectModule("kernel32.dll", &error);
    EXPECT_EQ(module.main, nullptr);
    EXPECT_NE(error.find("no PiPL resource"), std::string::npos) << error;
}

// The largest difference between two images of the same size and depth.
int largestDifference(const RgbaImage& a, const RgbaImage& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        largest = std::max(largest, std::abs(int(a.samples[i]) - int(b.samples[i])));
    return largest;
}

TEST(VirelCommand, RendersTheFramesOfTheLinuxBuild)
{
    // The default parameters three seconds in, when the wave has been drawn
    // on, at the default 8 bits. (16-bit PNGs are left out: Wine's imaging
    // codecs store 16-bit samples byte-swapped.)
    const std::wstring output = testFolder() + L"wine_default_8.png";
    DeleteFileW(output.c_str());
    ASSERT_EQ(runProcess(testFolder() + L"..\\..\\app\\virel.exe",
                         L"render --time 3 --quiet -o \"" + output + L"\""),
              0);
    const RgbaImage wine = readPng(narrow(output));
    const RgbaImage native = readPng(narrow(testFolder() + L"native\\linux_default_8.png"));
    ASSERT_EQ(wine.width, native.width);
    ASSERT_EQ(wine.height, native.height);
    ASSERT_EQ(wine.bitDepth, native.bitDepth);
    ASSERT_TRUE(std::any_of(native.samples.begin(), native.samples.end(),
                            [](std::uint16_t s) { return s != 0; }))
        << "the reference frame is empty";
    // The C runtimes' math functions may differ in the last bit; one 8-bit
    // step is what that may cost. So far the frames are identical.
    const int difference = largestDifference(wine, native);
    std::printf("largest difference from the Linux render: %d\n", difference);
    EXPECT_LE(difference, 1);
}

TEST(VirelCommand, FileNamesOutsideTheAsciiRangeReachTheirFiles)
{
    // Names no single-byte code page holds all of: written, read back as a
    // layer, written again.
    const std::wstring first = testFolder() + L"wine_\u00e9\u65e5.png";
    const std::wstring second = testFolder() + L"wine_\u00e9\u65e5_2.png";
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
    const std::wstring virel = testFolder() + L"..\\..\\app\\virel.exe";
    ASSERT_EQ(runProcess(virel, L"render --size 64x36 --quiet -o \"" + first + L"\""), 0);
    EXPECT_NE(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(runProcess(virel, L"render --size 64x36 --quiet --layer \"" + first + L"\" -o \"" + second
                                    + L"\""),
              0);
    EXPECT_NE(GetFileAttributesW(second.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
