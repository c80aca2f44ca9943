#pragma once

// EXR output through OpenEXR: 32-bit float RGBA with colour premultiplied by
// alpha, the convention of EXR files and of compositing hosts.

#include <string>
#include <vector>

// writeExr()
//
// Writes `rgba` (width x height pixels of red, green, blue, alpha floats,
// colour premultiplied, row-major without padding) to `path` as a
// ZIP-compressed scanline EXR. Throws std::runtime_error naming the file when
// it cannot be written; nothing is left under `path` then.
void writeExr(const std::string& path, int width, int height, const std::vector<float>& rgba);
