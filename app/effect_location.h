#pragma once

// Where the `virel` command finds the effect module.

#include <string>

// The module's file name on this platform.
#ifdef _WIN32
inline constexpr const char* kModuleFileName = "Virel.aex";
#else
inline constexpr const char* kModuleFileName = "Virel.so";
#endif

// modulePath()
//
// Returns `effectOption` when it is not empty (the `--effect PATH` option),
// else Virel.so in the folder of the running executable.
std::string modulePath(const std::string& effectOption);
