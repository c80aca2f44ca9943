#include "app/import_command.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "app/input_file.h"
#include "app/output_path.h"
#include "app/subcommand.h"
#include "import/import_flow.h"
#include "import/import_text.h"

namespace {

constexpr const char* kUsage = "usage: virel import SELECTION.csv -o ART.blob\n";

int usageError(const std::string& what)
{
    std::fprintf(stderr, "virel import: %s\n%s", what.c_str(), kUsage);
    return 2;
}

// Reads and imports the export file at `path` as the effect's import flow
// does: a file over the flow's limit is refused unread, and running out of
// memory ends in the flow's message. Throws std::runtime_error when the file
// cannot be read.
ImportOutcome importFile(const std::string& path)
{
    ImportOutcome outcome;
    try {
        const std::optional<std::string> text = readInputFile(path, kMaxExportFileBytes);
        if (!text) {
            outcome.message = kExportTooLargeMessage;
            return outcome;
        }
        return importExportText(*text);
    } catch (const std::bad_alloc&) {
        outcome.message = kImportOutOfMemoryMessage;
        return outcome;
    }
}

int runImport(const std::vector<std::string>& args)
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

    const ImportOutcome outcome = importFile(input);
    // What the effect's dialog would show: the message cut as the effect
    // cuts it, each "\r" a line break.
    std::string shown(utf8Prefix(outcome.message, kMaxImportMessageBytes));
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (!outcome.ok) return 1;

    // Written beside the output first, so that a failed write keeps the
    // blob that was there.
    PendingFile pending(output);
    pending.syncToDisk = true;
    pending.write(outcome.blob.data(), outcome.blob.size());
    pending.commit();
    return 0;
}

}  // namespace

int importCommand(const std::vector<std::string>& args)
{
    return runSubcommand("import", [&] { return runImport(args); });
}
