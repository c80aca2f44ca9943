#pragma once

// Whole input files of the "library" subcommands (`virel info FILE`,
// `virel import FILE`), read so that a folder, a device or an endless
// stream ends in a message instead of an exception or an empty text.
//
//   const std::optional<std::string> text = readInputFile(path, kMaxExportFileBytes);
//   if (!text) refuse("too large");

#include <cstdint>
#include <optional>
#include <string>

// readInputFile()
//
// Returns the bytes of the file at `path`, or nothing when it holds more
// than `maxBytes` bytes: a regular file is measured before any of it is
// read, anything else (a pipe, a device) is read no further than past the
// limit. Throws std::runtime_error "cannot read PATH: REASON" when the file
// cannot be opened or read (missing, a folder, a read error), or "cannot
// read WHAT PATH: REASON" when `what` says what the file is to hold.
std::optional<std::string> readInputFile(const std::string& path, std::uintmax_t maxBytes,
                                         const std::string& what = "");
