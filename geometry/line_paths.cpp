#include "geometry/line_paths.h"

#include <algorithm>
#include <cmath>

#include "geometry/numeric.h"

namespace {

// Widths of the neighbourhoods, in dot units: the flow the tails follow, the
// blend of tail attributes, and the reach of the continue weights.
constexpr double kFlowWidthUnits = 4.2;
constexpr double kAttributeWidthUnits = 5.3;
constexpr double kAttributeBlendUnits = 17.7;
constexpr double kContinueNearUnits = 4.2;
constexpr double kContinueFadeUnits = 8.2;
// Tails turn by at most one path step per this many dot units of radius.
constexpr double kTurnRadiusUnits = 53.0;
// Without usable flow a tail keeps this share of its curvature each step.
constexpr double kCurvatureFade = 0.93;
// Flow is followed when its weight exceeds this and it runs within
// acos(0.75) of the tail.
constexpr double kFlowMinWeight = 2.0;
constexpr double kFlowMinCos = 0.75;
// Smoothing and pitch windows over a chain's dots.
constexpr int kSmoothWindow = 9;
constexpr int kPitchWindow = 7;
constexpr double kPitchPercentile = 98.0;

struct Flow {
    Vec2 vector;
    double weight = 0.0;
};

// Sum of the sample tangents around q, each turned to agree with `reference`
// and weighted by a Gaussian of width field.flowWidth.
Flow flowAt(const SampleField& field, Vec2 q, Vec2 reference)
{
    Flow flow;
    const double twoSigma2 = 2.0 * field.flowWidth * field.flowWidth;
    field.grid.visitRange(q, 3.0 * field.flowWidth, [&](std::int32_t s, double d2) {
        Vec2 t = field.tangent[s];
        if (dot(t, reference) < 0.0) t = t * -1.0;
        const double w = std::exp(-d2 / twoSigma2);
        flow.vector = flow.vector + t * w;
        flow.weight += w;
    });
    return flow;
}

double polylineLength(std::span<const Vec2> points)
{
    double total = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) total += length(points[i] - points[i - 1]);
    return total;
}

// What pass 1 learns about a chain and pass 2 reuses: its smoothed dots,
// their unit tangents and pitches (local dot spacing) are the field's samples
// first ... first + count - 1.
struct ChainShape {
    std::size_t first = 0;
    std::size_t count = 0;
    double p98 = 1e-15;
};

double tiltOf(double pitch, double p98) { return std::clamp(pitch / p98, 0.0, 1.0); }

double normalZOf(double f) { return std::sqrt(std::max(0.0, 1.0 - f * f)); }

// Pass 1 for one chain: appends its smoothed dots with their unit tangents,
// pitches (local dot spacing) and normal z to `field`, and says where they
// went. Its own function, so that the small helpers it calls per dot are
// inlined into it.
ChainShape addChainSamples(const DotCloud& cloud, const DotChain& chain, SampleField& field)
{
    std::vector<Vec2> points;
    points.reserve(chain.size());
    for (std::int32_t k : chain) points.push_back(cloud.position[k]);
    ChainShape shape;
    const std::vector<Vec2> smoothed = boxSmooth(points, kSmoothWindow);
    const std::vector<Vec2> tangents = centralTangents(smoothed);
    shape.first = field.position.size();
    shape.count = smoothed.size();
    std::vector<double> speed;
    speed.reserve(tangents.size());
    for (std::size_t k = 0; k < smoothed.size(); ++k) {
        field.position.push_back(smoothed[k]);
        field.tangent.push_back(normalizeOr(tangents[k]));
        speed.push_back(length(tangents[k]));
    }
    const std::vector<double> pitch = runningMedian(speed, kPitchWindow);
    std::vector<double> sorted(pitch);
    shape.p98 = std::max(1e-15, percentile(sorted, kPitchPercentile));
    for (double p : pitch) {
        field.pitch.push_back(p);
        field.normalZ.push_back(normalZOf(tiltOf(p, shape.p98)));
    }
    return shape;
}

