#pragma once

// The animation curves shared by every renderer: smoothstep, the easing
// curves of the "Easing" popup and the reveal window that turns a line's
// eased progress into the part of the line that is shown.

#include <algorithm>

// clamp01()
//
// `x` limited to [0, 1]; NaN passes through.
inline double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// smoothstep()
//
// (3 - 2x) x^2. The caller clamps `x` to [0, 1]; outside that range the
// polynomial is returned as is.
inline double smoothstep(double x) { return (3.0 - 2.0 * x) * (x * x); }

// ease()
//
// Eases `x`, clamped to [0, 1] first, with the curve numbered as
// RenderSettings::easing: 0 Linear, 1 Ease Out (cubic), 2 Ease In-Out
// (cubic), 3 Ease In (cubic); any other type is linear. NaN stays NaN.
double ease(int type, double x);

// The shown part of a line as fractions [lo, hi] of its visible range, and
// the line's fade factor. The line is not drawn when lo >= hi.
struct RevealWindow {
    double lo = 0.0;
    double hi = 1.0;
    double fade = 1.0;
};

// revealWindow()
//
// Returns the window of a line whose eased progress is `c` for `mode`
// (RenderSettings::mode: 0 Static, 1 Draw On, 2 Draw Off, 3 Flow Through;
// other values show the whole line). `rangeLength` is the visible range in
// line parameter units and `trailLength` the Flow Through trail as a
// fraction of the line; both are floored (0.05 and 0.02) so that the trail
// never divides by zero. `rightToLeft` mirrors the window. Draw On fades in
// over the first 8 % of progress, Draw Off and Flow Through fade out over
// the last 15 %.
RevealWindow revealWindow(int mode, double c, double rangeLength, double trailLength,
                          bool rightToLeft);
