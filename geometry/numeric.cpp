#include "geometry/numeric.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Below this product of the three side lengths the points are treated as
// coincident and the curvature as 0.
constexpr double kCurvatureDegenerate = 1e-18;
// Windows of runningMedian() up to this many values are sorted on the stack.
constexpr std::size_t kStackWindow = 15;
// Smallest x gap that interpolateAt() divides by.
constexpr double kInterpolateMinGap = 1e-15;

// runningMedian() selects the median of windows of this width with the
// comparison network of medianOfSeven().
constexpr int kSelectedWindow = 7;

// True when every one of `values` ordersTotally(). (With both zeros present,
// which of them a selection returns depends on how it works.)
bool totallyOrdered(std::span<const double> values) {
    bool ordered = true;
    for (double v : values) ordered &= ordersTotally(v);
    return ordered;
}

// The median of seven totally ordered values by a selection network of 13
// exchanges, free of branches; runningMedian()'s test holds it to a sort.
constexpr std::array<std::array<int, 2>, 13> kMedianOfSeven = {{
    {0, 5}, {0, 3}, {1, 6}, {2, 4}, {0, 1}, {3, 5}, {2, 6}, {2, 3}, {3, 6}, {4, 5}, {1, 4}, {1, 3}, {3, 4},
}};

double medianOfSeven(std::array<double, kSelectedWindow> p) {
    for (const auto& [a, b] : kMedianOfSeven) {
        const double low = std::min(p[a], p[b]);
        p[b] = std::max(p[a], p[b]);
        p[a] = low;
    }
    return p[3];
}

std::size_t clampIndex(std::ptrdiff_t i, std::size_t n) {
    return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(n) - 1));
}

}  // namespace

double median(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

double percentile(std::vector<double>& values, double q) {
    if (values.empty()) return 0.0;
    const std::size_t n = values.size();
    const double pos = q / 100.0 * static_cast<double>(n - 1);
    const double lower = std::floor(pos);
    const std::size_t i = lower >= 0.0 ? static_cast<std::size_t>(std::min(lower, static_cast<double>(n - 1))) : 0;
    // The sorted list's elements i and i + 1, by selection where that picks
    // the same ones as the sort: a linear pass instead of n log n.
    double at = 0.0, next = 0.0;
    if (totallyOrdered(values)) {
        const auto nth = values.begin() + static_cast<std::ptrdiff_t>(i);
        std::nth_element(values.begin(), nth, values.end());
        at = *nth;
        if (i + 1 < n) next = *std::min_element(nth + 1, values.end());
    } else {
        std::sort(values.begin(), values.end());
        at = values[i];
        if (i + 1 < n) next = values[i + 1];
    }
    if (!(lower >= 0.0)) return at;
    if (i + 1 < n) return at + (pos - static_cast<double>(i)) * (next - at);
    return at;
}

std::vector<double> runningMedian(const std::vector<double>& values, int window) {
    const std::size_t n = values.size();
    const std::ptrdiff_t half = window / 2;
    std::vector<double> out(n);
    if (window == kSelectedWindow && totallyOrdered(values)) {
        constexpr std::size_t h = kSelectedWindow / 2;
        for (std::size_t i = 0; i < n; ++i) {
            std::array<double, kSelectedWindow> w;
            if (i >= h && i + h < n) {
                for (std::size_t j = 0; j < w.size(); ++j) w[j] = values[i - h + j];
            } else {
                for (std::ptrdiff_t j = -half; j <= half; ++j) {
                    w[static_cast<std::size_t>(j + half)] = values[clampIndex(static_cast<std::ptrdiff_t>(i) + j, n)];
                }
            }
            out[i] = medianOfSeven(w);
        }
        return out;
    }
    // The window's values in window order, then the same selection median()
    // makes; small windows stay on the stack.
    std::array<double, kStackWindow> stack{};
    std::vector<double> heap;
    const std::size_t width = static_cast<std::size_t>(2 * std::max<std::ptrdiff_t>(half, 0) + 1);
    if (width > stack.size()) heap.resize(width);
    double* const scratch = width > stack.size() ? heap.data() : stack.data();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t count = 0;
        for (std::ptrdiff_t j = -half; j <= half; ++j) {
            scratch[count++] = values[clampIndex(static_cast<std::ptrdiff_t>(i) + j, n)];
        }
        if (count == 0) continue;  // a negative window: median() of nothing is 0
        std::nth_element(scratch, scratch + count / 2, scratch + count);
        out[i] = scratch[count / 2];
    }
    return out;
}

