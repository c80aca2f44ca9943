/*
 * Produces the export script's text with the export path filled in. exportScriptTemplate recovers
 * the template from the bytes linked into the binary, and fillExportScript puts the path in place
 * of the placeholder. The path first goes through javaScriptStringContent, whose output is plain
 * ASCII, so quotes, backslashes and control characters in it cannot end or break the string
 * literal.
 */
#include "import/export_script.h"

#include <cstdint>
#include <cstdio>
#include <span>

#include "import/illustrator_bridge.h"
#include "import/script_scramble.h"

// Bounds of the scrambled script placed by export_script_blob.S.
extern "C" const std::uint8_t virel_export_script_begin[];
extern "C" const std::uint8_t virel_export_script_end[];

namespace {

void appendUnitEscape(std::string& out, unsigned unit)
{
    // Backslash, "u", four digits and the terminator take 7 bytes; the mask keeps the number to
    // four digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", unit & 0xFFFFu);
    out += buffer;
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte only proposes a length: 0xC3 gives 2, a stray 0xA9 gives 0. An empty result
    // from toUtf16 then rejects the sequence.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    return toUtf16(text.substr(i, length)).empty() ? 0 : length;
}

}  // namespace

std::string exportScriptTemplate()
{
    const std::span<const std::uint8_t> stored{virel_export_script_begin, virel_export_script_end};
    const std::vector<std::uint8_t> script = scrambleBytes(stored, kExportScriptSeed);
    return std::string(script.begin(), script.end());
}

std::string javaScriptStringContent(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            // The single quote is not escaped, so the result belongs between double quotes.
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte < 0x20 || byte == 0x7F) {
                appendUnitEscape(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            appendUnitEscape(out, byte);
            ++i;
            continue;
        }
        for (const char16_t unit : toUtf16(text.substr(i, length))) {
            appendUnitEscape(out, unit);
        }
        i += length;
    }
    return out;
}

std::string fillExportScript(std::string_view scriptTemplate, std::string_view exportPath)
{
    std::string script(scriptTemplate);
    if (script.size() <= 6) {
        return script;
    }
    const std::size_t at = script.find(kExportPathPlaceholder);
    // Only the first placeholder is replaced; a template without one is returned unchanged.
    if (at != std::string::npos) {
        script.replace(at, kExportPathPlaceholder.size(), javaScriptStringContent(exportPath));
    }
    return script;
}
