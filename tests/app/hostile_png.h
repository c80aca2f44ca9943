#pragma once

// A PNG file whose header promises an image of any size, with no pixels
// behind it: the few bytes with which a hostile file asks a reader for
// gigabytes.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

// writeHeaderOnlyPng()
//
// Writes to `path` a PNG whose header gives `width` x `height` RGBA pixels
// at 8 bits, followed by an empty image stream and the end chunk (65 bytes).
inline void writeHeaderOnlyPng(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    auto bigEndian = [](std::uint32_t value) {
        return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    };
    auto chunk = [&](const std::string& typeAndData) {
        bytes += bigEndian(static_cast<std::uint32_t>(typeAndData.size() - 4)) + typeAndData;
        const auto* data = reinterpret_cast<const Bytef*>(typeAndData.data());
        bytes += bigEndian(static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(typeAndData.size()))));
    };
    chunk("IHDR" + bigEndian(width) + bigEndian(height) + std::string{8, 6, 0, 0, 0});
    chunk(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));  // zlib's stream of nothing
    chunk("IEND");
    std::ofstream(path, std::ios::binary) << bytes;
}
