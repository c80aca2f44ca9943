#include "app/import_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "import/import_text.h"

namespace {

constexpr const char* kUsage = "usage: virel import SELECTION.csv -o ART.blob\n";

int usageError(const std::string& what)
{
    std::fprintf(stderr, "virel import: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// Writes `bytes` beside `path` first and renames it into place, so that a
// failed write never leaves a truncated blob where a good one stood.
bool writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

}  // namespace

int importCommand(const std::vector<std::string>& args)
{
    std::string input, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-o" || word == "--output") {
            if (i + 1 >= args.size()) return usageError("-o needs a file name");
            if (!output.empty()) return usageError("-o given twice");
            output = args[++i];
        } else if (!word.empty() && word[0] == '-' && word != "-") {
            return usageError("unknown option " + word);
        } else if (input.empty()) {
            input = word;
        } else {
            return usageError("more than one export file: " + input + " and " + word);
        }
    }
    if (input.empty()) return usageError("no export file given");
    if (output.empty()) return usageError("no output file given (-o ART.blob)");

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "virel import: cannot read %s\n", input.c_str());
        return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "virel import: cannot read %s\n", input.c_str());
        return 1;
    }

    const ImportOutcome outcome = importExportText(content.str());
    std::string shown = outcome.message;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (!outcome.ok) return 1;

    if (!writeFileAtomically(output, outcome.blob)) {
        std::fprintf(stderr, "virel import: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
