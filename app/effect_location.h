#pragma once

// Where the `virel` command finds the effect module, and how a subcommand
// loads it and sets it up in a host.

#include <string>

#include "host/sdk/plugin_entry.h"
#include "app/host_runtime.h"
#include "app/module_loader.h"  // after the entry point types it names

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

// loadEffectOrThrow()
//
// Loads the module that modulePath(effectOption) names. Throws
// std::runtime_error with the loader's reason when it cannot.
EffectModule loadEffectOrThrow(const std::string& effectOption);

// setUpEffectOrThrow()
//
// Sends the set-up commands to `module` in `host` (setUpEffect). Throws
// std::runtime_error naming the effect's error code when one fails.
void setUpEffectOrThrow(Host& host, const EffectModule& module);
