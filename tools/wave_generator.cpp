// wave_generator OUTPUT.blob
//
// Builds the built-in wave and writes it as an artwork blob. The wave is a
// rolling surface seen in perspective: 141 lines run from the foreground into
// the distance, fanning out towards the viewer and gathering towards the far
// side, so that the dots of every line tighten and shrink along it. The
// result depends only on this file: no clock, no random device, and the same
// arithmetic on every run.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/blob.h"
#include "tools/output_file.h"

namespace {

constexpr int kLineCount = 141;
constexpr int kTotalDots = 57'348;
constexpr int kTotalPoints = 123'631;
constexpr int kMinPoints = 606;
constexpr int kMaxPoints = 1'050;
constexpr int kMinDots = 12;
constexpr int kMaxDots = 662;

// Header and artboard of the shipped wave.
const float kAspect = std::bit_cast<float>(0x3F2AC11Du);   // 0.667009175
const float kSpacing = std::bit_cast<float>(0x3B02A972u);  // 0.00199374231
constexpr float kArtboardLeft = 0.00121219538f;
constexpr float kArtboardTop = 0.00177575985f;
constexpr float kArtboardWidth = 0.996871173f;
constexpr float kArtboardHeight = 0.664580762f;

// Where dots may lie, in artwork units.
constexpr double kDotLeft = 0.0013;
constexpr double kDotRight = 0.9978;
constexpr double kDotTop = 0.0019;
constexpr double kDotBottom = 0.6655;

constexpr double kMinRadius = 0.000665;
constexpr double kMaxRadius = 0.00199;

// How far the path keeps going beyond the last dot, and how fast the flow
// weight falls off on both sides of the dotted stretch (artwork units).
constexpr double kFarTail = 0.05;
constexpr double kWeightFalloff = 0.12;

constexpr double kPi = std::numbers::pi;

struct Vec3 {
    double x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalised(Vec3 a)
{
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? (1.0 / n) * a : Vec3{0, 0, 1};
}

double smoothstep(double e0, double e1, double v)
{
    const double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The surface: across (-1 .. 1, one value per line) and depth (0 near .. 1
// far) map to a point in camera space, x right, y down, z into the screen.
constexpr double kDepthToDistance = 3.2;  // eye distance gained per unit of depth

Vec3 surfacePoint(double across, double depth)
{
    const double z = 1.0 + kDepthToDistance * depth;  // distance from the eye
    // The surface widens as it recedes, so that the far ends of the lines
    // spread along the rim instead of meeting in one point, and it drifts to
    // the right, so that the lines sweep up and across the frame.
    const double x = across * (1.1 + 0.8 * depth) + 0.9 * depth + 0.3 * depth * depth - 0.05;
    // Rolling swell: a long wave travelling across the lines and a shorter
    // one along them, so neighbouring lines ride slightly different crests.
    // It calms down in the distance, where the surface rises gently to the
    // rim: a swell there would fold the far side back over the crest.
    const double calm = 1.0 - smoothstep(0.3, 1.2, depth);
    const double swell = calm * (0.14 * std::sin(2.0 * kPi * (0.55 * depth + 0.32 * across + 0.15)) +
                                 0.04 * std::sin(2.0 * kPi * (1.7 * depth - 0.45 * across + 0.3)) +
                                 0.03 * std::sin(2.0 * kPi * (3.1 * depth + 1.3 * across)));
    // The eye sits 0.42 above the near edge; the edges of the fan dip a
    // little below the middle up close, which carries them to the frame's
    // lower corners.
    const double y = 0.42 - 0.08 * depth + swell + 0.1 * across * across * (1.0 - depth);
    return {x, y, z};
}

// Perspective projection into artwork units (width 1, height kAspect). The
// horizon lies above the top of a 16:9 frame, so that the far rim of the
// wave, its crest, sits in the frame's upper third.
struct Screen {
    double x, y;
};

Screen project(Vec3 p)
{
    constexpr double kFocal = 0.62;
    return {0.40 + kFocal * p.x / p.z, 0.13 + 1.45 * kFocal * p.y / p.z};
}

double screenDistance(Screen a, Screen b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool insideDotArea(Screen s)
{
    return s.x >= kDotLeft && s.x <= kDotRight && s.y >= kDotTop && s.y <= kDotBottom;
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Deep navy in the distance through blue and electric blue to cyan up
// close; a few lines carry gold or violet instead.
Rgb lineColour(int line, double nearness, double across)
{
    constexpr std::array<Rgb, 4> ramp = {{{0.03, 0.10, 0.30},
                                          {0.05, 0.25, 0.75},
                                          {0.12, 0.50, 1.00},
                                          {0.35, 0.90, 1.00}}};
    const double glow = std::clamp(nearness * (1.0 - 0.35 * std::abs(across)), 0.0, 1.0) * 3.0;
    const int band = std::min(static_cast<int>(glow), 2);
    Rgb c = mix(ramp[band], ramp[band + 1], glow - band);
    if (line == 38 || line == 71 || line == 72 || line == 109) {
        c = mix(c, {1.0, 0.74, 0.25}, 0.85 * (0.4 + 0.6 * nearness));  // gold
    } else if (line == 52 || line == 92 || line == 127) {
        c = mix(c, {0.62, 0.32, 1.0}, 0.8 * (0.4 + 0.6 * nearness));  // violet
    }
    return c;
}

// Integer counts with a given total, each within [lo, hi]: the smallest
// weight gets lo, the largest hi, and those between follow
// lo + (hi - lo) * share^gamma, with gamma chosen to meet the total; the last
// few units of rounding go to lines strictly inside the range.
std::vector<int> apportion(const std::vector<double>& weights, int total, int lo, int hi)
{
    const auto [minIt, maxIt] = std::minmax_element(weights.begin(), weights.end());
    const double wMin = *minIt;
    const double wMax = *maxIt;
    std::vector<int> counts(weights.size());
    auto fill = [&](double gamma) {
        long sum = 0;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            const double share = wMax > wMin ? (weights[i] - wMin) / (wMax - wMin) : 1.0;
            counts[i] = lo + static_cast<int>(std::floor((hi - lo) * std::pow(share, gamma)));
            sum += counts[i];
        }
        return sum;
    };
    double gammaLo = 0.01;  // large sums
    double gammaHi = 100.0; // small sums
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double gamma = std::sqrt(gammaLo * gammaHi);
        (fill(gamma) > total ? gammaLo : gammaHi) = gamma;
    }
    long sum = fill(gammaHi);
    for (std::size_t i = 0; sum < total; i = (i + 1) % counts.size()) {
        if (counts[i] > lo && counts[i] < hi) {
            ++counts[i];
            ++sum;
        }
    }
    return counts;
}

// Where line `i` lies across the surface, -1 .. 1. The lines sit closer in
// the middle and wider apart at the edges, where perspective squeezes them
// together on screen.
double acrossOf(int i)
{
    const double t = -1.0 + 2.0 * i / (kLineCount - 1);
    return t * (0.8 + 0.2 * t * t);
}

// A line traced densely over depth, with its running screen arc length.
struct Trace {
    std::vector<double> depth;
    std::vector<Screen> screen;
    std::vector<double> arc;
};

// In front of the near edge: the path's lead-in. It reaches close to the eye
// (distance 0.2), where the line leaves the frame quickly, so that even the
// longest lead-in lies on the trace and never needs extrapolating past it.
constexpr double kTraceNear = -0.25;
constexpr double kTraceFar = 1.8;
constexpr int kTraceSteps = 8'000;

Trace traceLine(double across)
{
    Trace t;
    double arc = 0.0;
    for (int k = 0; k <= kTraceSteps; ++k) {
        const double depth = kTraceNear + (kTraceFar - kTraceNear) * k / kTraceSteps;
        const Screen s = project(surfacePoint(across, depth));
        if (!t.screen.empty()) {
            arc += screenDistance(t.screen.back(), s);
        }
        t.depth.push_back(depth);
        t.screen.push_back(s);
        t.arc.push_back(arc);
    }
    return t;
}

// Depth at arc length `a` along the trace, by linear interpolation; beyond
// the ends it extrapolates along the end segments.
double depthAtArc(const Trace& t, double a)
{
    auto it = std::lower_bound(t.arc.begin(), t.arc.end(), a);
    std::size_t hi = std::clamp<std::size_t>(it - t.arc.begin(), 1, t.arc.size() - 1);
    const std::size_t lo = hi - 1;
    const double f = (a - t.arc[lo]) / (t.arc[hi] - t.arc[lo]);
    return t.depth[lo] + f * (t.depth[hi] - t.depth[lo]);
}

double arcAtDepth(const Trace& t, double depth)
{
    const double f = (depth - kTraceNear) / (kTraceFar - kTraceNear) * kTraceSteps;
    const std::size_t lo = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(f, 0.0)), 0,
                                                   kTraceSteps - 1);
    return t.arc[lo] + (f - lo) * (t.arc[lo + 1] - t.arc[lo]);
}

// The stretch of depths over which the line's points stay inside the dot area.
struct Stretch {
    double nearDepth = 0, farDepth = 0;
    bool found = false;
};

Stretch visibleStretch(const Trace& t)
{
    Stretch s;
    std::size_t bestStart = 0, bestLength = 0, start = 0;
    bool inside = false;
    for (std::size_t k = 0; k < t.screen.size(); ++k) {
        const bool now = t.depth[k] >= 0.0 && insideDotArea(t.screen[k]);
        if (now && !inside) {
            start = k;
        }
        if (!now && inside && k - start > bestLength) {
            bestStart = start;
            bestLength = k - start;
        }
        inside = now;
    }
    if (inside && t.screen.size() - start > bestLength) {
        bestStart = start;
        bestLength = t.screen.size() - start;
    }
    if (bestLength >= 2) {
        s.nearDepth = t.depth[bestStart];
        s.farDepth = t.depth[bestStart + bestLength - 1];
        s.found = true;
    }
    return s;
}

constexpr double kDeepest = 1.6;  // depth span of the middle line

// Dots are evenly spaced in the march coordinate, which blends depth with
// the log of the distance from the eye. Even steps in depth alone would crowd
// the far dots into solid strokes; even steps in log distance keep their
// screen spacing shrinking with their size.
double marchOf(double depth)
{
    constexpr double kLogShare = 0.8;
    const double logPart = std::log(1.0 + kDepthToDistance * depth) /
                           std::log(1.0 + kDepthToDistance * kDeepest) * kDeepest;
    return (1.0 - kLogShare) * depth + kLogShare * logPart;
}

double depthOfMarch(double m)
{
    double lo = kTraceNear, hi = 2.0 * kTraceFar;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (marchOf(mid) < m ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: wave_generator OUTPUT.blob OUTPUT.hash\n", stderr);
        return 2;
    }

    // Dots sit at one even march step on every line, so on screen they
    // tighten as a line recedes. The middle line runs deepest, with kMaxDots
    // dots; towards the edges of the fan the lines stop sooner, down to
    // kMinDots, which arches the far rim. The arch's shape is chosen so that
    // all lines together carry exactly kTotalDots.
    const double depthStep = kDeepest / (kMaxDots - 1);
    std::vector<Trace> traces;
    std::vector<Stretch> stretches;
    for (int i = 0; i < kLineCount; ++i) {
        traces.push_back(traceLine(acrossOf(i)));
        stretches.push_back(visibleStretch(traces.back()));
    }
    std::vector<int> dotCounts(kLineCount);
    auto countDots = [&](double archPower) {
        constexpr double kRimShare = (kMinDots - 0.5) / (kMaxDots - 1);
        int sum = 0;
        for (int i = 0; i < kLineCount; ++i) {
            const double across = -1.0 + 2.0 * i / (kLineCount - 1);  // even: a smooth rim
            const double reach = kRimShare + (1.0 - kRimShare) * (1.0 - std::pow(std::abs(across), archPower));
            dotCounts[i] = 1 + static_cast<int>(reach * (kMaxDots - 1));
            sum += dotCounts[i];
        }
        return sum;
    };
    double powerLo = 0.1;  // few dots
    double powerHi = 10.0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double mid = 0.5 * (powerLo + powerHi);
        (countDots(mid) > kTotalDots ? powerHi : powerLo) = mid;
    }
    for (int sum = countDots(powerLo), i = 1; sum < kTotalDots; i = (i + 7) % kLineCount) {
        if (dotCounts[i] > kMinDots && dotCounts[i] < kMaxDots) {
            ++dotCounts[i];
            ++sum;
        }
    }
    std::vector<double> pointWeights;
    for (int i = 0; i < kLineCount; ++i) {
        pointWeights.push_back(std::cos(0.5 * kPi * (-1.0 + 2.0 * i / (kLineCount - 1))));
    }
    const std::vector<int> pointCounts = apportion(pointWeights, kTotalPoints, kMinPoints, kMaxPoints);

