#include "render/curves.h"

#include <algorithm>

namespace {

// Flow Through floors: a trail of at least 2 % of the line, measured
// against a visible range of at least 5 % of the line.
constexpr double kMinTrailLength = 0.02;
constexpr double kMinRangeLength = 0.05;

// Draw On fades in over the first 8 % of a line's eased progress; Draw Off
// and Flow Through fade out over the last 15 %.
constexpr double kFadeInSpan = 0.08;
constexpr double kFadeOutStart = 0.85;
constexpr double kFadeOutSpan = 0.15;

}  // namespace

double ease(int type, double x) {
    x = clamp01(x);
    switch (type) {
        case 1: {
            const double m = 1.0 - x;
            return 1.0 - m * m * m;
        }
        case 2: {
            if (x < 0.5) return 4.0 * x * x * x;
            const double m = 2.0 - 2.0 * x;
            return 1.0 - m * m * m / 2.0;
        }
        case 3:
            return x * x * x;
        default:
            return x;
    }
}

RevealWindow revealWindow(int mode, double c, double rangeLength, double trailLength,
                          bool rightToLeft) {
    RevealWindow w;
    switch (mode) {
        case 1:
            w.lo = 0.0;
            w.hi = c;
            break;
        case 2:
            w.lo = c;
            w.hi = 1.0;
            break;
        case 3: {
            const double k =
                std::max(trailLength, kMinTrailLength) / std::max(rangeLength, kMinRangeLength);
            const double h = (k + 1.0) * c;
            w.lo = std::max(h - k, 0.0);
            w.hi = std::min(h, 1.0);
            break;
        }
        default:
            w.lo = 0.0;
            w.hi = 1.0;
            break;
    }
    if (rightToLeft) {
        const double lo = w.lo;
        w.lo = 1.0 - w.hi;
        w.hi = 1.0 - lo;
    }
    if (mode == 1) {
        w.fade = smoothstep(clamp01(c / kFadeInSpan));
    } else if (mode == 2 || mode == 3) {
        w.fade = 1.0 - smoothstep(clamp01((c - kFadeOutStart) / kFadeOutSpan));
    } else {
        w.fade = 1.0;
    }
    return w;
}
