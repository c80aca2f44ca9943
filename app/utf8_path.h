#pragma once

// File names as the program holds them, UTF-8 in narrow strings, turned
// into std::filesystem paths and back. On Windows the standard library reads
// a narrow string in the C locale's single-byte code page, which mangles
// every name outside the ASCII range; going through char8_t keeps it whole.
// Elsewhere the bytes pass unchanged.

#include <filesystem>
#include <string>

// utf8Path()
//
// The path that the UTF-8 file name `name` names.
std::filesystem::path utf8Path(const std::string& name);

// utf8Name()
//
// The UTF-8 file name of `path`.
std::string utf8Name(const std::filesystem::path& path);
