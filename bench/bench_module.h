#pragma once

// The effect module as the benchmarks load it: from the build's app/ folder,
// where the build writes Virel.so and virel, beside the benchmarks' bench/.

#include <filesystem>

#include "host/sdk/plugin_entry.h"
#include "app/module_loader.h"  // after the entry point types it names

// benchAppFolder()
//
// The build's app/ folder, found from this benchmark's own path.
std::filesystem::path benchAppFolder();

// benchEffectModule()
//
// Virel.so from benchAppFolder(), loaded once for the process. Its `main` is
// null when loading failed; the reason has been printed to standard error.
const EffectModule& benchEffectModule();
