#include "app/param_lookup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool isNamed(const ParamSlot& slot)
{
    return slot.def.param_type != PF_Param_GROUP_START && slot.def.param_type != PF_Param_GROUP_END;
}

std::string qualifiedName(const ParamSlot& slot)
{
    return slot.group.empty() ? std::string(slot.def.name) : slot.group + "/" + slot.def.name;
}

ParamLookup pick(const Host& host, const std::vector<int>& matches, std::string_view name)
{
    if (matches.size() == 1) return {matches.front(), {}};
    std::string error = "parameter \"" + std::string(name) + "\" is ambiguous: use";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        error += i == 0 ? " \"" : (i + 1 == matches.size() ? " or \"" : ", \"");
        error += qualifiedName(host.params[std::size_t(matches[i])]) + "\"";
    }
    return {-1, error};
}

}  // namespace

ParamLookup findParam(const Host& host, std::string_view name)
{
    const int count = static_cast<int>(host.params.size());
    if (!name.empty() && name.front() == '#') {
        int index = -1;
        const char* end = name.data() + name.size();
        auto [ptr, ec] = std::from_chars(name.data() + 1, end, index);
        if (ec != std::errc() || ptr != end || name.size() == 1)
            return {-1, "\"" + std::string(name) + "\" is not a parameter index (#0 to #" +
                            std::to_string(count - 1) + ")"};
        if (index < 0 || index >= count)
            return {-1, "no parameter " + std::string(name) + " (#0 to #" +
                            std::to_string(count - 1) + ")"};
        return {index, {}};
    }

    std::vector<int> matches;
    for (int i = 0; i < count; ++i) {
        const ParamSlot& slot = host.params[std::size_t(i)];
        if (isNamed(slot) && equalsIgnoreCase(slot.def.name, name)) matches.push_back(i);
    }
    if (!matches.empty()) return pick(host, matches, name);

    const std::size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        const std::string_view group = name.substr(0, slash);
        const std::string_view leaf = name.substr(slash + 1);
        for (int i = 0; i < count; ++i) {
            const ParamSlot& slot = host.params[std::size_t(i)];
            if (isNamed(slot) && equalsIgnoreCase(slot.group, group) &&
                equalsIgnoreCase(slot.def.name, leaf))
                matches.push_back(i);
        }
        if (!matches.empty()) return pick(host, matches, name);
    }
    return {-1, "no parameter named \"" + std::string(name) + "\""};
}
