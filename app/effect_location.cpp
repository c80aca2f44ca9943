/*
 * Picks the path of the effect module, loads it and sends its set-up commands, turning failures of
 * the last two steps into exceptions.
 */
#include "app/effect_location.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

std::string modulePath(const std::string& effectOption)
{
    if (!effectOption.empty()) return effectOption;
#ifdef _WIN32
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    // A length of MAX_PATH means the name was cut off; the bare file name then leaves the search
    // to the loader.
    if (length == 0 || length >= MAX_PATH) return kModuleFileName;
    const std::filesystem::path self(name);
    const std::u8string utf8 = (self.parent_path() / kModuleFileName).u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    // With an error code, an unreadable link leads to the bare file name instead of an exception.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return kModuleFileName;
    return (self.parent_path() / kModuleFileName).string();
#endif
}

EffectModule loadEffectOrThrow(const std::string& effectOption)
{
    std::string error;
    EffectModule module = loadEffectModule(modulePath(effectOption), &error);
    // A null entry point is the sign that loading failed.
    if (!module.main) throw std::runtime_error(error);
    return module;
}

void setUpEffectOrThrow(Host& host, const EffectModule& module)
{
    if (PF_Err err = setUpEffect(host, module)) {
        throw std::runtime_error("setting up the effect: the effect returned error " + std::to_string(err));
    }
}
