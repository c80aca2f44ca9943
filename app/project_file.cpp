/*
 * Converts between project files in JSON and ProjectFile, which holds a layer size and parameter
 * values by disk ID. Reading goes from readProjectFile() through parseProjectText(), which checks
 * format and version before anything else and hands each parameter to diskIdFromKey() and
 * readValue(). Problems found on the way end in malformed(), which throws with the path. Writing
 * builds the whole text in projectToJson() before a file is opened; byte values travel as Base64
 * in both directions.
 */
#include "app/project_file.h"

#include "app/output_path.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ios>
#include <iterator>
#include <stdexcept>

namespace {

constexpr const char* kFormatName = "virel-project";
constexpr int kFormatVersion = 1;

// Largest layer side a project may ask for; the host's own worlds are
// limited to 30000 pixels a side as well.
constexpr int kMaxLayerSide = 30000;

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void malformed(const std::string& path, const std::string& what)
{
    throw std::runtime_error("project " + path + ": " + what);
}

// Returns a side that is present, an integer and within range. A number written with a fraction,
// even 640.0, is not an integer to the JSON library and is refused.
int layerSide(const nlohmann::json& layer, const char* key, const std::string& path)
{
    const auto found = layer.find(key);
    if (found == layer.end() || !found->is_number_integer()) {
        malformed(path, std::string("\"layer\" needs an integer \"") + key + "\"");
    }
    // Read as long long so that a value beyond int is compared and reported as written instead of
    // being narrowed first.
    const long long side = found->get<long long>();
    if (side < 1 || side > kMaxLayerSide) {
        malformed(path, std::string("layer ") + key + " " + std::to_string(side)
                            + " is outside 1 to " + std::to_string(kMaxLayerSide));
    }
    return static_cast<int>(side);
}

// Chooses the kind from the JSON type alone, without knowing the parameter. An empty list is
// accepted and gives no numbers; null and objects are refused.
ProjectValue readValue(const nlohmann::json& value, const std::string& key, const std::string& path)
{
    ProjectValue result;
    if (value.is_boolean()) {
        result.kind = ProjectValue::Kind::boolean;
        result.boolean = value.get<bool>();
    } else if (value.is_number()) {
        result.kind = ProjectValue::Kind::number;
        result.number = value.get<double>();
    } else if (value.is_array()) {
        result.kind = ProjectValue::Kind::numbers;
        for (const auto& item : value) {
            if (!item.is_number()) malformed(path, "parameter " + key + " holds a non-number in its list");
            result.numbers.push_back(item.get<double>());
        }
    } else if (value.is_string()) {
        // Only the parameter knows whether it takes bytes at all.
        result.kind = ProjectValue::Kind::bytes;
        // A string counts as bytes whenever it is valid Base64, so "abcd" becomes three bytes,
        // while "hello" with its 5 characters is kept as text. Code that uses the value has to
        // allow for a word that happens to decode.
        if (!decodeBase64(value.get<std::string>(), result.bytes)) {
            result.kind = ProjectValue::Kind::text;
            result.text = value.get<std::string>();
        }
    } else {
        malformed(path, "parameter " + key + " holds neither a number, a checkbox state, a list nor bytes");
    }
    return result;
}

// The whole key must be a non-negative decimal int. from_chars() skips no spaces, takes no plus
// sign and reports overflow; the check of `end` refuses trailing characters, as in "12a", and the
// last test refuses "-1".
int diskIdFromKey(const std::string& key, const std::string& path)
{
    int id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (error != std::errc() || end != key.data() + key.size() || id < 0) {
        malformed(path, "\"" + key + "\" in \"params\" is not a disk ID");
    }
    return id;
}

// Writes whole numbers without a fraction: 3.0 becomes 3, while 2.5 stays a double. The limit of
// 9.0e15 lies below 2^53, where doubles still represent every integer exactly, and keeps the cast
// to long long in range.
nlohmann::ordered_json numberJson(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15) {
        return static_cast<long long>(value);
    }
    return value;
}

}  // namespace

// Packs up to three bytes into a 24-bit group and emits it as four 6-bit characters, with '=' for
// those that carry no data. The bytes 4D 61 form the group 4D6100, whose sextets 19, 22 and 4 give
// "TWE=".
std::string encodeBase64(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Every started group of three takes four characters: 5 bytes need 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t(bytes[i]) << 16;
        if (n > 1) group |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) group |= bytes[i + 2];
        text.push_back(kBase64Alphabet[(group >> 18) & 63]);
        text.push_back(kBase64Alphabet[(group >> 12) & 63]);
        text.push_back(n > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=');
        text.push_back(n > 2 ? kBase64Alphabet[group & 63] : '=');
    }
    return text;
}

