#include "app/effect_location.h"

#include <filesystem>
#include <system_error>

std::string modulePath(const std::string& effectOption)
{
    if (!effectOption.empty()) return effectOption;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return kModuleFileName;
    return (self.parent_path() / kModuleFileName).string();
}
