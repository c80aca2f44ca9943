/*
 * Builds a fan of curved lines, each a rise to a junction followed by a tail. A line's place in
 * the fan selects a blend of two keyframe rows, and that profile shapes two cubics, which are
 * joined, optionally wobbled and resampled at equal arc-length steps. With the light on, a second
 * curve slightly further along the fan is built from the same random state, and normals come from
 * the surface between the two. All choices of a line come from one state seeded by its index, so
 * the order and number of draws are part of the result: an added or moved draw changes everything
 * after it.
 */
#include "render/procedural_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "render/curves.h"
#include "render/line_random.h"

namespace {

// ---------------------------------------------------------------------------
// Shape table
// ---------------------------------------------------------------------------

constexpr int kProfileKeys = 5;
// Leaves out the position row at index 0, hence the + 1 in the sizes of the table and of the field
// list.
constexpr int kProfileColumns = 18;

// The keyframe rows, one line per column of LineProfile (position first),
// one entry per row.
constexpr double kProfileTable[kProfileColumns + 1][kProfileKeys] = {
    {0.0, 0.3, 0.55, 0.8, 1.0},                    // position
    {-0.06, -0.06, -0.06, 0.12, 0.52},             // startX
    {0.06, 0.42, 0.86, 1.25, 1.35},                // startY
    {1.0, 1.0, 1.0, 1.0, 1.0},                     // startDirX
    {-0.14, -0.6, -0.62, -0.7, -1.1},              // startDirY
    {0.42, 0.4, 0.34, 0.3, 0.25},                  // startHandle
    {0.64, 0.705, 0.76, 0.83, 0.9},                // junctionX
    {0.3, 0.385, 0.47, 0.59, 0.72},                // junctionY
    {1.0, 1.0, 1.0, 1.0, 1.0},                     // junctionDirX
    {1.5, 1.3, 0.2, 0.1, 0.05},                    // junctionDirY
    {0.38, 0.34, 0.14, 0.1, 0.06},                 // junctionHandle
    {1.0, 1.0, 1.0, 1.0, 1.0},                     // tailDirX
    {-0.78, -1.1, -1.55, -1.9, -2.3},              // tailDirY
    {0.17, 0.2, 0.165, 0.125, 0.09},               // tailExtent
    {0.00095, 0.00125, 0.00185, 0.0023, 0.0026},   // riseSizeStart
    {0.00125, 0.0013, 0.00128, 0.00135, 0.0014},   // junctionSize
    {0.00135, 0.0014, 0.00138, 0.0014, 0.00145},   // tailSizeEnd
    {0.56, 0.66, 0.86, 0.92, 0.97},                // spacingTighten
    {0.0026, 0.0022, 0.0008, 0.0002, 0.0},         // tailBlur
};

// Entry j must name the field that row j of kProfileTable holds. Both are matched by index alone
// and every field is a double, so a swapped pair would still compile and silently mix up the
// shapes.
constexpr double LineProfile::* kProfileFields[kProfileColumns + 1] = {
    &LineProfile::position,      &LineProfile::startX,        &LineProfile::startY,
    &LineProfile::startDirX,     &LineProfile::startDirY,     &LineProfile::startHandle,
    &LineProfile::junctionX,     &LineProfile::junctionY,     &LineProfile::junctionDirX,
    &LineProfile::junctionDirY,  &LineProfile::junctionHandle, &LineProfile::tailDirX,
    &LineProfile::tailDirY,      &LineProfile::tailExtent,    &LineProfile::riseSizeStart,
    &LineProfile::junctionSize,  &LineProfile::tailSizeEnd,   &LineProfile::spacingTighten,
    &LineProfile::tailBlur,
};

// ---------------------------------------------------------------------------
// Constants of the generator
// ---------------------------------------------------------------------------

// Points of each cubic: the rise at i/400 for i = 0..400, the tail at j/400
// for j = 1..400; 801 polyline points in all.
constexpr int kCurveSegments = 400;
constexpr int kPolylinePoints = 2 * kCurveSegments + 1;
constexpr int kPolylineReserve = kPolylinePoints + 1;

// Directions shorter than this fall back to +x.
constexpr double kMinDirectionLength = 1e-12;
// Floors of the rise and tail fractions in sampleLineProfile.
constexpr double kMinProfileFraction = 1e-6;
// Size floor of the relief height in the normals and shading.
constexpr double kMinReliefSize = 1e-5;
// Relief height per unit of "Surface Relief", in procedural-space units.
constexpr double kReliefScale = 0.00125;

// Distance along the fan between a line and the neighbour its normals are
// built against.
constexpr double kNeighbourOffset = 0.012;

// Pick weights of the eight palette colours; "Near Black" (index 1) is
// scaled by "Dark Lines".
constexpr std::array<double, kPaletteSize> kPaletteWeights = {0.17, 0.11, 0.16, 0.10,
                                                              0.13, 0.12, 0.13, 0.08};
constexpr int kNearBlack = 1;

// Weighted sum of the four control points. At t = 0 and t = 1 all weights but one are zero, so the
// curve starts exactly on p0 and ends exactly on p3, which lets the rise and the tail share the
// junction point.
Vec2 cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, double t) {
    const double mt = 1.0 - t;
    const double a = mt * mt * mt;
    const double b = 3.0 * mt * mt * t;
    const double c = 3.0 * mt * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Cumulative arc lengths of `pts` into `cum` (cum[0] = 0).
void cumulativeLengths(const std::vector<Vec2>& pts, std::vector<double>& cum) {
    // `pts` must not be empty, since cum[0] is written unconditionally. A second call with the
    // same `cum` overwrites the earlier lengths.
    cum.resize(pts.size());
    double total = 0.0;
    cum[0] = 0.0;
    for (std::size_t k = 1; k < pts.size(); ++k) {
        total += length(pts[k] - pts[k - 1]);
        cum[k] = total;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Profiles
// ---------------------------------------------------------------------------

LineProfile interpolateProfile(double position) {
    const double p = clamp01(position);
    // Finds the pair of keys around p. b stops at 3, so key b + 1 exists even for p = 1. A p equal
    // to a key stays in the segment that ends there: 0.3 gives b = 0 and c = 1, while 0.4 gives b
    // = 1 and c = 0.1 / 0.25 = 0.4.
    int b = 0;
    while (b < kProfileKeys - 2 && p > kProfileTable[0][b + 1]) ++b;
    const double key0 = kProfileTable[0][b];
    const double key1 = kProfileTable[0][b + 1];
    const double c = (p - key0) / (key1 - key0);
    const double d = clamp01(c);
    // The mean of an eased and a linear fraction, so that shapes ease near the keys without coming
    // to a standstill there.
    const double weight = smoothstep(d) * 0.5 + c * 0.5;

    LineProfile out;
    for (int j = 1; j <= kProfileColumns; ++j) {
        const double v0 = kProfileTable[j][b];
        const double v1 = kProfileTable[j][b + 1];
        out.*kProfileFields[j] = v0 + (v1 - v0) * weight;
    }
    out.position = p;
    return out;
}

// t is a fraction of the whole arc length. Each branch rescales it to its own u from 0 to 1, and
// both give junctionSize at the junction, so the dot size has no jump there. The floors keep the
// divisions finite when one part has almost no length.
DotSample sampleLineProfile(const ProceduralLine& line, double t) {
    const double r = line.riseFraction;
    const LineProfile& P = line.profile;
    DotSample s;
    if (t >= r) {
        const double u = (t - r) / std::max(1.0 - r, kMinProfileFraction);
        s.size = P.junctionSize + (P.tailSizeEnd - P.junctionSize) * u;
        s.spacing = 0.28;
        s.blur = u * u * P.tailBlur;
        s.brightness = 1.0 - 0.1 * u;
    } else {
        const double u = t / std::max(r, kMinProfileFraction);
        s.size = P.riseSizeStart + (P.junctionSize - P.riseSizeStart) * std::pow(u, 1.6);
        // Dots stay widely spaced until u reaches spacingTighten, then close up towards the
        // junction. With 0.56, u = 0.78 gives k = 0.22 / 0.44 = 0.5. The table's largest value is
        // 0.97, so the divisor stays above zero.
        const double k = clamp01((u - P.spacingTighten) / (1.0 - P.spacingTighten));
        s.spacing = 1.95 - smoothstep(k) * 1.65;
        s.blur = 0.0;
        s.brightness = 0.9 + smoothstep(clamp01((u - 0.35) / 0.6)) * (1.0 - 0.9);
    }
    return s;
}

// Expresses the relief height in dot sizes, so thinner stretches stand higher: with "Surface
// Relief" at 1, a dot of size 0.00125 gives 1.0 and one of 0.0025 gives 0.5.
double dotRelief(const RenderSettings& settings, const ProceduralLine& line, double u) {
    const double zr = settings.surfaceRelief * kReliefScale;
    return zr / std::max(sampleLineProfile(line, u).size, kMinReliefSize);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void buildLineGeometry(const RenderSettings& settings, const LineProfile& P, std::uint64_t& state,
                       ProceduralLine& line) {
    constexpr double H = kProceduralHeight;
    constexpr Vec2 kPlusX{1.0, 0.0};

    const Vec2 J{P.junctionX, H * P.junctionY};
    // The spread scales the start's offset from the junction: 1 keeps the profile's start, 0 pulls
    // it onto the junction. The handles below are multiples of D and shrink with it, so the rise
    // keeps its proportions.
    const Vec2 S0 = J + Vec2{P.startX - J.x, H * P.startY - J.y} * settings.dottedSpread;
    const double D = length(S0 - J);

    const Vec2 a = normalizeOr({P.startDirX, H * P.startDirY}, kMinDirectionLength, kPlusX);
    const Vec2 b = normalizeOr({P.junctionDirX, H * P.junctionDirY}, kMinDirectionLength, kPlusX);
    const Vec2 tail = normalizeOr({P.tailDirX, H * P.tailDirY}, kMinDirectionLength, kPlusX);
    const double C = tail.x;
    const double B = tail.y;

    // The first of four draws that each call takes whatever the settings; callers rely on that
    // fixed count.
    const double rEnd = nextRandom(state);
    // The draw can only shorten the tail, by at most 32% at an end variation of 1. A draw of 0.5
    // then gives a factor of about 0.80.
    const double E = (1.0 - settings.endVariation * 0.32 * std::pow(rEnd, 0.7)) *
                     (settings.riseLength * P.tailExtent);
    // E is the horizontal reach, and B / C carries the end point along the tail direction. C is
    // above zero because tailDirX is 1 in every key.
    const Vec2 T{J.x + E, J.y + (B / C) * E};
    const double L = length(T - J);

    std::vector<Vec2> pts;
    pts.reserve(kPolylineReserve);
    const Vec2 h1 = S0 + a * (D * P.startHandle);
    const Vec2 h2 = J - b * (D * P.junctionHandle);
    for (int i = 0; i <= kCurveSegments; ++i) {
        pts.push_back(cubic(S0, h1, h2, J, static_cast<double>(i) / kCurveSegments));
    }
    // The tail leaves the junction nearly level, with only 0.15 of the rise's vertical direction:
    // b.y = 0.6 gives a slope of 0.09.
    const Vec2 t1 = J + normalizeOr({1.0, 0.15 * b.y}, kMinDirectionLength, kPlusX) * (0.3 * L);
    const Vec2 t2 = T - Vec2{C, B} * (0.4 * L);
    // Starts at 1 because the rise has already added the junction, at index kCurveSegments. A
    // duplicate would shift every later index.
    for (int j = 1; j <= kCurveSegments; ++j) {
        pts.push_back(cubic(J, t1, t2, T, static_cast<double>(j) / kCurveSegments));
    }

    std::vector<double> cum;
    cumulativeLengths(pts, cum);
    double total = cum.back();
    double junction = cum[kCurveSegments];

    // Three draws for the wobble, taken even without wobble so that a line's
    // draw count, and with it every later colour and timing, does not depend
    // on the wobble amount.
    const double r1 = nextRandom(state);
    const double r2 = nextRandom(state);
    const double r3 = nextRandom(state);
    if (settings.wobble > 0.0 && total > 0.0) {
        const double phi1 = 2.0 * std::numbers::pi * r1;
        const double phi2 = 2.0 * std::numbers::pi * r2;
        const double amp = 0.4 + 0.6 * r3;
        const double ev = settings.wobbleEvolution;
        const double zj = junction / total;
        // The offsets go into a copy because each direction is taken from both neighbours, which
        // must still be at their unmoved places.
        std::vector<Vec2> moved = pts;
        for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
            // The two waves shift in opposite directions as the evolution grows, so the pattern
            // changes shape instead of merely sliding along the line.
            const double z = cum[k] / total;
            const double wave = 0.4 * std::sin(17.0 * z + phi2 - 1.37 * ev) +
                                0.6 * std::sin(9.0 * z + phi1 + ev);
            // The taper reaches 0 at the junction: only the rise wobbles.
            const double taper = zj > z ? 1.0 - z / zj : 0.0;
            // The wave and amp factors do not exceed 1, so a point moves by at most 0.012 times
            // the wobble.
            const double w = wave * amp * taper * 0.012 * settings.wobble;
            const double dx = pts[k + 1].x - pts[k - 1].x;
            const double dy = pts[k + 1].y - pts[k - 1].y;
            const double n = std::sqrt(dx * dx + dy * dy);
            // Where the neighbours coincide there is no direction to be perpendicular to, so the
            // point moves vertically.
            if (n <= kMinDirectionLength) {
                moved[k].y = pts[k].y + w;
            } else {
                moved[k].x = pts[k].x - w * dy / n;
                moved[k].y = pts[k].y + w * dx / n;
            }
        }
        pts.swap(moved);
        // Moving the points changed the lengths, and the resampling needs sums that match them.
        // The junction keeps its index, so its new distance is read from the same place.
        cumulativeLengths(pts, cum);
        total = cum.back();
        junction = cum[kCurveSegments];
    }

    // Resample at equal arc-length steps.
    line.points.resize(kLineSampleCount);
    // Targets only grow, so k never has to go back and one pass serves all samples. k stops at
    // last - 1, which keeps cum[k + 1] in range even if rounding puts the final target just past
    // the total.
    const std::size_t last = pts.size() - 1;
    std::size_t k = 0;
    for (int l = 0; l <= kLineSampleSegments; ++l) {
        const double target = l * total / kLineSampleSegments;
        while (k + 1 < last && target > cum[k + 1]) ++k;
        const double seg = cum[k + 1] - cum[k];
        // Coinciding points give a segment of zero length; the sample then takes its first point
        // instead of dividing by zero.
        const double y = seg > 0.0 ? clamp01((target - cum[k]) / seg) : 0.0;
        line.points[l] = pts[k] + (pts[k + 1] - pts[k]) * y;
    }

    line.length = total;
    line.riseFraction = total > 0.0 ? junction / total : 0.0;
    line.profile = P;
}

void computeLineNormals(const RenderSettings& settings, ProceduralLine& line,
                        const ProceduralLine& neighbour, double sign) {
    // Both lines must already have been through buildLineGeometry(), as their points, profiles and
    // rise fractions are read here. Sample k stands for the arc-length fraction k / N on both, so
    // equal indices pair up across the fan.
    constexpr int N = kLineSampleSegments;
    const double vs = settings.verticalScale;
    const std::vector<Vec2>& p = line.points;
    const std::vector<Vec2>& q = neighbour.points;

    std::array<double, kLineSampleCount> zLine;
    std::array<double, kLineSampleCount> zNeighbour;
    for (int k = 0; k <= N; ++k) {
        const double u = static_cast<double>(k) / N;
        zLine[k] = dotRelief(settings, line, u);
        zNeighbour[k] = dotRelief(settings, neighbour, u);
    }

    line.normals.resize(kLineSampleCount);
    for (int k = 0; k <= N; ++k) {
        // The direction along the line spans two samples each way, and becomes one-sided at the
        // ends: k = 0 uses samples 0 and 2.
        const int a = std::max(k - 2, 0);
        const int b = std::min(k + 2, N);
        const Vec3 along{p[b].x - p[a].x,
                         (p[b].y - kProceduralCenterY) * vs - (p[a].y - kProceduralCenterY) * vs,
                         zLine[b] - zLine[a]};
        const Vec3 across =
            Vec3{q[k].x - p[k].x,
                 (q[k].y - kProceduralCenterY) * vs - (p[k].y - kProceduralCenterY) * vs,
                 zNeighbour[k] - zLine[k]} *
            sign;
        // The normal is perpendicular to the direction along the line and the one across to the
        // neighbour. Without relief both lie flat, so the result is (0, 0, -1), the same as the
        // fallback for directions too short to use. The flip below keeps z from being positive.
        Vec3 n = normalizeOr(cross(along, across), kMinDirectionLength, {0.0, 0.0, -1.0});
        if (n.z > 0.0) n = n * -1.0;
        line.normals[k] = n;
    }
}

// ---------------------------------------------------------------------------
// The fan
// ---------------------------------------------------------------------------

std::vector<ProceduralLine> buildProceduralLines(const RenderSettings& settings) {
    // Zero and negative counts also give one line.
    const int n = settings.lineCount < 2 ? 1 : settings.lineCount;

    std::array<double, kPaletteSize> weights = kPaletteWeights;
    // At a "Dark Lines" of 0 this colour has no weight and cannot be picked; at 1 it has its 0.11
    // of a total of 1.0.
    weights[kNearBlack] = std::max(settings.darkLines, 0.0) * kPaletteWeights[kNearBlack];
    double total = 0.0;
    for (double w : weights) total += w;

    const double SV = settings.speedVariation;
    const double RS = settings.randomStagger;
    const double F = settings.brokenLines;

    std::vector<ProceduralLine> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A state per index keeps one line's draws from disturbing those of another, however many
        // each takes.
        std::uint64_t state = lineRandomState(settings.staggerSeed, i);
        ProceduralLine line;

        // Position in the fan; "Wobble" also jitters it by up to 0.4 of a slot.
        const double rPos = nextRandom(state);
        const double d =
            clamp01(((rPos - 0.5) * 0.8 * std::min(settings.wobble, 1.0) + (i + 0.5)) / n);
        const LineProfile P = interpolateProfile(d);

        // Palette colour by weight.
        double w = nextRandom(state) * total;
        // Stays in force if rounding leaves w beyond the last weight. Otherwise each weight passed
        // is subtracted: at "Dark Lines" 1, w = 0.30 becomes 0.13, then 0.02, and picks index 2.
        int pick = kPaletteSize - 1;
        for (int j = 0; j < kPaletteSize; ++j) {
            if (w < weights[j]) {
                pick = j;
                break;
            }
            w -= weights[j];
        }
        line.color = settings.palette[pick];

        // The shade takes a draw only when this test succeeds, so changing "Dark Lines" can also
        // alter the line's later draws, its geometry included.
        const bool dark = nextRandom(state) < settings.darkLines * 0.33;
        if (dark) {
            const double shade = 0.22 + 0.23 * nextRandom(state);
            for (float& ch : line.color) ch = static_cast<float>(ch * shade);
        }

        line.opacityFactor = 0.88 + 0.12 * nextRandom(state);
        line.sizeFactor = 0.82 + 0.38 * nextRandom(state);

        // Saved before the geometry draws so that the neighbour can repeat them.
        const std::uint64_t geometryState = state;
        buildLineGeometry(settings, P, state, line);

        if (settings.lightOn) {
            // The neighbour makes the same draws as the line, from the same state.
            double dn = d + kNeighbourOffset;
            // Near the end of the fan the neighbour is taken from the other side: d = 0.995 gives
            // 1.007, so 0.983 is used. The sign passed below then reverses the across direction,
            // so that it still points towards greater positions.
            if (dn > 1.0) dn = d - kNeighbourOffset;
            // Drawing from a copy leaves `state` alone, so switching the light on changes no later
            // choice.
            std::uint64_t neighbourState = geometryState;
            ProceduralLine neighbour;
            buildLineGeometry(settings, interpolateProfile(dn), neighbourState, neighbour);
            computeLineNormals(settings, line, neighbour, d < dn ? 1.0 : -1.0);
        }

        // Broken lines: each test takes a draw, each accepted test one more.
        const double rf = line.riseFraction;
        if (F * 0.16 > nextRandom(state)) {
            line.start = (0.05 + 0.4 * nextRandom(state)) * rf;
        }
        if (F * 0.07 > nextRandom(state)) {
            // The end lies 0.25 to 0.6 of the rise beyond the start, so a line broken at both ends
            // keeps a visible stretch.
            line.end = std::min(1.0, (0.25 + 0.35 * nextRandom(state)) * rf + line.start);
        }
        if (pick == kNearBlack || dark) {
            if (nextRandom(state) < 0.65) {
                // Stops dark lines around the junction, at 0.8 to 1.02 of the rise; the minimum
                // preserves an earlier end set above.
                line.end = std::min(line.end, (0.8 + 0.22 * nextRandom(state)) * rf);
            }
        }

        // Stagger.
        const double rd = nextRandom(state);
        const double ru = nextRandom(state);
        line.duration = std::max(0.02, (1.0 - ru * SV * 0.65) * (1.0 - RS * 0.75));
        // The delay is a share of the time the duration leaves over, so with both settings in 0..1
        // the line finishes by 1. For SV = 1, RS = 0, ru = 0.5 and rd = 0.8, the duration is 0.675
        // and the delay 0.8 x 0.325 x 0.5 = 0.13.
        line.delay = rd * (1.0 - line.duration) * std::min(1.0, SV * 0.5 + RS);

        lines.push_back(std::move(line));
    }
    return lines;
}