// The continue weights of one line's path points: 1 within the dotted range
// [visibleStart, visibleEnd]; on the tails, how well the point runs
// alongside parallel samples of `field`, never rising away from the dots.
void setContinueWeights(const SampleField& field, double visibleStart, double visibleEnd,
                        std::span<PathPoint> points)
{
    const std::size_t count = points.size();
    if (count == 0) return;
    const double step = field.step;
    const double reach = (kContinueNearUnits + kContinueFadeUnits) * field.unit;
    const double nearDistance = kContinueNearUnits * field.unit;
    const double fade = kContinueFadeUnits * field.unit;
    for (std::size_t l = 0; l < count; ++l) {
        const double Z = static_cast<double>(l) * step;
        if (Z >= visibleStart && Z <= visibleEnd) continue;
        const Vec2 here{points[l].x, points[l].y};
        double largestF = 0.0, total = 0.0;
        Vec2 sum;
        // The point's direction, worked out at the first sample near it:
        // most tail points have none.
        Vec2 dir;
        bool hasDir = false;
        field.grid.visitRange(here, reach, [&](std::int32_t s, double d2) {
            if (!hasDir) {
                const PathPoint& ahead = points[std::min(l + 1, count - 1)];
                const PathPoint& behind = points[l == 0 ? 0 : l - 1];
                dir = normalizeOr({static_cast<double>(ahead.x) - behind.x,
                                   static_cast<double>(ahead.y) - behind.y});
                hasDir = true;
            }
            const double A = std::clamp((std::sqrt(d2) - nearDistance) / fade, 0.0, 1.0);
            const double C = std::clamp((dot(dir, field.tangent[s]) - 0.85) / 0.12, 0.0, 1.0);
            const double E = 1.0 - geometry::smoothstep(A);
            largestF = std::max(largestF, geometry::smoothstep(C) * E);
            sum = sum + field.tangent[s] * E;
            total += E;
        });
        const double align = total > 0.0 ? length(sum) / total : 0.0;
        points[l].continueWeight = static_cast<float>(geometry::smoothstep((align - 0.8) / 0.15) * largestF);
    }
    // Monotonic fall-off from the dotted range outwards, both ways.
    const double forwardFrom = std::min(std::floor(visibleEnd / step) + 1.0, static_cast<double>(count - 1));
    float running = 1.0f;
    for (std::size_t l = static_cast<std::size_t>(std::max(forwardFrom, 0.0)); l < count; ++l) {
        running = std::min(running, points[l].continueWeight);
        points[l].continueWeight = running;
    }
    const double backwardFrom = std::max(std::ceil(visibleStart / step) - 1.0, 0.0);
    running = 1.0f;
    for (std::size_t l = static_cast<std::size_t>(std::min(backwardFrom, static_cast<double>(count - 1)));; --l) {
        running = std::min(running, points[l].continueWeight);
        points[l].continueWeight = running;
        if (l == 0) break;
    }
}

}  // namespace

std::vector<Vec2> extendTail(const SampleField& field, Vec2 start, Vec2 direction, double curvature,
                             double length)
{
    std::vector<Vec2> out{start};
    const double step = field.step;
    if (!(length > 0.0) || !(step > 0.0)) return out;
    const double turnLimit = step / (kTurnRadiusUnits * field.unit);
    const std::size_t steps = static_cast<std::size_t>(std::floor(length / step));
    out.reserve(steps + 1);

    Vec2 d = normalizeOr(direction);
    const Flow initial = flowAt(field, start, d);
    if (::length(initial.vector) >= 1e-12 && initial.weight > kFlowMinWeight) {
        d = normalizeOr(normalizeOr(initial.vector) + d);
    }
    Vec2 q = start;
    double kappa = curvature;
    for (std::size_t i = 0; i < steps; ++i) {
        const Flow flow = flowAt(field, q, d);
        double angle;
        if (::length(flow.vector) < 1e-12 || flow.weight <= kFlowMinWeight ||
            dot(normalizeOr(flow.vector), d) <= kFlowMinCos) {
            angle = kappa * step;
            kappa *= kCurvatureFade;
        } else {
            const double blend = std::min(0.04 * flow.weight, 0.25);
            const Vec2 b = normalizeOr(normalizeOr(flow.vector) * blend + d * (1.0 - blend));
            angle = std::atan2(b.y * d.x - b.x * d.y, b.x * d.x + b.y * d.y);
        }
        d = normalizeOr(rotate(d, std::clamp(angle, -turnLimit, turnLimit)));
        q = q + d * step;
        out.push_back(q);
    }
    return out;
}

