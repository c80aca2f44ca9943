#pragma once

// Where the `virel` command finds the effect module.

#include <string>

// The module's file name on this platform.
inline constexpr const char* kModuleFileName = "Virel.so";

// modulePath()
//
// Returns `effectOption` when it is not empty (the `--effect PATH` option),
// else Virel.so in the folder of the running executable.
std::string modulePath(const std::string& effectOption);
