#pragma once

// What the two dot rasterizers share: their size limits and the clipped
// pixel box a dot may touch.

#include <algorithm>
#include <cmath>

// Dots whose alpha is at or below this are not drawn at all.
inline constexpr double kMinDotAlpha = 0.0005;
// Anti-aliased edge of an unblurred dot, in pixels; blur widens it.
inline constexpr double kDotEdgeWidth = 0.75;
// Dots never shrink below a third of a pixel; smaller ones fade instead.
inline constexpr double kMinDotRadius = 0.35;

// Inclusive pixel columns x0..x1 and rows y0..y1.
struct DotBox {
    int x0 = 0;
    int x1 = -1;
    int y0 = 0;
    int y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
};

// dotBox()
//
// The pixels within `extent` pixels of (x, y), clipped to a width x height
// buffer. Worked out in doubles before any conversion, so positions and
// extents far outside the buffer, infinite or NaN, give an empty or clipped
// box and never an out-of-range integer.
inline DotBox dotBox(double x, double y, double extent, int width, int height) {
    const double x0 = std::max(std::floor(x - extent), 0.0);
    const double x1 = std::min(std::ceil(x + extent), width - 1.0);
    const double y0 = std::max(std::floor(y - extent), 0.0);
    const double y1 = std::min(std::ceil(y + extent), height - 1.0);
    if (!(x0 <= x1) || !(y0 <= y1)) return {};
    return {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
            static_cast<int>(y1)};
}
