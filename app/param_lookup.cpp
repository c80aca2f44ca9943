#include "app/param_lookup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace {

bool sameLetter(char x, char y)
{
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameLetter);
}

bool isNamed(const ParamSlot& slot)
{
    return slot.def.param_type != PF_Param_GROUP_START && slot.def.param_type != PF_Param_GROUP_END;
}

std::string qualifiedName(const ParamSlot& slot)
{
    return slot.group.empty() ? std::string(slot.def.name) : slot.group + "/" + slot.def.name;
}

// `names` quoted and joined as a choice: "a", "b" or "c".
std::string quotedChoice(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "\"" : (i + 1 == names.size() ? " or \"" : ", \"");
        text += names[i] + "\"";
    }
    return text;
}

// How many single-character edits (insertions, deletions, substitutions)
// turn `a` into `b`, ignoring case.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution = diagonal + (sameLetter(a[i - 1], b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool containsIgnoreCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(), sameLetter) != text.end();
}

// The name a person types for the parameter: its panel name, qualified by
// its group when another parameter bears the same name.
std::string typedName(const Host& host, const ParamSlot& slot)
{
    for (const ParamSlot& other : host.params) {
        if (&other != &slot && isNamed(other) && equalsIgnoreCase(other.def.name, slot.def.name)) {
            return qualifiedName(slot);
        }
    }
    return slot.def.name;
}

// Names shown for a name nobody bears: at most this many of the closest.
constexpr std::size_t kMaxCloseNames = 5;

// Shortest unknown name that is looked for inside the parameters' names, so
// that "glow" finds "Glow Amount" but "a" does not find half of them.
constexpr std::size_t kMinContainedLength = 3;

// The error for `name`, which no parameter bears: the names close to it
// (a few typing slips away, or containing it; for "Group/Name", also those
// close to its name alone), else the forms of name that are accepted.
std::string unknownNameError(const Host& host, std::string_view name)
{
    const std::size_t slash = name.find('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::vector<std::pair<std::size_t, std::string>> close;  // by distance, then index
    for (const ParamSlot& slot : host.params) {
        if (!isNamed(slot) || slot.diskId < 0) continue;
        const std::string typed = typedName(host, slot);
        bool near = false;
        std::size_t distance = std::string::npos;
        for (const auto& [wanted, candidate] : {std::pair{name, std::string_view(slot.def.name)},
                                                std::pair{name, std::string_view(typed)},
                                                std::pair{leaf, std::string_view(slot.def.name)}}) {
            const std::size_t d = editDistance(wanted, candidate);
            near = near || d <= std::max<std::size_t>(1, wanted.size() / 4)
                   || (wanted.size() >= kMinContainedLength && containsIgnoreCase(candidate, wanted));
            distance = std::min(distance, d);
        }
        if (near) close.emplace_back(distance, typed);
    }
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string error = "no parameter named \"" + std::string(name) + "\"";
    if (close.empty()) {
        return error + "; expected a panel name as virel params lists it (any case), Group/Name"
                       " where a name occurs twice, or #0 to #"
               + std::to_string(host.params.size() - 1);
    }
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < close.size() && i < kMaxCloseNames; ++i) shown.push_back(close[i].second);
    return error + "; did you mean " + quotedChoice(shown) + "?";
}

ParamLookup pick(const Host& host, const std::vector<int>& matches, std::string_view name)
{
    if (matches.size() == 1) return {matches.front(), {}};
    std::vector<std::string> qualified;
    for (int index : matches) qualified.push_back(qualifiedName(host.params[std::size_t(index)]));
    return {-1, "parameter \"" + std::string(name) + "\" is ambiguous: use " + quotedChoice(qualified)};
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
    return {-1, unknownNameError(host, name)};
}
