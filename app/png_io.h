#pragma once

// PNG in and out through libpng: straight (not premultiplied) RGBA at 8 or
// 16 bits per sample. Reading expands palette, grey and alpha-less images to
// RGBA; writing goes to a temporary name first and is renamed into place.

#include <cstdint>
#include <string>
#include <vector>

// RgbaImage: straight RGBA samples, row-major without padding. With
// `bitDepth` 8 the samples hold 0..255, with 16 they hold 0..65535.
struct RgbaImage {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    std::vector<std::uint16_t> samples;  // width x height x 4
};

// readPng()
//
// Reads the PNG file at `path` as RGBA at its own depth (8 or 16; depths
// below 8 are widened to 8). Throws std::runtime_error naming the file and
// the reason when it cannot be opened or is not a valid PNG; a header whose
// size does not fit (see readPngSize()) is refused before any memory is
// taken for the pixels.
RgbaImage readPng(const std::string& path);

// writePng()
//
// Writes `image` as an RGBA PNG of its depth (8 or 16) to `path`. Throws
// std::runtime_error naming the file when it cannot be written; nothing is
// left under `path` then.
void writePng(const std::string& path, const RgbaImage& image);
