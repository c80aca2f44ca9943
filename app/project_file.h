#pragma once

// The project file of `virel save` and `--project`: the host's own
// persistence of one effect instance, as JSON.
//
//   {"format": "virel-project", "version": 1,
//    "layer": {"width": 1920, "height": 1080},
//    "params": {"2": 3, "4": "<base64>", "37": [127, 233, 255, 255], ...}}
//
// Parameters are keyed by disk ID. Values: numbers (sliders, angles in
// degrees, popups as 1-based item numbers), true/false (checkboxes), arrays
// of numbers (colours [r, g, b, a], points [x, y] in layer pixels) and
// strings (the Imported Data's flattened bytes in base64). Which kind a disk
// ID must hold is decided where the values are applied, which is also where
// a value of the wrong kind is refused: a string that is not base64 is kept
// as text, so that the message can say what its parameter needs.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProjectValue {
    enum class Kind { number, boolean, numbers, bytes, text };
    Kind kind = Kind::number;
    double number = 0.0;
    bool boolean = false;
    std::vector<double> numbers;
    std::vector<std::uint8_t> bytes;
    std::string text;  // a string that is not base64
};

struct ProjectFile {
    int layerWidth = 1920;
    int layerHeight = 1080;
    std::map<int, ProjectValue> params;  // by disk ID
};

// readProjectFile()
//
// Reads and checks the project at `path`. Throws std::runtime_error whose
// message names the file and what is wrong (unreadable, not JSON, wrong
// format or version, a bad layer size, a key that is not a disk ID, a value
// of no known kind); a number beyond the range of a double is not valid JSON
// here.
ProjectFile readProjectFile(const std::string& path);

// parseProjectText()
//
// readProjectFile() on `text` already read; `path` names it in messages.
ProjectFile parseProjectText(const std::string& text, const std::string& path);

// projectToJson()
//
// Returns the project's JSON text (two-space indented, keys in disk ID
// order, numbers in shortest round-trip form, integral values without a
// fraction).
std::string projectToJson(const ProjectFile& project);

// writeProjectFile()
//
// Writes projectToJson(project) to `path` through a temporary name. Throws
// std::runtime_error naming the file when it cannot be written.
void writeProjectFile(const std::string& path, const ProjectFile& project);

// encodeBase64(), decodeBase64()
//
// Standard base64 with padding. decodeBase64() returns false for text that
// is not canonical base64 (wrong length, characters outside the alphabet,
// misplaced padding).
std::string encodeBase64(const std::vector<std::uint8_t>& bytes);
bool decodeBase64(const std::string& text, std::vector<std::uint8_t>& bytes);