// Strict inverse of encodeBase64(): line breaks, spaces and missing padding are refused. Empty
// text succeeds with no bytes. After a failure `bytes` may still hold the groups decoded so far,
// so only the return value tells whether to use it.
bool decodeBase64(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    std::array<int, 256> values;
    values.fill(-1);
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                // Padding may stand only in the last group and only in its third and fourth place,
                // because one byte already needs two characters.
                if (!last || j < 2) return false;
                ++padding;
                // Shifting for padding too keeps the data at the top of the 24 bits, so the bytes
                // are taken from the same positions below. "TWE=" gives the group 4D6100 and, with
                // one padding character, the bytes 4D and 61.
                group <<= 6;
                continue;
            }
            if (padding > 0) return false;  // data after padding
            const int v = values[static_cast<unsigned char>(c)];
            if (v < 0) return false;
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

ProjectFile readProjectFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) malformed(path, "cannot be read");
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure& error) {
        // A read that fails after the open (a folder opens on POSIX) throws.
        malformed(path, "cannot be read (" + error.code().message() + ")");
    }
    if (in.bad()) malformed(path, "cannot be read");
    return parseProjectText(text, path);
}

ProjectFile parseProjectText(const std::string& text, const std::string& path)
{
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // Syntax errors, and numbers beyond the range of a double.
        malformed(path, std::string("not valid JSON (") + error.what() + ")");
    }
    if (!root.is_object()) malformed(path, "not a JSON object");
    const auto format = root.find("format");
    // A value that is not a string simply compares unequal, so no type check is needed here.
    if (format == root.end() || *format != kFormatName) {
        malformed(path, "\"format\" is not \"virel-project\"");
    }
    const auto version = root.find("version");
    // The integer test is needed besides the comparison, because the JSON library treats 1.0 as
    // equal to 1.
    if (version == root.end() || !version->is_number_integer() || *version != kFormatVersion) {
        malformed(path, "unsupported \"version\" (this build reads version 1)");
    }

    ProjectFile project;
    const auto layer = root.find("layer");
    // The layer may be left out, and ProjectFile's own defaults then stay; when it is present,
    // both sides are required.
    if (layer != root.end()) {
        if (!layer->is_object()) malformed(path, "\"layer\" is not an object");
        project.layerWidth = layerSide(*layer, "width", path);
        project.layerHeight = layerSide(*layer, "height", path);
    }
    const auto params = root.find("params");
    if (params == root.end() || !params->is_object()) malformed(path, "\"params\" is missing or not an object");
    for (const auto& [key, value] : params->items()) {
        project.params[diskIdFromKey(key, path)] = readValue(value, key, path);
    }
    return project;
}

std::string projectToJson(const ProjectFile& project)
{
    // One parameter per line, lists kept on their line, so that projects
    // read and diff well.
    std::string text = "{\n  \"format\": \"" + std::string(kFormatName) + "\",\n  \"version\": "
                       + std::to_string(kFormatVersion) + ",\n  \"layer\": {\"width\": "
                       + std::to_string(project.layerWidth) + ", \"height\": "
                       + std::to_string(project.layerHeight) + "},\n  \"params\": {";
    // Selects the separator before each entry and the ending: with no parameters the braces close
    // on the same line as "{}".
    bool first = true;
    for (const auto& [diskId, value] : project.params) {
        nlohmann::ordered_json json;
        switch (value.kind) {
        case ProjectValue::Kind::number:
            json = numberJson(value.number);
            break;
        case ProjectValue::Kind::boolean:
            json = value.boolean;
            break;
        case ProjectValue::Kind::numbers:
            json = nlohmann::ordered_json::array();
            for (double v : value.numbers) json.push_back(numberJson(v));
            break;
        case ProjectValue::Kind::bytes:
            json = encodeBase64(value.bytes);
            break;
        case ProjectValue::Kind::text:
            json = value.text;
            break;
        }
        text += first ? "\n    \"" : ",\n    \"";
        // An indent of -1 keeps the value on one line. The strict handler throws when a text is
        // not valid UTF-8.
        text += std::to_string(diskId) + "\": " + json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        first = false;
    }
    text += first ? "}\n}\n" : "\n  }\n}\n";
    return text;
}

void writeProjectFile(const std::string& path, const ProjectFile& project)
{
    requireOutputFolder(path);
    // Built before the pending file is opened, so a value that cannot be turned into JSON throws
    // without any file being touched.
    const std::string text = projectToJson(project);
    PendingFile pending(path);
    pending.syncToDisk = true;
    pending.write(text.data(), text.size());
    pending.commit();
}
