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
    // floor and ceil commute with clamping to whole numbers, so each end is
    // clamped to one beyond the buffer first and then rounded through an
    // integer conversion, with no library call. NaN ends give an empty box.
    const auto clampIn = [](double v, int lo, int hi) { return v > lo ? (v < hi ? v : hi) : lo; };
    const auto floorIn = [&](double v, int lo, int hi) {
        const double c = clampIn(v, lo, hi);
        const int i = static_cast<int>(c);
        return i > c ? i - 1 : i;
    };
    const auto ceilIn = [&](double v, int lo, int hi) {
        const double c = clampIn(v, lo, hi);
        const int i = static_cast<int>(c);
        return i < c ? i + 1 : i;
    };
    const double left = x - extent, right = x + extent, top = y - extent, bottom = y + extent;
    if (left != left || right != right || top != top || bottom != bottom) return {};
    const DotBox box{floorIn(left, 0, width), ceilIn(right, -1, width - 1), floorIn(top, 0, height),
                     ceilIn(bottom, -1, height - 1)};
    if (box.empty()) return {};
    return box;
}
