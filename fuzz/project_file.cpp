// Project files are outside input: any text either reads as a project or is
// refused with a message, and a project that reads writes back as text that
// reads as the same project.

#include "app/project_file.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

bool sameValue(const ProjectValue& a, const ProjectValue& b)
{
    return a.kind == b.kind && a.number == b.number && a.boolean == b.boolean
           && a.numbers == b.numbers && a.bytes == b.bytes && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ProjectFile project;
    try {
        project = parseProjectText(text, "fuzz.json");
    } catch (const std::runtime_error&) {
        return 0;
    }
    const ProjectFile again = parseProjectText(projectToJson(project), "again.json");
    if (again.layerWidth != project.layerWidth || again.layerHeight != project.layerHeight
        || again.params.size() != project.params.size()) {
        std::abort();
    }
    for (const auto& [id, value] : project.params) {
        if (!sameValue(again.params.at(id), value)) std::abort();
    }
    return 0;
}