std::vector<Vec2> boxSmooth(const std::vector<Vec2>& points, int maxWindow) {
    const std::size_t n = points.size();
    const std::size_t largestOdd = n % 2 == 1 ? n : (n == 0 ? 0 : n - 1);
    const std::size_t window = std::min<std::size_t>(static_cast<std::size_t>(std::max(maxWindow, 0)), largestOdd);
    if (window <= 2) return points;
    const std::size_t half = window / 2;
    std::vector<Vec2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The same sum in the same order; only the windows that reach past
        // an end need their positions clamped.
        Vec2 sum;
        if (i >= half && i + half < n) {
            for (std::size_t k = i - half; k <= i + half; ++k) sum = sum + points[k];
        } else {
            const std::ptrdiff_t h = static_cast<std::ptrdiff_t>(half);
            for (std::ptrdiff_t j = -h; j <= h; ++j) {
                sum = sum + points[clampIndex(static_cast<std::ptrdiff_t>(i) + j, n)];
            }
        }
        out[i] = sum / static_cast<double>(window);
    }
    return out;
}

std::vector<Vec2> centralTangents(const std::vector<Vec2>& points) {
    const std::size_t n = points.size();
    std::vector<Vec2> out(n);
    if (n < 2) return out;
    out[0] = points[1] - points[0];
    out[n - 1] = points[n - 1] - points[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) out[i] = (points[i + 1] - points[i - 1]) / 2.0;
    return out;
}

std::vector<Vec2> resamplePolyline(const std::vector<Vec2>& points, double step) {
    const std::size_t n = points.size();
    if (n < 2) return points;
    std::vector<double> cumulative(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) cumulative[i] = cumulative[i - 1] + length(points[i] - points[i - 1]);
    const double total = cumulative[n - 1];
    const double steps = std::floor(total / step);
    // A NaN or infinite step count (zero step, NaN input) degrades to the two ends.
    const std::size_t whole = std::isfinite(steps) && steps >= 0.0 ? static_cast<std::size_t>(steps) : 0;
    const std::size_t count = std::max<std::size_t>(whole + 1, 2);
    const double gap = whole >= 2 ? total / static_cast<double>(whole) : total;

    std::vector<Vec2> out;
    out.reserve(count);
    std::size_t i = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const double d = static_cast<double>(c) * gap;
        while (i + 2 < n && d > cumulative[i + 1]) ++i;
        const double segment = cumulative[i + 1] - cumulative[i];
        const double t = segment > 0.0 ? std::clamp((d - cumulative[i]) / segment, 0.0, 1.0) : 0.0;
        out.push_back(points[i] + t * (points[i + 1] - points[i]));
    }
    return out;
}

double threePointCurvature(const std::vector<Vec2>& points) {
    const std::size_t n = points.size();
    if (n < 3) return 0.0;
    const Vec2 a = points[0];
    const Vec2 b = points[n / 2];
    const Vec2 c = points[n - 1];
    const double product = length(c - b) * length(b - a) * length(c - a);
    if (product <= kCurvatureDegenerate) return 0.0;
    return 2.0 * cross(b - a, c - b) / product;
}

double interpolateAt(std::span<const double> xs, std::span<const double> ys, double x) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return 0.0;
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    const std::size_t j = static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.begin() + n, x) - xs.begin());
    if (j == 0 || j >= n) return ys[n - 1];  // NaN x
    const double gap = std::max(xs[j] - xs[j - 1], kInterpolateMinGap);
    return ys[j - 1] + (x - xs[j - 1]) / gap * (ys[j] - ys[j - 1]);
}

InterpolationCursor::InterpolationCursor(std::span<const double> xs) : xs_(xs) {
    for (std::size_t i = 1; i < xs.size() && ordered_; ++i) ordered_ = xs[i - 1] <= xs[i];
    if (!xs.empty()) ordered_ = ordered_ && !std::isnan(xs[0]);
}

double InterpolationCursor::at(std::span<const double> ys, double x) {
    const std::size_t n = std::min(xs_.size(), ys.size());
    if (!ordered_ || n != xs_.size() || !(x >= lastX_)) return interpolateAt(xs_, ys, x);
    lastX_ = x;
    if (n == 0) return 0.0;
    if (x <= xs_[0]) return ys[0];
    if (x >= xs_[n - 1]) return ys[n - 1];
    // The first j with xs[j] > x, as upper_bound finds it; x has not gone
    // back since the last call, so neither has j.
    std::size_t j = next_;
    while (xs_[j] <= x) ++j;
    next_ = j;
    const double gap = std::max(xs_[j] - xs_[j - 1], kInterpolateMinGap);
    return ys[j - 1] + (x - xs_[j - 1]) / gap * (ys[j] - ys[j - 1]);
}

double geometry::smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

