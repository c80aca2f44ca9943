// Build-time tool: scrambles the export script with the module's keystream so
// that the module carries no readable script text.
//
//   virel_script_scrambler import/script/export_selection.jsx export_script.bin

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "import/script_scramble.h"
#include "tools/output_file.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCRIPT.jsx OUTPUT.bin\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> script((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> stored = scrambleBytes(script, kExportScriptSeed);
    if (!writeOutputFile(argv[2], stored.data(), stored.size())) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
