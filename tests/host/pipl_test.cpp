// The module as files on disk: the PiPL bytes written beside it, checked
// against the resource written out by hand, and the symbols it exports.

#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(Pipl, BytesAreTheRegistrationResource)
{
    // Little-endian throughout; four-character codes read backwards.
    const std::vector<std::uint8_t> expected = {
        0x01, 0x00,                          // version 1
        0x00, 0x00, 0x00, 0x00,              // reserved
        0x0D, 0x00, 0x00, 0x00,              // 13 properties
        // kind: eFKT
        'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0,
        'T', 'K', 'F', 'e',
        // name: Pascal "Virel" in 8 bytes
        'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 8, 0, 0, 0,
        5, 'V', 'i', 'r', 'e', 'l', 0, 0,
        // catg: Pascal "Virel" in 8 bytes
        'M', 'I', 'B', '8', 'g', 't', 'a', 'c', 0, 0, 0, 0, 8, 0, 0, 0,
        5, 'V', 'i', 'r', 'e', 'l', 0, 0,
        // 8664: "EffectMain" with terminator in 12 bytes
        'M', 'I', 'B', '8', '4', '6', '6', '8', 0, 0, 0, 0, 12, 0, 0, 0,
        'E', 'f', 'f', 'e', 'c', 't', 'M', 'a', 'i', 'n', 0, 0,
        // ePVR: 2.0
        'M', 'I', 'B', '8', 'R', 'V', 'P', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
        0x02, 0x00, 0x00, 0x00,
        // eSVR: 13.29
        'M', 'I', 'B', '8', 'R', 'V', 'S', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
        0x0D, 0x00, 0x1D, 0x00,
        // eVER: 0x00080007
        'M', 'I', 'B', '8', 'R', 'E', 'V', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
        0x07, 0x00, 0x08, 0x00,
        // eINF: 0, length 2, then 2 padding bytes
        'M', 'I', 'B', '8', 'F', 'N', 'I', 'e', 0, 0, 0, 0, 2, 0, 0, 0,
        0x00, 0x00, 0x00, 0x00,
        // eGLO: 0x06000004
        'M', 'I', 'B', '8', 'O', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
        0x04, 0x00, 0x00, 0x06,
        // eGL2: 0x08001400
        'M', 'I', 'B', '8', '2', 'L', 'G', 'e', 0, 0, 0, 0, 4, 0, 0, 0,
        0x00, 0x14, 0x00, 0x08,
        // eMNA: Pascal "VIREL Virel", exactly 12 bytes
        'M', 'I', 'B', '8', 'A', 'N', 'M', 'e', 0, 0, 0, 0, 12, 0, 0, 0,
        11, 'V', 'I', 'R', 'E', 'L', ' ', 'V', 'i', 'r', 'e', 'l',
        // aeFL: 0
        'M', 'I', 'B', '8', 'L', 'F', 'e', 'a', 0, 0, 0, 0, 4, 0, 0, 0,
        0x00, 0x00, 0x00, 0x00,
        // eURL: Pascal "https://virel.example/" (1 + 22 bytes) in 24 bytes
        'M', 'I', 'B', '8', 'L', 'R', 'U', 'e', 0, 0, 0, 0, 24, 0, 0, 0,
        22, 'h', 't', 't', 'p', 's', ':', '/', '/', 'v', 'i', 'r', 'e', 'l', '.', 'e', 'x',
        'a', 'm', 'p', 'l', 'e', '/', 0,
    };
    EXPECT_EQ(readBytes(piplPathFor(builtModulePath())), expected);
}

TEST(Pipl, ModuleExportsExactlyTheTwoEntryPoints)
{
    const std::string command = "nm -D --defined-only '" + builtModulePath() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::size_t space = text.rfind(' ');
        symbols.insert(text.substr(space + 1));
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"EffectMain", "PluginDataEntryFunction2"}));
}

}  // namespace
