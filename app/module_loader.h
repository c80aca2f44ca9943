#pragma once

// Loading an effect module as a host does: read the PiPL that travels beside
// the module (Virel.so -> Virel.pipl), take the entry point's name from its
// x64 code property ('8664'), resolve it and PluginDataEntryFunction2 with
// dlopen/dlsym, call PluginDataEntryFunction2 and check that what the module
// registers agrees with its PiPL.

#include "app/pipl_reader.h"
#include "host/sdk/effect_api.h"
#include "host/sdk/plugin_entry.h"

#include <string>

// What the module said through the registration callback.
struct Registration {
    int calls = 0;
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    A_long kind = 0;
    A_long specVersionMajor = 0;
    A_long specVersionMinor = 0;
    A_long reservedInfo = 0;
    std::string supportUrl;
};

// EffectModule
//
// A loaded module: `main` is its entry point (null when loading failed).
// Unloaded by unloadEffectModule() or on destruction.
struct EffectModule {
    EffectModule() = default;
    ~EffectModule();
    EffectModule(EffectModule&& other) noexcept;
    EffectModule& operator=(EffectModule&& other) noexcept;
    EffectModule(const EffectModule&) = delete;
    EffectModule& operator=(const EffectModule&) = delete;

    std::string path;
    void* library = nullptr;
    PF_EffectMainFunc main = nullptr;
    Pipl pipl;
    Registration registration;
};

// piplPathFor()
//
// Returns the PiPL file that belongs to module `modulePath`: the same path
// with the extension ".pipl".
std::string piplPathFor(const std::string& modulePath);

// loadEffectModule()
//
// Loads the module at `modulePath` and its PiPL. On failure returns a module
// whose `main` is null, with `*error` (when not null) naming the file and
// what is wrong: PiPL missing or malformed, not an effect, module not
// loadable, entry point or registration function missing, registration
// failed or not made exactly once, or a registered value that differs from
// the PiPL.
EffectModule loadEffectModule(const std::string& modulePath, std::string* error);

// checkRegistration()
//
// Returns "" when `registration` agrees with `pipl` (name, category, match
// name, entry point, kind, host API version, support address), else a
// description of the first difference.
std::string checkRegistration(const Registration& registration, const Pipl& pipl);

// registerEffectModule()
//
// Calls the module's `registerFn` (its PluginDataEntryFunction2) with the
// host's registration callback, filling `module.registration`, and checks
// what it registered against `module.pipl`. Returns "" when both agree, else
// what went wrong (the registration's error code, or the first difference).
std::string registerEffectModule(EffectModule& module,
                                 PF_PluginDataEntryFunction2Func registerFn);

// unloadEffectModule()
//
// Closes the module's library; `module.main` becomes null.
void unloadEffectModule(EffectModule& module);
