#pragma once

// Output names of `virel render` and `virel save`: frame-number patterns,
// the check that the target folder exists, and files that appear under their
// final name only once they are complete (written to a temporary name in the
// same folder, then renamed), so that a failed run leaves nothing
// half-written behind.

#include <string>

// hasFramePattern()
//
// True when the file-name part of `path` holds a run of '#'.
bool hasFramePattern(const std::string& path);

// expandFramePattern()
//
// Returns `path` with the last run of '#' in its file-name part replaced by
// `frame`, zero-padded to the run's length (longer numbers are not cut).
// A path without a run is returned unchanged.
std::string expandFramePattern(const std::string& path, int frame);

// requireOutputFolder()
//
// Throws std::runtime_error naming the folder when the folder that would
// hold `path` does not exist or is not a folder.
void requireOutputFolder(const std::string& path);

// PendingFile: a temporary file beside `finalPath` that becomes `finalPath`
// on commit() and is removed when the record goes out of scope uncommitted.
struct PendingFile {
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // commit()
    //
    // Renames the temporary file to the final name, replacing what was there.
    // Throws std::runtime_error naming the file when the rename fails.
    void commit();

    std::string finalPath;
    std::string temporaryPath;
    bool committed = false;
};
