#pragma once

// The header of a PNG file, read without a decoder: the signature and the
// image size that the IHDR chunk gives, so that an image can be checked,
// and refused, before any decoder takes memory for its pixels (some
// decoders read the whole image as soon as they are opened).
//
//   bytes  0..7    signature 89 50 4E 47 0D 0A 1A 0A
//          8..11   length of the first chunk, 13 (big-endian)
//         12..15   "IHDR"
//         16..19   width in pixels (big-endian, 1 to 2^31 - 1)
//         20..23   height in pixels (big-endian, 1 to 2^31 - 1)

#include <cstdint>
#include <string>

// Largest width or height, and largest pixel count, that the PNG readers
// take: room for the largest layer `virel render` takes (30000 x 30000),
// and no more, so that a hostile header cannot ask for an absurd
// allocation. A layer image is checked against the layer's size before its
// pixels are read, so a render never reads more than the user's layer.
inline constexpr std::uint32_t kMaxPngSide = 32768;
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{30000} * 30000;

// ImageSize: an image's width and height in pixels.
struct ImageSize {
    int width = 0;
    int height = 0;
};

// pngSizeFits()
//
// Returns whether an image of `width` x `height` pixels has pixels and lies
// within kMaxPngSide and kMaxPngPixels.
bool pngSizeFits(std::uint64_t width, std::uint64_t height);

// readPngSize()
//
// Returns the size that the header of the PNG file at `path` gives, reading
// only its first 24 bytes. Throws std::runtime_error "cannot read image
// PATH: REASON" when the file cannot be read, is not a PNG file, does not
// begin with its image header, or gives a size that does not fit (the
// reason then names the size and the limits).
ImageSize readPngSize(const std::string& path);
