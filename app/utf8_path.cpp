/*
 * Copies bytes between char and char8_t strings one for one, leaving encoding work to
 * std::filesystem::path.
 */
#include "app/utf8_path.h"

std::filesystem::path utf8Path(const std::string& name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8Name(const std::filesystem::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}
