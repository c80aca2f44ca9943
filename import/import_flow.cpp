#include "import/import_flow.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <system_error>

#include "import/export_script.h"
#include "import/import_text.h"

namespace {

// File paths are UTF-8 inside the effect; the file system gets them through
// UTF-16, as Windows wants them.
std::filesystem::path fileSystemPath(const std::string& utf8)
{
    return std::filesystem::path(toUtf16(utf8));
}

void removeQuietly(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(fileSystemPath(path), ignored);
}

void writeScript(const std::string& path, const std::string& script)
{
    std::ofstream out(fileSystemPath(path), std::ios::binary | std::ios::trunc);
    out.write(script.data(), static_cast<std::streamsize>(script.size()));
}

// The import's two temporary files, removed when the import ends however it
// ends: also when memory runs out half way, neither the unscrambled script
// nor the export file outlives the call.
struct TemporaryFiles {
    std::filesystem::path script;
    std::filesystem::path exportFile;
    ~TemporaryFiles()
    {
        std::error_code ignored;
        std::filesystem::remove(script, ignored);
        std::filesystem::remove(exportFile, ignored);
    }
};

enum class ExportRead { ok, missing, tooLarge };

// Reads the whole export file into `text`, then deletes it.
ExportRead readExportText(const std::string& path, std::string& text)
{
    const std::filesystem::path file = fileSystemPath(path);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return ExportRead::missing;
    }
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    if (sizeError || size > kMaxExportFileBytes) {
        in.close();
        removeQuietly(path);
        return sizeError ? ExportRead::missing : ExportRead::tooLarge;
    }
    text.reserve(static_cast<std::size_t>(size));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    removeQuietly(path);
    return ExportRead::ok;
}

}  // namespace

std::string exportFileStem(std::string_view folder, std::int64_t processId)
{
    return std::string(folder) + "virel_export_" + std::to_string(processId);
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    const auto isContinuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // A UTF-8 sequence has at most three continuation bytes; a longer run is
    // not UTF-8 and is cut where it stands.
    std::size_t cut = maxBytes;
    for (int step = 0; step < 3 && cut > 0 && isContinuation(cut); ++step) {
        --cut;
    }
    if (isContinuation(cut)) {
        return text.substr(0, maxBytes);
    }
    return text.substr(0, cut);
}

bool importFromIllustrator(const IllustratorBridge& bridge, std::vector<std::uint8_t>& blob,
                           float& aspect, std::string& message)
{
    try {
        const std::int32_t version = bridge.findRunningIllustrator();
        if (version < 0) {
            message = kIllustratorNotRunningMessage;
            return false;
        }

        const std::string stem = exportFileStem(bridge.tempFolder(), bridge.currentProcessId());
        const std::string scriptPath = stem + ".jsx";
        const std::string exportPath = stem + ".csv";
        const TemporaryFiles temporary{fileSystemPath(scriptPath), fileSystemPath(exportPath)};
        removeQuietly(exportPath);

        // A script that cannot be written shows up as a missing export file.
        writeScript(scriptPath, fillExportScript(exportScriptTemplate(), exportPath));
        const std::string error = bridge.runIllustratorScript(scriptPath, version);
        removeQuietly(scriptPath);

        std::string text;
        switch (readExportText(exportPath, text)) {
        case ExportRead::missing:
            message = kNoExportFileMessage;
            if (!error.empty()) {
                message += "\r(" + std::string(utf8Prefix(error, kMaxBridgeErrorBytes)) + ")";
            }
            return false;
        case ExportRead::tooLarge:
            message = kExportTooLargeMessage;
            return false;
        case ExportRead::ok:
            break;
        }

        ImportOutcome outcome = importExportText(text);
        message = std::move(outcome.message);
        if (!outcome.ok) {
            return false;
        }
        blob = std::move(outcome.blob);
        aspect = outcome.aspect;
        return true;
    } catch (const std::bad_alloc&) {
        message = kImportOutOfMemoryMessage;
        return false;
    }
}

bool importFromIllustrator(std::vector<std::uint8_t>& blob, float& aspect, std::string& message)
{
    return importFromIllustrator(systemIllustratorBridge(), blob, aspect, message);
}
