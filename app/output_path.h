#pragma once

// Output names and files of the `virel` subcommands: frame-number patterns,
// the check that the target folder exists, and files that appear under their
// final name only once they are complete (written to a temporary name in the
// same folder, then renamed), so that a failed run leaves nothing
// half-written behind and keeps the file that was there.

#include <cstddef>
#include <cstdio>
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
//
// The temporary file is created when the record is made, empty, under a
// random name of bounded length that nothing else can hold (creation fails
// on anything already there, a symbolic link included, and another name is
// drawn), so a link planted beside the output cannot redirect the write and
// a final name as long as the folder allows still has room for it. It takes
// the permission bits of the file it will replace. A run ended by SIGINT,
// SIGTERM or SIGHUP removes it as well (unless the signal is ignored).
struct PendingFile {
    // Throws std::runtime_error naming `finalPath` when the temporary file
    // cannot be created (a folder that cannot be written, for instance).
    explicit PendingFile(std::string finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // write()
    //
    // Appends `size` bytes to the temporary file. Throws std::runtime_error
    // naming the final file when they cannot all be written.
    void write(const void* data, std::size_t size);

    // commit()
    //
    // Closes the temporary file, reporting any write that failed on the way
    // out, and renames it to the final name, replacing what was there.
    // Throws std::runtime_error naming the file when either fails; the file
    // that was there is kept then. With `syncToDisk` the bytes reach the
    // disk before the rename, and the rename itself after it.
    void commit();

    std::string finalPath;
    std::string temporaryPath;
    // The temporary file, open for writing until commit(). Writers write
    // into it; a program that opens the file itself (ffmpeg) is given
    // `temporaryPath`, which this file holds.
    std::FILE* file = nullptr;
    bool committed = false;
    // Set for files that hold a person's work (projects, artwork), whose loss
    // in a crash costs more than the wait for the disk; rendered frames,
    // made again at will, leave it unset.
    bool syncToDisk = false;
    // Where the signal handler finds `temporaryPath`; -1: it does not.
    int signalSlot = -1;
};
