// Loading a module as a host does: the PiPL beside it decides the entry
// point, and the registration must agree with it. Copies of the built
// module with altered PiPLs show each refusal.

#include "app/module_loader.h"
#include "app/pipl_reader.h"
#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Feeds the loader copies of the built module whose PiPL bytes were changed, and checks which
// message comes back. The genuine bytes are edited in memory, by an overwrite of equal length, a
// cut or an added byte, then written beside a copied module in a folder named for the case. The
// built files are only read. A refused load must leave main null and explain itself in the error
// string, while the untouched module loads, registers once and is unloaded.
std::vector<std::uint8_t> builtPipl()
{
    std::ifstream file(piplPathFor(builtModulePath()), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the first occurrence of `from` by `to` (same length).
void patch(std::vector<std::uint8_t>& bytes, std::string_view from, std::string_view to)
{
    // An absent pattern must stop here, or the copy would write past the end. ASSERT leaves only
    // this helper, so the caller goes on with unchanged bytes.
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(it, bytes.end());
    std::copy(to.begin(), to.end(), it);
}

// A copy of the module in its own folder, with `pipl` beside it.
std::string moduleCopyWith(const std::string& folder, const std::vector<std::uint8_t>& pipl)
{
    const fs::path dir = fs::path(testing::TempDir()) / folder;
    fs::create_directories(dir);
    fs::copy_file(builtModulePath(), dir / "Virel.so", fs::copy_options::overwrite_existing);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller loads the module.
    std::ofstream(dir / "Virel.pipl", std::ios::binary)
        .write(reinterpret_cast<const char*>(pipl.data()), std::streamsize(pipl.size()));
    return (dir / "Virel.so").string();
}

TEST(ModuleLoader, LoadsTheBuiltModule)
{
    std::string error;
    EffectModule module = loadEffectModule(builtModulePath(), &error);
    ASSERT_NE(module.main, nullptr) << error;
    EXPECT_EQ(module.registration.calls, 1);
    unloadEffectModule(module);
    EXPECT_EQ(module.main, nullptr);
}

TEST(ModuleLoader, RefusesModulesThatDisagreeWithTheirPipl)
{
    struct Case {
        const char* folder;
        std::string_view from;
        std::string_view to;
        const char* errorPart;
    };
    // The leading byte 0x05 keeps the second search off the "Virel" inside "VIREL Virel", which
    // follows a space. The version patterns give their length because a string_view made from a
    // plain literal would stop at the first zero byte.
    const Case cases[] = {
        {"other_match_name", "VIREL Virel", "VIREL Virex", "match name"},
        {"other_name", "\x05Virel\0\0MIB8gtac", "\x05Virex\0\0MIB8gtac", "registered name"},
        {"not_an_effect", "TKFe", "TKFx", "not an effect"},
        {"missing_entry", "EffectMain", "EffectMaim", "no entry point \"EffectMaim\""},
        {"other_version", std::string_view("\x0D\x00\x1D\x00", 4),
         std::string_view("\x0D\x00\x1E\x00", 4), "host API version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::uint8_t> pipl = builtPipl();
        patch(pipl, c.from, c.to);
        std::string error;
        EffectModule module = loadEffectModule(moduleCopyWith(c.folder, pipl), &error);
        EXPECT_EQ(module.main, nullptr);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(ModuleLoader, RefusesMissingOrMalformedPipl)
{
    const std::vector<std::uint8_t> good = builtPipl();
    struct Case {
        const char* folder;
        std::vector<std::uint8_t> pipl;
        const char* errorPart;
    };
    std::vector<std::uint8_t> extra = good;
    extra.push_back(0);
    // The first 30 bytes end inside property 2, and dropping the last 10 leaves property 13 short
    // of its data.
    const Case cases[] = {
        {"empty_pipl", {}, "no header"},
        {"cut_in_header", {good.begin(), good.begin() + 30}, "truncated in property 2"},
        {"cut_in_data", {good.begin(), good.end() - 10}, "property 13 runs past the end"},
        {"trailing_bytes", extra, "1 bytes after its last property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string error;
        EffectModule module = loadEffectModule(moduleCopyWith(c.folder, c.pipl), &error);
        EXPECT_EQ(module.main, nullptr);
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }

    // Missing, and a folder where the PiPL should be: a folder opens, and
    // fails only when it is read.
    const fs::path folderPipl = fs::path(testing::TempDir()) / "pipl_is_a_folder";
    fs::create_directories(folderPipl / "Virel.pipl");
    // Neither path has a Virel.so, so the expected message also shows that the PiPL is read before
    // the module is opened.
    const std::string paths[] = {"/nonexistent/Virel.so", (folderPipl / "Virel.so").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string error;
        EffectModule module = loadEffectModule(path, &error);
        EXPECT_EQ(module.main, nullptr);
        EXPECT_NE(error.find("cannot read the PiPL"), std::string::npos) << error;
    }
}

}  // namespace
