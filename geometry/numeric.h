#pragma once

// Small numeric routines on lists of numbers and polylines shared by line
// reconstruction, chain tracing and line paths. Each states its convention
// for clamping, ties and degenerate input; the callers rely on them exactly.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "geometry/vec2.h"

// median()
//
// Returns the element that would stand at position floor(n/2) in ascending
// order: for an even count the upper of the two middle values. 0 for an empty
// list. Reorders `values` (pass a copy to keep the order).
double median(std::vector<double>& values);

// percentile()
//
// Returns the q-th percentile (q in 0..100) of `values` with linear
// interpolation between neighbours in ascending order, pos = q/100 * (n - 1).
// 0 for an empty list. Reorders `values`.
double percentile(std::vector<double>& values, double q);

// runningMedian()
//
// Returns, for each position i, the median (as median()) of the `window`
// values at positions clamp(i + j, 0, n - 1), j = -window/2 .. window/2.
std::vector<double> runningMedian(const std::vector<double>& values, int window);

// boxSmooth()
//
// Returns each point averaged with its neighbours over a window of
// c = min(maxWindow, largest odd number <= n) points, positions clamped to
// the ends. With c <= 2 the points come back unchanged.
std::vector<Vec2> boxSmooth(const std::vector<Vec2>& points, int maxWindow);

// centralTangents()
//
// Returns the central-difference tangent of each point (one-sided at the two
// ends, not normalised); a single point gets a zero vector.
std::vector<Vec2> centralTangents(const std::vector<Vec2>& points);

// resamplePolyline()
//
// Returns points spaced evenly by arc length along `points` (at least 2),
// about `step` apart: floor(total/step) + 1 points, at least 2, the first and
// last being the polyline's own ends.
std::vector<Vec2> resamplePolyline(const std::vector<Vec2>& points, double step);

// threePointCurvature()
//
// Returns the signed curvature of the circle through the first, middle
// (index n/2) and last points: positive when the path turns from x towards y.
// 0 for fewer than 3 points or (nearly) coincident points.
double threePointCurvature(const std::vector<Vec2>& points);

// interpolateAt()
//
// Returns ys linearly interpolated at x over ascending xs, held at the first
// and last values outside the range. 0 for empty lists.
double interpolateAt(std::span<const double> xs, std::span<const double> ys, double x);

// InterpolationCursor
//
// interpolateAt() for a run of x that never decreases, over xs that never
// decrease: the search for x's interval walks on from where the previous x
// left it, so a whole run costs the length of xs once. Gives exactly
// interpolateAt()'s values; when xs are not in order (a NaN among them) it
// falls back to interpolateAt() itself.
//
//   InterpolationCursor cursor(xs);
//   for (double x : rising) out.push_back(cursor.at(ys, x));
class InterpolationCursor {
public:
    explicit InterpolationCursor(std::span<const double> xs);

    // at()
    //
    // Returns interpolateAt(xs, ys, x). `ys` must be as long as xs; x at
    // least the x of the previous call.
    double at(std::span<const double> ys, double x);

private:
    std::span<const double> xs_;
    bool ordered_ = true;
    std::size_t next_ = 1;  // first index that may hold an xs above x
    double lastX_ = -HUGE_VAL;  // the x of the previous call
};

// geometry::smoothstep()
//
// Returns t clamped to [0, 1], eased as t*t*(3 - 2t). It lives in its own
// namespace because the renderers have a smoothstep of their own that leaves
// clamping to the caller and multiplies in another order; both link into the
// module.
namespace geometry {
double smoothstep(double t);
}

// Shortest vector that normalizeOr() still scales to unit length.
inline constexpr double kNormalizeMin = 1e-15;

// normalizeOr()
//
// Returns v scaled to unit length, or (1, 0) when |v| <= 1e-15. Inline: the
// tails and chain walks call it at every step.
inline Vec2 normalizeOr(Vec2 v)
{
    const double len = length(v);
    if (len > kNormalizeMin) return v / len;
    return {1.0, 0.0};
}

// Whether `v` is neither NaN nor a negative zero. Among such values < is a
// total order and equal values have equal bits, so every exact selection
// picks the same bits from them as a sort does.
inline bool ordersTotally(double v) { return v == v && !(v == 0.0 && std::signbit(v)); }

// Below this magnitude an angle's cosine rounds to 1 and its sine to the
// angle itself (the terms left out are under half an ulp); the maths
// libraries of both builds return exactly those.
inline constexpr double kTinyAngle = 0x1p-27;

// rotate()
//
// Returns v turned by `angle` radians from x towards y: (x cos - y sin,
// x sin + y cos). Inline, and without the library's sine and cosine for
// angles below kTinyAngle, which give the same: a tail's fading curvature
// turns it by such angles for most of its length, and a straight row's walk
// by none.
inline Vec2 rotate(Vec2 v, double angle)
{
    double c = 1.0, s = angle;
    if (!(std::abs(angle) < kTinyAngle)) {
        c = std::cos(angle);
        s = std::sin(angle);
    }
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
