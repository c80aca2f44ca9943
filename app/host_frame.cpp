/*
 * Allocates and clears frames in the host's alpha-first layout and converts them to the RGBA
 * layouts of the writers. The conversions walk the pixels through forEachPixel, which steps over
 * row padding on the input side while the output is packed. Sample sizes come from
 * bytesPerChannel, so the buffer layout and the readers agree on where a sample lies.
 */
#include "app/host_frame.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::size_t packedRowBytes(int width, int bitsPerChannel)
{
    // Widening before the multiplication keeps large sizes from overflowing int. A row of 1920
    // pixels at 16 bpc takes 1920 x 4 x 2 = 15360 bytes.
    return static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(bytesPerChannel(bitsPerChannel));
}

std::size_t pixelCount(const HostFrame& frame)
{
    return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

// Calls `visit(argb, i)` for every pixel in row-major order: `argb` points
// at its alpha sample, `i` is its index in a packed image.
template <typename Visit>
void forEachPixel(const HostFrame& frame, Visit visit)
{
    const std::size_t pixelBytes = 4 * static_cast<std::size_t>(bytesPerChannel(frame.bitsPerChannel));
    std::size_t i = 0;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.bytes.data() + frame.rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < frame.width; ++x, ++i) visit(row + static_cast<std::size_t>(x) * pixelBytes, i);
    }
}

// Reads channel c (0 alpha, 1 red, 2 green, 3 blue) of the pixel at `argb`
// as a fraction of the depth's full scale.
double channelFraction(const std::uint8_t* argb, int bitsPerChannel, int c)
{
    switch (bitsPerChannel) {
    case 8:
        return argb[c] / 255.0;
    case 16: {
        std::uint16_t s;
        // The samples lie in a byte buffer, so memcpy reads them without alignment or aliasing
        // trouble.
        std::memcpy(&s, argb + c * 2, sizeof s);
        return s / 32768.0;
    }
    default: {
        float v;
        std::memcpy(&v, argb + c * 4, sizeof v);
        return v;
    }
    }
}

}  // namespace

int bytesPerChannel(int bitsPerChannel)
{
    // Depths other than 8 and 16 count as 32-bit float, as in channelFraction's default case.
    return bitsPerChannel == 8 ? 1 : bitsPerChannel == 16 ? 2 : 4;
}

HostFrame makeHostFrame(int width, int height, int bitsPerChannel, std::size_t rowBytes)
{
    HostFrame frame;
    clearHostFrame(frame, width, height, bitsPerChannel, rowBytes);
    return frame;
}

void clearHostFrame(HostFrame& frame, int width, int height, int bitsPerChannel, std::size_t rowBytes)
{
    frame.width = width;
    frame.height = height;
    frame.bitsPerChannel = bitsPerChannel;
    // A stride too short for the pixels is raised to the packed one: at 100 pixels and 8 bpc, 0
    // becomes 400 while 416 stays.
    frame.rowBytes = std::max(rowBytes, packedRowBytes(width, bitsPerChannel));
    // assign() keeps the buffer when it holds enough, so a reused frame
    // only clears its memory.
    frame.bytes.assign(frame.rowBytes * static_cast<std::size_t>(height), 0);
}

// Call this before the frame is first cleared, since the advice is meant for pages not yet
// touched. The frame's size stays as it is; a later clear fills the reserved room.
void reserveHostFrame(HostFrame& frame, std::size_t bytes)
{
    frame.bytes.reserve(bytes);
#if defined(__linux__)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(frame.bytes.data());
    // The start is rounded up and the end down to whole 2 MiB pages. A buffer of 8 MiB starting at
    // 3 MiB gives 4 to 10 MiB; one without a whole page inside gives no range.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    // Only advice: a system without huge pages keeps the small ones.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

std::vector<std::uint8_t> toRgba8(const HostFrame& frame)
{
    std::vector<std::uint8_t> out;
    if (frame.bitsPerChannel != 8) return out;
    out.resize(pixelCount(frame) * 4);
    forEachPixel(frame, [&](const std::uint8_t* argb, std::size_t i) {
        out[i * 4 + 0] = argb[1];
        out[i * 4 + 1] = argb[2];
        out[i * 4 + 2] = argb[3];
        out[i * 4 + 3] = argb[0];
    });
    return out;
}

std::vector<std::uint16_t> toRgba16(const HostFrame& frame)
{
    std::vector<std::uint16_t> out(pixelCount(frame) * 4);
    constexpr int kFromArgb[4] = {1, 2, 3, 0};  // red, green, blue, alpha
    forEachPixel(frame, [&](const std::uint8_t* argb, std::size_t i) {
        for (int c = 0; c < 4; ++c) {
            const int channel = kFromArgb[c];
            std::uint16_t v;
            if (frame.bitsPerChannel == 8) {
                // The factor 257 maps the ends exactly: 0 stays 0 and 255 becomes 65535.
                v = static_cast<std::uint16_t>(argb[channel] * 257);
            } else if (frame.bitsPerChannel == 16) {
                std::uint16_t s;
                std::memcpy(&s, argb + channel * 2, sizeof s);
                const std::uint32_t clamped = std::min<std::uint32_t>(s, 32768);
                // Adding half the divisor rounds to nearest: 16384 gives 1073741824 / 32768 =
                // 32768. The clamp above keeps the largest sum at 2147467264, which fits 32 bits.
                v = static_cast<std::uint16_t>((clamped * 65535u + 16384u) / 32768u);
            } else {
                float f;
                std::memcpy(&f, argb + channel * 4, sizeof f);
                // NaN would pass through std::clamp and has no defined result in lround, so it
                // becomes 0.
                const double clamped = std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), 0.0, 1.0);
                v = static_cast<std::uint16_t>(std::lround(clamped * 65535.0));
            }
            out[i * 4 + static_cast<std::size_t>(c)] = v;
        }
    });
    return out;
}

std::vector<float> toPremultipliedRgbaFloat(const HostFrame& frame)
{
    std::vector<float> out(pixelCount(frame) * 4);
    const int bits = frame.bitsPerChannel;
    forEachPixel(frame, [&](const std::uint8_t* argb, std::size_t i) {
        // Alpha is read first because it scales the three colours: at 16 bpc, red 16384 with alpha
        // 16384 gives 0.5 x 0.5 = 0.25.
        const double a = channelFraction(argb, bits, 0);
        out[i * 4 + 0] = static_cast<float>(channelFraction(argb, bits, 1) * a);
        out[i * 4 + 1] = static_cast<float>(channelFraction(argb, bits, 2) * a);
        out[i * 4 + 2] = static_cast<float>(channelFraction(argb, bits, 3) * a);
        out[i * 4 + 3] = static_cast<float>(a);
    });
    return out;
}
