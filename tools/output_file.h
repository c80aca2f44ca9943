#pragma once

// Writing a build tool's output file.

#include <cstddef>

// Writes `size` bytes at `data` to the file at `path`, replacing what it
// held. False when the file cannot be opened, written or closed; errno then
// tells why, for the tool's own message.
bool writeOutputFile(const char* path, const void* data, std::size_t size);
