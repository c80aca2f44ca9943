/*
 * Test doubles and fixtures for the import: a bridge made of lambdas that share one
 * FakeIllustrator, plus export text and an empty folder to work in. Running the script through the
 * bridge records what it was handed and then stages the outcome set in the FakeIllustrator. The
 * fields are read at call time, so a test may change them after the bridge is made.
 */
#include "tests/import/fake_illustrator_bridge.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

std::optional<std::string> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

IllustratorBridge fakeIllustratorBridge(FakeIllustrator& fake)
{
    IllustratorBridge bridge;
    bridge.findRunningIllustrator = [&fake] { return fake.version; };
    bridge.tempFolder = [&fake] { return fake.folder; };
    bridge.currentProcessId = [&fake] { return fake.processId; };
    bridge.runIllustratorScript = [&fake](const std::string& scriptPath, std::int32_t version) {
        ++fake.runs;
        fake.versionAsked = version;
        fake.scriptPath = scriptPath;
        // Read during the run, since the import flow removes the script file afterwards.
        fake.scriptText = readWholeFile(scriptPath);
        if (fake.scriptText && fake.exportText && scriptPath.ends_with(".jsx")) {
            const std::string exportPath = scriptPath.substr(0, scriptPath.size() - 4) + ".csv";
            {
                // The inner block closes the stream, so the text is written out before the file is
                // resized.
                std::ofstream out(exportPath, std::ios::binary | std::ios::trunc);
                out << *fake.exportText;
            }
            if (fake.growExportTo > 0) {
                std::filesystem::resize_file(exportPath, fake.growExportTo);
            }
        }
        // Thrown after the export is written, so both temporary files exist while the exception
        // passes through the flow.
        if (fake.runsOutOfMemory) {
            throw std::bad_alloc();
        }
        return fake.error;
    };
    return bridge;
}

std::string dotRowsExport()
{
    std::string text = "cx,cy,w,h,r,g,b,opacity,blend,lineId,order\n";
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 30; ++i) {
            text += std::to_string(i * 10) + "," + std::to_string(row * 40) +
                    ",4,4,255,255,255,100,BlendModes.NORMAL,-1,0\n";
        }
    }
    return text;
}

std::filesystem::path freshTempFolder(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(currentProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