std::size_t buildLines(const DotCloud& cloud, std::span<const ExportRecord> records, double unit,
                       const std::vector<DotChain>& chains, Artwork& artwork, std::vector<DotLineData>& placed,
                       std::size_t maxPathPoints)
{
    placed.resize(cloud.position.size());
    std::size_t newlyPlaced = 0;

    // Pass 1: smooth every chain and measure its dot spacing; the smoothed
    // dots of all chains form the sample field.
    SampleField field;
    field.unit = unit;
    field.flowWidth = kFlowWidthUnits * unit;
    std::vector<ChainShape> shapes(chains.size());
    std::size_t chainDots = 0;
    for (const DotChain& chain : chains) chainDots += chain.size();
    field.position.reserve(chainDots);
    field.tangent.reserve(chainDots);
    field.pitch.reserve(chainDots);
    field.normalZ.reserve(chainDots);
    for (std::size_t r = 0; r < chains.size(); ++r) shapes[r] = addChainSamples(cloud, chains[r], field);
    std::vector<std::int32_t> all(field.position.size());
    for (std::size_t s = 0; s < all.size(); ++s) all[s] = static_cast<std::int32_t>(s);
    field.grid = PointGrid::build(field.position, all, kFlowWidthUnits * unit);

    // The path step: 1.5 dot units, unless chains spanning many dot units
    // (tiny dots spread far apart) would need more points than the budget.
    std::vector<std::uint8_t> hasTails(chains.size());
    double totalArc = 0.0;
    for (std::size_t r = 0; r < chains.size(); ++r) {
        hasTails[r] = chains[r].empty() || !records[cloud.sourceIndex[chains[r].front()]].fromPath;
        const std::span<const Vec2> smoothed(field.position.data() + shapes[r].first, shapes[r].count);
        totalArc += polylineLength(smoothed) + (hasTails[r] ? 2.0 * kTailLength : 0.0);
    }
    const double reserved = 2.0 * static_cast<double>(chains.size());
    const double budget = std::max(1.0, static_cast<double>(maxPathPoints) - reserved);
    const double step = std::max(kPathStepUnits * unit, totalArc / budget);
    field.step = step;
    artwork.spacing = static_cast<float>(step);

    // Every line resamples to about its length over the step plus its two
    // ends; reserving that keeps the point list from being copied as it grows.
    const double expectedPoints = totalArc / step + 3.0 * static_cast<double>(chains.size());
    if (expectedPoints < static_cast<double>(maxPathPoints) + reserved) {
        artwork.pathPoints.reserve(artwork.pathPoints.size() + static_cast<std::size_t>(expectedPoints));
    }

    // Pass 2: tails, dots and path points of every line.
    std::vector<double> visibleStart(chains.size()), visibleEnd(chains.size());
    const double sigmaT = kAttributeWidthUnits * unit;
    for (std::size_t r = 0; r < chains.size(); ++r) {
        const DotChain& chain = chains[r];
        const ChainShape& shape = shapes[r];
        const std::span<const Vec2> p(field.position.data() + shape.first, shape.count);
        const std::span<const Vec2> unitTangent(field.tangent.data() + shape.first, shape.count);
        const std::span<const double> dotPitch(field.pitch.data() + shape.first, shape.count);
        const std::span<const double> z(field.normalZ.data() + shape.first, shape.count);
        const std::size_t n = p.size();
        if (n == 0) {
            artwork.lines.push_back({static_cast<std::int32_t>(artwork.pathPoints.size()), 0, 0.0f, -1.0f});
            visibleStart[r] = 0.0;
            visibleEnd[r] = -1.0;
            continue;
        }
        std::vector<double> arc(n, 0.0);
        for (std::size_t k = 1; k < n; ++k) arc[k] = arc[k - 1] + length(p[k] - p[k - 1]);

        const std::size_t m4 = std::min<std::size_t>(n, 4);
        const std::size_t m12 = std::min<std::size_t>(n, 12);
        const double tailLength = hasTails[r] ? kTailLength : 0.0;
        const std::vector<Vec2> endRun(p.end() - static_cast<std::ptrdiff_t>(m12), p.end());
        const std::vector<Vec2> startRun(p.rend() - static_cast<std::ptrdiff_t>(m12), p.rend());
        const std::vector<Vec2> endTail =
            extendTail(field, p[n - 1], p[n - 1] - p[n - m4], threePointCurvature(endRun), tailLength);
        const std::vector<Vec2> startTail =
            extendTail(field, p[0], p[0] - p[m4 - 1], threePointCurvature(startRun), tailLength);
        const double S = polylineLength(startTail);

        std::vector<Vec2> path(startTail.rbegin(), startTail.rend());
        path.insert(path.end(), p.begin() + 1, p.end());
        path.insert(path.end(), endTail.begin() + 1, endTail.end());
        if (path.size() < 2) path.push_back(path.back());
        const std::vector<Vec2> samples = resamplePolyline(path, step);

        std::vector<double> a(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double f = tiltOf(dotPitch[k], shape.p98);
            const Vec2 t = unitTangent[k];
            a[k] = S + arc[k];
            DotLineData& data = placed[chain[k]];
            if (data.line == -1) ++newlyPlaced;
            data.line = static_cast<std::int32_t>(r);
            data.lineFraction = n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
            data.arcPos = a[k];
            data.normal = {f * t.x, f * t.y, z[k]};
        }
        visibleStart[r] = a[0];
        visibleEnd[r] = a[n - 1];
        artwork.lines.push_back({static_cast<std::int32_t>(artwork.pathPoints.size()),
                                 static_cast<std::int32_t>(samples.size()), static_cast<float>(a[0]),
                                 static_cast<float>(a[n - 1])});

        InterpolationCursor alongDots(a);
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const double Z = static_cast<double>(k) * step;
            double pitch = 0.0, nz = 0.0;
            if (!(Z < a[0] || Z > a[n - 1])) {
                // Between the first and the last dot: along the dots. (A tail
                // takes no value from there.)
                pitch = alongDots.at(dotPitch, Z);
                nz = alongDots.at(z, Z);
            } else {
                // On a tail: blend from the end dot's values towards those of
                // the neighbourhood, the further from the dots the more.
                const bool before = Z < a[0];
                const double basePitch = before ? dotPitch[0] : dotPitch[n - 1];
                const double baseZ = before ? z[0] : z[n - 1];
                double W = 0.0, pitchSum = 0.0, zSum = 0.0;
                const double twoSigma2 = 2.0 * sigmaT * sigmaT;
                field.grid.visitRange(samples[k], 3.0 * sigmaT, [&](std::int32_t s, double d2) {
                    const double w = std::exp(-d2 / twoSigma2);
                    W += w;
                    pitchSum += w * field.pitch[s];
                    zSum += w * field.normalZ[s];
                });
                const double meanPitch = pitchSum / (W + 0.3);
                const double meanZ = zSum / (W + 0.3);
                const double away = before ? a[0] - Z : Z - a[n - 1];
                const double g = std::clamp(away / (kAttributeBlendUnits * unit), 0.0, 1.0);
                pitch = W > 0.0 && meanPitch > 0.0 ? basePitch + g * (meanPitch - basePitch) : basePitch;
                nz = W > 0.0 ? baseZ + g * (meanZ - baseZ) : baseZ;
            }
            PathPoint point;
            point.x = static_cast<float>(samples[k].x);
            point.y = static_cast<float>(samples[k].y);
            point.normalZ = static_cast<float>(std::clamp(nz, 0.0, 1.0));
            point.pitch = static_cast<float>(pitch);
            point.continueWeight = 1.0f;
            point.junctionMask = 1.0f;
            artwork.pathPoints.push_back(point);
        }
    }

    // Continue weights: a tail point keeps going where it runs alongside
    // parallel samples of the field, and the weight never rises away from
    // the dots.
    const std::size_t firstLine = artwork.lines.size() - chains.size();
    for (std::size_t r = 0; r < chains.size(); ++r) {
        const ArtLine& line = artwork.lines[firstLine + r];
        const std::span<PathPoint> points(artwork.pathPoints.data() + line.firstPoint,
                                          static_cast<std::size_t>(line.pointCount));
        setContinueWeights(field, visibleStart[r], visibleEnd[r], points);
    }
    return newlyPlaced;
}
