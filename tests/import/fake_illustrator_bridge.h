#pragma once

// A scripted Illustrator for driving the import flow without one: it says
// whether it runs, records the script it is handed, and "runs" it by writing
// the scripted export text next to it (the script's ".jsx" becomes ".csv").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "import/illustrator_bridge.h"

struct FakeIllustrator {
    std::int32_t version = 28;             // -1: not running
    std::string folder;                    // the temporary folder, ending in "/"
    std::int64_t processId = 4242;
    std::optional<std::string> exportText;  // written by the "script"; none: no file
    std::string error;                      // returned by runIllustratorScript
    std::uintmax_t growExportTo = 0;        // non-zero: the file is extended (sparse) to this size
    bool runsOutOfMemory = false;           // the run throws std::bad_alloc after writing

    // Filled in by the bridge.
    int runs = 0;
    int versionAsked = -2;
    std::string scriptPath;
    std::optional<std::string> scriptText;  // the script file's content when run
};

// fakeIllustratorBridge()
//
// Returns a bridge whose calls act on `fake`, which must outlive it.
IllustratorBridge fakeIllustratorBridge(FakeIllustrator& fake);

// readWholeFile()
//
// Returns the bytes of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// dotRowsExport()
//
// Returns the text of an export file with a header and three straight rows
// of 30 dots: a selection that reconstructs into lines.
std::string dotRowsExport();

// freshTempFolder()
//
// Creates an empty folder in the system's temporary folder, named `name`
// and the process id, and returns it.
std::filesystem::path freshTempFolder(const std::string& name);
