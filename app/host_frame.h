#pragma once

// HostFrame: one rendered output world in the host's own pixel layout, and
// the conversions that the image and movie writers need. Pixels are alpha,
// red, green, blue per pixel (the host's channel order), rows `rowBytes`
// apart (a host's padded rows, so that the effect renders straight into the
// frame), colour straight (not premultiplied), as the effect writes it.
//
//   8 bpc:  unsigned 8-bit, full scale 255
//   16 bpc: unsigned 16-bit, full scale 32768
//   32 bpc: 32-bit float, full scale 1, values may exceed 1

#include <cstddef>
#include <cstdint>
#include <vector>

struct HostFrame {
    int width = 0;
    int height = 0;
    int bitsPerChannel = 8;           // 8, 16 or 32
    std::size_t rowBytes = 0;         // from one row's start to the next, at least width x pixel bytes
    std::vector<std::uint8_t> bytes;  // height x rowBytes
};

// bytesPerChannel()
//
// Returns 1, 2 or 4 for 8, 16 or 32 bits per channel.
int bytesPerChannel(int bitsPerChannel);

// makeHostFrame()
//
// Returns a zero-filled (transparent) frame of the given size and depth with
// rows `rowBytes` apart; 0 (or less than a row's pixels) packs the rows.
HostFrame makeHostFrame(int width, int height, int bitsPerChannel, std::size_t rowBytes = 0);

// clearHostFrame()
//
// Makes `frame` a zero-filled frame of the given layout, reusing its memory
// where it is large enough (a frame whose buffer came back from an earlier
// one faults in no fresh pages).
void clearHostFrame(HostFrame& frame, int width, int height, int bitsPerChannel,
                    std::size_t rowBytes = 0);

// reserveHostFrame()
//
// Gives `frame` room for `bytes` of pixels without touching them. On Linux
// the whole 2 MiB pages inside are offered as huge pages, so that the
// thread that clears the frame first faults it in a few pieces rather than
// in thousands of small pages, which render threads starting together
// otherwise queue up for in the kernel.
void reserveHostFrame(HostFrame& frame, std::size_t bytes);

// toRgba8()
//
// Returns straight RGBA bytes (row-major, no padding) for a frame of 8 bpc
// only; other depths give an empty vector.
std::vector<std::uint8_t> toRgba8(const HostFrame& frame);

// toRgba16()
//
// Returns straight RGBA samples on the full 16-bit scale 0..65535: an 8 bpc
// sample v becomes v x 257, a 16 bpc sample s (0..32768) becomes
// round(s x 65535 / 32768), a 32 bpc value is clamped to 0..1 and becomes
// round(v x 65535).
std::vector<std::uint16_t> toRgba16(const HostFrame& frame);

// toPremultipliedRgbaFloat()
//
// Returns RGBA floats with colour multiplied by alpha (the EXR convention):
// each channel is divided by the depth's full scale first; 32 bpc values are
// taken as they are, unclamped.
std::vector<float> toPremultipliedRgbaFloat(const HostFrame& frame);
