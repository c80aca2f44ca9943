#include "app/host_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads channel c (0 alpha, 1 red, 2 green, 3 blue) of pixel i as a fraction
// of the depth's full scale.
double channelFraction(const HostFrame& frame, std::size_t i, int c)
{
    const std::size_t index = i * 4 + static_cast<std::size_t>(c);
    switch (frame.bitsPerChannel) {
    case 8:
        return frame.bytes[index] / 255.0;
    case 16: {
        std::uint16_t s;
        std::memcpy(&s, frame.bytes.data() + index * 2, sizeof s);
        return s / 32768.0;
    }
    default: {
        float v;
        std::memcpy(&v, frame.bytes.data() + index * 4, sizeof v);
        return v;
    }
    }
}

std::size_t pixelCount(const HostFrame& frame)
{
    return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

}  // namespace

int bytesPerChannel(int bitsPerChannel)
{
    return bitsPerChannel == 8 ? 1 : bitsPerChannel == 16 ? 2 : 4;
}

HostFrame makeHostFrame(int width, int height, int bitsPerChannel)
{
    HostFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bitsPerChannel = bitsPerChannel;
    frame.bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4
                           * static_cast<std::size_t>(bytesPerChannel(bitsPerChannel)),
                       0);
    return frame;
}

std::vector<std::uint8_t> toRgba8(const HostFrame& frame)
{
    std::vector<std::uint8_t> out;
    if (frame.bitsPerChannel != 8) return out;
    const std::size_t n = pixelCount(frame);
    out.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* argb = frame.bytes.data() + i * 4;
        out[i * 4 + 0] = argb[1];
        out[i * 4 + 1] = argb[2];
        out[i * 4 + 2] = argb[3];
        out[i * 4 + 3] = argb[0];
    }
    return out;
}

std::vector<std::uint16_t> toRgba16(const HostFrame& frame)
{
    const std::size_t n = pixelCount(frame);
    std::vector<std::uint16_t> out(n * 4);
    constexpr int kFromArgb[4] = {1, 2, 3, 0};  // red, green, blue, alpha
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            const std::size_t index = i * 4 + static_cast<std::size_t>(kFromArgb[c]);
            std::uint16_t v;
            if (frame.bitsPerChannel == 8) {
                v = static_cast<std::uint16_t>(frame.bytes[index] * 257);
            } else if (frame.bitsPerChannel == 16) {
                std::uint16_t s;
                std::memcpy(&s, frame.bytes.data() + index * 2, sizeof s);
                const std::uint32_t clamped = std::min<std::uint32_t>(s, 32768);
                v = static_cast<std::uint16_t>((clamped * 65535u + 16384u) / 32768u);
            } else {
                float f;
                std::memcpy(&f, frame.bytes.data() + index * 4, sizeof f);
                const double clamped = std::isnan(f) ? 0.0 : std::clamp(static_cast<double>(f), 0.0, 1.0);
                v = static_cast<std::uint16_t>(std::lround(clamped * 65535.0));
            }
            out[i * 4 + static_cast<std::size_t>(c)] = v;
        }
    }
    return out;
}

std::vector<float> toPremultipliedRgbaFloat(const HostFrame& frame)
{
    const std::size_t n = pixelCount(frame);
    std::vector<float> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = channelFraction(frame, i, 0);
        out[i * 4 + 0] = static_cast<float>(channelFraction(frame, i, 1) * a);
        out[i * 4 + 1] = static_cast<float>(channelFraction(frame, i, 2) * a);
        out[i * 4 + 2] = static_cast<float>(channelFraction(frame, i, 3) * a);
        out[i * 4 + 3] = static_cast<float>(a);
    }
    return out;
}
