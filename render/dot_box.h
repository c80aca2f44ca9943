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

// Slack, relative to a dot's reach, by which the fast rasterizers move their
// row spans and their inside / beyond decisions away from the disc's exact
// edges. Rounding in the span bounds, the squared distance, the square root
// and the coverage stays below 1e-10 pixels for any dot that touches a
// buffer, while the slack is at least 1e-6 pixels, so a pixel decided
// without its distance always gets what the pixel rule gives it.
inline constexpr double kSpanSlack = 1e-6;
// The spans and decisions assume an edge at least this wide (an edge of
// zero or less turns the coverage inside out) and finite sizes; other dots
// take the pixel rule over their whole box.
inline constexpr double kMinSpanEdge = 0.5;

// ceilWithin(), floorWithin()
//
// The ceiling (floor) of `v` limited to lo..hi, as std::clamp(std::ceil(v),
// lo, hi) gives it, NaN giving lo (hi). Clamping first keeps the conversion
// in range, so an end far outside the buffer is safe, and the integer
// rounding needs no library call.
inline int ceilWithin(double v, int lo, int hi) {
    const double c = v > lo ? (v < hi ? v : hi) : lo;
    const int i = static_cast<int>(c);
    return i < c ? i + 1 : i;
}
inline int floorWithin(double v, int lo, int hi) {
    const double c = v < hi ? (v > lo ? v : lo) : hi;
    const int i = static_cast<int>(c);
    return i > c ? i - 1 : i;
}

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
    // clamped to one beyond the buffer first and then rounded. NaN ends give
    // an empty box.
    const double left = x - extent, right = x + extent, top = y - extent, bottom = y + extent;
    if (left != left || right != right || top != top || bottom != bottom) return {};
    const DotBox box{floorWithin(left, 0, width), ceilWithin(right, -1, width - 1),
                     floorWithin(top, 0, height), ceilWithin(bottom, -1, height - 1)};
    if (box.empty()) return {};
    return box;
}
