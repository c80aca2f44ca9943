/*
 * Locates the module from the running executable's path and caches the load result.
 */
#include "bench/bench_module.h"

#include <cstdio>
#include <string>

std::filesystem::path benchAppFolder()
{
    // An executable at build/bench/x gives build/app, whatever the working directory.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app";
}

const EffectModule& benchEffectModule()
{
    // A failed load is kept too, so later calls don't retry.
    static const EffectModule loaded = [] {
        std::string error;
        EffectModule m = loadEffectModule((benchAppFolder() / "Virel.so").string(), &error);
        if (!m.main) std::fprintf(stderr, "benchmark: %s\n", error.c_str());
        return m;
    }();
    return loaded;
}
