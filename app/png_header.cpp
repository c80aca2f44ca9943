/*
 * Reads an image's size from the fixed 24-byte start of a PNG file, without a decoder.
 * readPngSize() checks the signature, then the first chunk's length and type, and only then
 * decodes the two big-endian sides and passes them to pngSizeFits(). Failures go through
 * unreadable(), which throws; the file handle closes itself on the way out.
 */
#include "app/png_header.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr std::size_t kHeaderBytes = 24;

[[noreturn]] void unreadable(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("cannot read image " + path + ": " + reason);
}

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16
           | std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Both sides are checked before the multiplication, so the product cannot overflow. 32768 x 27465
// fits with 899973120 pixels, while 32768 x 32768 is refused by the pixel limit although each side
// is allowed.
bool pngSizeFits(std::uint64_t width, std::uint64_t height)
{
    return width >= 1 && height >= 1 && width <= kMaxPngSide && height <= kMaxPngSide
           && width * height <= kMaxPngPixels;
}

ImageSize readPngSize(const std::string& path)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) unreadable(path, std::strerror(errno));
    unsigned char header[kHeaderBytes] = {};
    const std::size_t got = std::fread(header, 1, kHeaderBytes, file.get());
    // A short read is a system error only when ferror() says so; a file that is merely short falls
    // through to the format checks below.
    if (got < kHeaderBytes && std::ferror(file.get())) unreadable(path, std::strerror(errno));
    if (got < kSignature.size() || std::memcmp(header, kSignature.data(), kSignature.size()) != 0) {
        unreadable(path, "not a PNG file");
    }
    if (got < kHeaderBytes || std::memcmp(header + 8, kHeaderChunk, sizeof kHeaderChunk) != 0) {
        unreadable(path, "the PNG file does not begin with its image header");
    }
    const std::uint32_t width = bigEndian32(header + 16);
    const std::uint32_t height = bigEndian32(header + 20);
    if (!pngSizeFits(width, height)) {
        unreadable(path, std::to_string(width) + "x" + std::to_string(height)
                             + " is not a size an image may have (1 to "
                             + std::to_string(kMaxPngSide) + " pixels a side, "
                             + std::to_string(kMaxPngPixels) + " in all)");
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}
