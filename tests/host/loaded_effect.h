#pragma once

// The built module Virel.so, loaded once per test binary through the host
// runtime's loader, as the virel command loads it.

#include "app/module_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline std::string builtModulePath()
{
    const char* dir = std::getenv("VIREL_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/app/Virel.so";
}

inline const EffectModule& loadedEffect()
{
    static const EffectModule module = [] {
        std::string error;
        EffectModule m = loadEffectModule(builtModulePath(), &error);
        if (!m.main) ADD_FAILURE() << error;
        return m;
    }();
    return module;
}