    Artwork art;
    art.aspect = kAspect;
    art.spacing = kSpacing;
    art.hasArtboard = true;
    art.artboardLeft = kArtboardLeft;
    art.artboardTop = kArtboardTop;
    art.artboardWidth = kArtboardWidth;
    art.artboardHeight = kArtboardHeight;

    const double spacing = kSpacing;
    for (int i = 0; i < kLineCount; ++i) {
        const double across = acrossOf(i);
        const Trace& trace = traces[i];
        const Stretch& stretch = stretches[i];
        const int dots = dotCounts[i];
        const int points = pointCounts[i];

        // Dots are evenly spaced in the march coordinate, so on screen they
        // tighten as the line recedes. Their arc positions are measured from the path start,
        // which lies `points` samples before the far end of the path.
        const double nearMarch = marchOf(stretch.nearDepth);
        const double extent = marchOf(stretch.farDepth) - nearMarch;
        const double step = std::min(depthStep, extent / (dots - 1));
        const double farDepth = depthOfMarch(nearMarch + (dots - 1) * step);
        const double farArc = arcAtDepth(trace, farDepth);
        const double nearArc = arcAtDepth(trace, stretch.nearDepth);
        const double pathEnd = farArc + kFarTail;
        const double pathStart = pathEnd - (points - 1) * spacing;

        ArtLine line;
        line.firstPoint = static_cast<std::int32_t>(art.pathPoints.size());
        line.pointCount = points;
        line.visibleStart = static_cast<float>(nearArc - pathStart);
        line.visibleEnd = static_cast<float>(farArc - pathStart);

        for (int k = 0; k < points; ++k) {
            const double a = pathStart + k * spacing;
            const double depth = depthAtArc(trace, a);
            const Vec3 p = surfacePoint(across, depth);
            const Screen s = project(p);
            const Screen ahead = project(surfacePoint(across, depthOfMarch(marchOf(depth) + step)));
            const Vec3 du = surfacePoint(across, depth + 1e-4) - surfacePoint(across, depth - 1e-4);
            const Vec3 dv = surfacePoint(across + 1e-4, depth) - surfacePoint(across - 1e-4, depth);
            const Vec3 n = normalised(cross(du, dv));
            PathPoint pp;
            pp.x = static_cast<float>(s.x);
            pp.y = static_cast<float>(s.y);
            pp.normalZ = static_cast<float>(std::abs(n.z));
            pp.pitch = static_cast<float>(screenDistance(s, ahead));
            const double outside = std::max(nearArc - a, a - farArc);
            pp.continueWeight = static_cast<float>(1.0 - smoothstep(0.0, kWeightFalloff, outside));
            art.pathPoints.push_back(pp);
        }

        for (int k = 0; k < dots; ++k) {
            const double depth = depthOfMarch(nearMarch + k * step);
            const Vec3 p = surfacePoint(across, depth);
            const Screen s = project(p);
            const Screen next = project(surfacePoint(across, depth + 1e-4));
            const double nearness = 1.0 - depth;
            ArtDot dot;
            dot.x = static_cast<float>(std::clamp(s.x, kDotLeft, kDotRight));
            dot.y = static_cast<float>(std::clamp(s.y, kDotTop, kDotBottom));
            dot.radius = static_cast<float>(
                kMinRadius + (kMaxRadius - kMinRadius) * std::pow(std::clamp(nearness, 0.0, 1.0), 3.0));
            const Rgb c = lineColour(i, nearness, across);
            dot.color = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 1.0f};
            dot.lineFraction = dots > 1 ? static_cast<float>(k) / (dots - 1) : 0.0f;
            const double tx = next.x - s.x;
            const double ty = next.y - s.y;
            const double tl = std::hypot(tx, ty);
            const Vec3 fibre = normalised({tl > 0 ? tx / tl : 1.0, tl > 0 ? ty / tl : 0.0,
                                           0.4 * std::sin(2.0 * kPi * (depth + 0.5 * across))});
            dot.normal = {static_cast<float>(fibre.x), static_cast<float>(fibre.y),
                          static_cast<float>(fibre.z)};
            dot.arcPos = static_cast<float>(arcAtDepth(trace, depth) - pathStart);
            dot.line = i;
            art.dots.push_back(dot);
        }
        art.lines.push_back(line);
    }

    const std::vector<std::uint8_t> bytes = encodeArtworkBlob(art);
    if (!writeOutputFile(argv[1], bytes.data(), bytes.size())) {
        std::perror(argv[1]);
        return 1;
    }

    // The blob's content hash, eight bytes with the lowest first, so that the
    // library knows it without hashing megabytes at every start.
    const std::uint64_t hash = artworkBlobHash(bytes.data(), bytes.size());
    std::uint8_t hashBytes[8];
    for (int i = 0; i < 8; ++i) hashBytes[i] = static_cast<std::uint8_t>(hash >> (8 * i));
    if (!writeOutputFile(argv[2], hashBytes, sizeof hashBytes)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
