#include "render/flow_through.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "render/artwork_dot.h"
#include "render/curves.h"
#include "render/dot_bands.h"
#include "render/dot_box.h"
#include "render/line_random.h"

namespace {

// Multipliers and offsets of the per-line drain and scroll draws.
constexpr std::uint64_t kFlowOutSeedFactor = 0x40B8BAC037D5C8CDull;
constexpr std::uint64_t kFlowOutIndexFactor = 0x87B93FA9DCC590C3ull;
constexpr std::uint64_t kFlowOutOffset = 0x2F8E209451E83500ull;
constexpr std::uint64_t kScrollSeedFactor = 0x8AFC9EFB5CA700C5ull;
constexpr std::uint64_t kScrollIndexFactor = 0x14E43F7B6E83AB0Dull;
constexpr std::uint64_t kScrollOffset = 0x3DD252C857945458ull;

// Path points count as on screen within this share of sizePixels outside
// the layer rectangle.
constexpr double kScreenMargin = 0.004;
// The drain cut starts this many pitches before the range and fades the
// slots behind it over as many pitches.
constexpr double kDrainFadePitches = 14.0;
// A slot farther than this many pitches from the nearest stored dot, between
// stored dots farther apart than kPatternGapPitches, falls into a real gap of
// the stored pattern and stays empty.
constexpr double kSlotReachPitches = 0.75;
constexpr double kPatternGapPitches = 3.5;
// Slots whose weight is at or below this are not drawn.
constexpr double kMinSlotWeight = 0.002;
// A slot this faint records neither its dot nor pulse light.
constexpr double kFaintestRecorded = std::min(kMinDotAlpha, kMinLitDotAlpha);

double lerp(double a, double b, double w) { return a + (b - a) * w; }

// True when the table of a line can be read as the flow needs it: enough
// path points inside the artwork's list, a pitch coordinate per point and a
// stored dot behind every dot coordinate.
bool usableTable(const LineTable& t, std::size_t pathPointCount) {
    if (t.pointCount <= 1 || t.dotCoords.size() < 2 || t.firstPoint < 0) return false;
    const auto points = static_cast<std::size_t>(t.pointCount);
    if (static_cast<std::size_t>(t.firstPoint) + points > pathPointCount) return false;
    if (t.pitchCoords.size() < points) return false;
    const std::size_t dots = t.dotCoords.size();
    return t.positions.size() == t.radii.size() && !t.positions.empty() && t.reds.size() >= dots &&
           t.greens.size() >= dots && t.blues.size() >= dots && t.alphas.size() >= dots &&
           t.additiveFlags.size() >= dots;
}

// How a line's stored pattern repeats along its slots: the first stored dot
// coordinate `first`, the pattern's length `extent` and the period of its
// repeats, worked out once per line.
struct PatternRepeat {
    int pattern = 0;
    double first = 0.0;
    double firstSlot = 0.0;  // floor(first)
    double extent = 0.0;
    double period = 0.0;
};

// The repeat of `pattern` ("Flow Pattern") for a line whose stored dot
// coordinates run from `first` over `extent`, with "Pattern Gap (dots)"
// `gap` and visible pitch range `pitchRange`.
PatternRepeat patternRepeat(int pattern, double first, double extent, double gap,
                            double pitchRange) {
    PatternRepeat r{pattern, first, std::floor(first), extent, 0.0};
    if (pattern == 1 || pattern == 2) {
        // Repeat leaves `gap` empty slots between copies; Single shows the
        // pattern once per pass over the line.
        const double gapSlots = std::max(gap, 0.0);
        r.period = pattern == 1 ? gapSlots + extent + 1.0 : pitchRange + extent + gapSlots + 1.0;
    } else {
        // Mirror: the pattern runs forth and back.
        r.period = 2.0 * extent;
    }
    return r;
}

// The whole repeats floor(n / period) before the slots n of [from, to], all
// the same: the slots of a line come in increasing order, so the repeat is
// found by division once per period instead of once per slot.
struct RepeatCount {
    double repeats = 0.0;
    double from = 1.0;  // empty until the first slot
    double to = 0.0;
};

// floor(n / r.period), from `count` when n lies in its range; otherwise
// worked out and `count` set to the slots that share it. The range ends at
// the last whole slot before the next repeat starts, once that slot has been
// checked to give the same floor: the floor of a quotient never falls as n
// grows, so every slot between the two checked ones shares it. Where the
// check fails (rounding at huge slots, a period that is not a positive
// number) the range is n alone and the next slot divides again.
double repeatsBefore(const PatternRepeat& r, double n, RepeatCount& count) {
    if (n >= count.from && n <= count.to) return count.repeats;
    const double repeats = std::floor(n / r.period);
    double last = std::floor((repeats + 1.0) * r.period);
    if (!(std::floor(last / r.period) == repeats)) last -= 1.0;
    if (!(last >= n && std::floor(last / r.period) == repeats)) last = n;
    count = {repeats, n, last};
    return repeats;
}

// The pattern coordinate shown by slot `k`, or false when the slot falls
// into the pattern's gap. `count` carries the repeats from slot to slot.
bool patternCoordinate(const PatternRepeat& r, double k, double& n, RepeatCount& count) {
    n = k - r.firstSlot;
    if (!(r.extent > 0.0)) {
        n = 0.0;
    } else if (r.pattern == 1 || r.pattern == 2) {
        n = n - repeatsBefore(r, n, count) * r.period;
        if (n > r.extent + 0.5) return false;
        n = std::min(r.extent, n);
    } else {
        n = n - repeatsBefore(r, n, count) * r.period;
        if (n > r.extent) n = r.period - n;
    }
    n += r.first;
    return true;
}

// The dot radius at arc position `a` of a line whose stored dots lie at arc
// `positions` with `radii`, interpolated between the stored dots around it.
// `hint` is the stored dot found for the previous slot and becomes this
// slot's.
double radiusAt(std::span<const float> positions, const float* radii, double a,
                std::size_t& hint) {
    const std::size_t index = lowerBoundNear(positions, static_cast<float>(a), hint);
    hint = index;
    if (index == positions.size()) return radii[index - 1];
    if (index == 0) return radii[0];
    const double before = positions[index - 1];
    const double after = positions[index];
    return lerp(radii[index - 1], radii[index], (a - before) / std::max(after - before, 1e-6));
}

// What the slots on one path segment share: where it starts and how many
// pitches it spans, its direction and the surface normal shading takes
// there, the dot spacing it stands for in pitches and that spacing in pixels
// (the pulse glows' neighbour gap). Slots come about two to a segment, so
// each segment's divisions and roots are taken once.
struct Segment {
    double start = 0.0;
    double pitches = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    std::array<double, 3> normal{};
    double dotSpacing = 0.0;
    double pulseGap = 0.0;
};

// Fills `seg` with segment `j` of a line's path, in place: the segment
// records are written once, not copied into their run.
void segmentAt(const PathPoint* path, const std::vector<float>& pitch, int j, double spacing,
               double sizePixels, Segment& seg) {
    seg.start = pitch[static_cast<std::size_t>(j)];
    seg.pitches = pitch[static_cast<std::size_t>(j) + 1] - seg.start;
    const PathPoint& p0 = path[j];
    const PathPoint& p1 = path[j + 1];
    seg.dx = static_cast<double>(p1.x) - p0.x;
    seg.dy = static_cast<double>(p1.y) - p0.y;
    const double len = std::sqrt(seg.dx * seg.dx + seg.dy * seg.dy);
    const double nz = p0.normalZ;
    const double sinZ = std::sqrt(std::max(0.0, 1.0 - nz * nz));
    seg.normal = len == 0.0 ? std::array<double, 3>{0.0, 0.0, nz}
                            : std::array<double, 3>{seg.dx / len * sinZ, seg.dy / len * sinZ, nz};
    seg.dotSpacing = spacing / std::max(seg.pitches, 1e-6);
    seg.pulseGap = seg.dotSpacing * sizePixels;
}

// The segments of a run of consecutive path segments, worked out together
// so that their divisions and roots overlap instead of waiting on each
// other slot by slot.
constexpr int kSegmentRun = 16;
struct SegmentRun {
    int first = 0;
    int count = 0;
    std::array<Segment, kSegmentRun> segments;
};

// Segment `j` of the line, from `run`, refilled with the segments from j
// onwards (up to segment `end` - 1) when j lies outside it.
const Segment& segmentOf(SegmentRun& run, const PathPoint* path, const std::vector<float>& pitch,
                         int j, int end, double spacing, double sizePixels) {
    if (j < run.first || j >= run.first + run.count) {
        run.first = j;
        run.count = std::clamp(end - j, 1, kSegmentRun);
        for (int k = 0; k < run.count; ++k)
            segmentAt(path, pitch, j + k, spacing, sizePixels,
                      run.segments[static_cast<std::size_t>(k)]);
    }
    return run.segments[static_cast<std::size_t>(j - run.first)];
}

// The layer rectangle widened by the screen margin: the buffer positions
// at which a path point counts as on screen.
struct ScreenBounds {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    bool holds(const BufferPoint& b) const {
        return left <= b.px && b.px <= right && top <= b.py && b.py <= bottom;
    }
};

// Path points tested together by firstOnScreen() before it looks at each.
constexpr int kScreenBatch = 8;

// The index of the first of the `count` points of `path` that lies on
// `screen`, or `count` when none does. Lines often start far off screen, so
// the points are tested a batch at a time, without a branch per point, and
// only the batch that holds a point on screen is looked at point by point.
int firstOnScreen(const PathPoint* path, int count, const Placement& placement,
                  const ScreenBounds& screen) {
    int i = 0;
    for (; i + kScreenBatch <= count; i += kScreenBatch) {
        bool any = false;
        for (int q = 0; q < kScreenBatch; ++q) {
            const BufferPoint b = placePoint(placement, path[i + q].x, path[i + q].y);
            any |= (screen.left <= b.px) & (b.px <= screen.right) & (screen.top <= b.py) &
                   (b.py <= screen.bottom);
        }
        if (any) break;
    }
    while (i < count && !screen.holds(placePoint(placement, path[i].x, path[i].y))) ++i;
    return i;
}

}  // namespace

ArtworkLight artworkLight(const RenderSettings& s, double aspect) {
    const double dx = s.lightX - s.centerX;
    const double dy = s.lightY - s.centerY;
    const double c = std::cos(s.rotation);
    const double n = std::sin(s.rotation);
    return {(dy * n + dx * c) / s.sizePixels + 0.5,
            (dy * c - dx * n) / (std::max(s.verticalScale, 1e-6) * s.sizePixels) + 0.5 * aspect};
}

std::uint64_t flowOutRandomState(std::int32_t seed, std::int64_t index) {
    return seededState(seed, index, kFlowOutSeedFactor, kFlowOutIndexFactor, kFlowOutOffset);
}

std::uint64_t scrollRandomState(std::int32_t seed, std::int64_t index) {
    return seededState(seed, index, kScrollSeedFactor, kScrollIndexFactor, kScrollOffset);
}

void renderFlowThrough(const RenderSettings& s, const Artwork& artwork, DotDrawList& list,
                       std::span<const double> delays,
                       std::span<const double> durations, const Placement& placement,
                       const ArtworkLight& light, const PulseSet& pulses) {
    const int width = list.width;
    const int height = list.height;
    const LayerRect rect = layerRect(s, width, height);
    const double margin = kScreenMargin * s.sizePixels;
    const ScreenBounds screen{rect.left - margin, rect.right + margin, rect.top - margin,
                              rect.bottom + margin};
    const double progress = std::clamp(s.progress, 0.0, 1.0);
    const double dir = s.rightToLeft != 0 ? -1.0 : 1.0;
    const double spacing = artwork.spacing;
    const double layerWidth = rect.right - rect.left;
    const double endFadeLen =
        std::max(layerWidth * s.endFade / std::max(s.sizePixels, 1.0), 1e-4);
    const double reach =
        std::max(s.continueReach, 0.0) * layerWidth / std::max(s.sizePixels, 1.0);
    const bool continueFlow = s.continueFullScreen != 0;
    const double reachUsed = continueFlow ? reach : 0.0;
    const bool stamping = !pulses.lines.empty();
    const double opacity = s.opacity;
    const double dotSize = s.dotSize;
    const double sizePixels = s.sizePixels;
    const double pulseLength = s.pulseLength;

    const std::size_t lineCount =
        std::min({artwork.lines.size(), artwork.lineTables.size(), delays.size(), durations.size()});
    for (std::size_t i = 0; i < lineCount; ++i) {
        const LineTable& table = artwork.lineTables[i];
        const ArtLine& line = artwork.lines[i];
        if (!usableTable(table, artwork.pathPoints.size())) continue;
        const PathPoint* path = artwork.pathPoints.data() + table.firstPoint;
        const int pointCount = table.pointCount;

        // First and last path point on screen.
        const int first = firstOnScreen(path, pointCount, placement, screen);
        if (first == pointCount) continue;
        int last = pointCount - 1;
        while (last > first && !screen.holds(placePoint(placement, path[last].x, path[last].y)))
            --last;

        // Path index range [j0, k1]: the dots' range, widened by the reach
        // when the flow continues, cut to what is on screen.
        const double j0d = std::max(static_cast<double>(first),
                                    std::max(std::ceil((line.visibleStart - reachUsed) / spacing), 0.0));
        const double k1d = std::min({std::floor((line.visibleEnd + reachUsed) / spacing),
                                     static_cast<double>(pointCount - 1),
                                     static_cast<double>(last)});
        if (!(j0d >= 0.0 && j0d < k1d)) continue;
        const int j0 = static_cast<int>(j0d);
        const int k1 = static_cast<int>(k1d);
        const std::vector<float>& pitch = table.pitchCoords;
        const double v = pitch[static_cast<std::size_t>(j0)];
        const double u = pitch[static_cast<std::size_t>(k1)];

        const double c = ease(s.easing, (progress - delays[i]) / durations[i]);
        if (!(c > 0.0)) continue;
        const double head = dir > 0.0 ? v + (u - v) * c : u - (u - v) * c;

        // Drain: a cut that sweeps along the line behind the pattern.
        double cut = -1e30;
        const bool draining = s.flowOut > 0.0;
        if (draining) {
            std::uint64_t state = flowOutRandomState(s.staggerSeed, static_cast<std::int64_t>(i));
            const double rA = nextRandom(state);
            const double rB = nextRandom(state);
            const double span =
                std::max(0.05, (1.0 - rB * s.speedVariation * 0.65) * (1.0 - s.randomStagger * 0.75));
            const double y = ease(
                s.easing,
                (std::min(1.0, s.flowOut) -
                 rA * (1.0 - span) * std::min(1.0, s.speedVariation * 0.5 + s.randomStagger)) /
                    span);
            if (y >= 1.0) continue;
            cut = dir > 0.0 ? v - kDrainFadePitches + (u - v + kDrainFadePitches) * y
                            : u + kDrainFadePitches - (u - v + kDrainFadePitches) * y;
        }

        // Each line scrolls at its own speed from its own offset.
        std::uint64_t scrollState = scrollRandomState(s.staggerSeed, static_cast<std::int64_t>(i));
        const double rD = nextRandom(scrollState);
        const double rC = nextRandom(scrollState);
        const double scroll =
            (1.0 - rC * s.speedVariation * 0.6) * s.flowSpeedSetting * s.timeSeconds * dir +
            rD * (s.randomStagger * 40.0 + 1.0);

        const std::span<const float> coords(table.dotCoords);
        const double patternFirst = coords.front();
        const double extent = static_cast<double>(coords.back()) - patternFirst;
        const PatternRepeat repeat =
            patternRepeat(s.flowPattern, patternFirst, extent, s.patternGap, u - v);

        const double kFirst = std::floor(v - scroll) - 1.0;
        const double kLast = std::ceil(u - scroll) + 1.0;
        if (!std::isfinite(kFirst) || !std::isfinite(kLast) || kFirst > kLast) continue;
        const auto slotCount = static_cast<std::int64_t>(kLast - kFirst) + 1;

        // The fade length of Fixed, and whether the line carries pulses at all.
        const double fixedFadeLen = std::min(
            (static_cast<double>(line.visibleEnd) - line.visibleStart) * 0.25, endFadeLen);
        const LinePulses* linePulses =
            stamping && i < pulses.lines.size() && !pulses.lines[i].pulses.empty()
                ? &pulses.lines[i]
                : nullptr;

        // What the slot loop reads of the line and its table, held in locals so
        // that the calls that record draws do not make them reload.
        const double visibleStart = line.visibleStart;
        const double visibleEnd = line.visibleEnd;
        const float* reds = table.reds.data();
        const float* greens = table.greens.data();
        const float* blues = table.blues.data();
        const float* alphas = table.alphas.data();
        const std::uint8_t* additive = table.additiveFlags.data();
        const std::span<const float> positions(table.positions);
        const float* radii = table.radii.data();
        const float* pitchAt = pitch.data();

        int j = j0;
        std::size_t coordHint = 0;
        std::size_t radiusHint = 0;
        SegmentRun run;
        RepeatCount repeatCount;
        for (std::int64_t slot = 0; slot < slotCount; ++slot) {
            const double k = kFirst + static_cast<double>(slot);
            const double z = k + scroll;
            // z grows with the slot, so once past the range's end, or ahead
            // of a head that runs forwards, no later slot is drawn.
            if (z > u || (dir > 0.0 && z > head)) break;
            if (!(v <= z && z <= u)) continue;
            if (dir > 0.0 ? !(z <= head) : !(z >= head)) continue;
            double tailFade = 1.0;
            if (draining) {
                const double d = dir > 0.0 ? z - cut : cut - z;
                if (!(d > 0.0)) continue;
                tailFade = smoothstep(clamp01(d / kDrainFadePitches));
            }

            double n = 0.0;
            if (!patternCoordinate(repeat, k, n, repeatCount)) continue;

            // The stored dots on either side of the pattern coordinate.
            coordHint = lowerBoundNear(coords, static_cast<float>(n), coordHint);
            const std::size_t hi = std::min(coordHint, coords.size() - 1);
            const std::size_t lo = hi == 0 ? 0 : hi - 1;
            const double eH = std::abs(coords[hi] - n);
            const double eL = std::abs(coords[lo] - n);
            if (std::min(eH, eL) > kSlotReachPitches &&
                std::abs(static_cast<double>(coords[hi]) - coords[lo]) > kPatternGapPitches)
                continue;
            double w = 0.0;
            if (lo != hi && eH + eL < 2.0) {
                w = eL / (eH + eL);
            } else {
                w = eH >= eL ? 0.0 : 1.0;
            }

            // The path segment under the slot; slots come in increasing order,
            // so the segment index only walks forward.
            while (z > pitchAt[static_cast<std::size_t>(j) + 1] && j + 1 < k1) ++j;
            while (z < pitchAt[static_cast<std::size_t>(j)] && j > j0) --j;
            const Segment& seg = segmentOf(run, path, pitch, j, k1, spacing, sizePixels);
            const double segStart = seg.start;
            const double segPitches = seg.pitches;
            const double h = segPitches > 0.0 ? (z - segStart) / segPitches : 0.0;
            const double a = (j + h) * spacing;
            const double radius = radiusAt(positions, radii, a, radiusHint);

            const PathPoint& p0 = path[j];
            const PathPoint& p1 = path[j + 1];

            // Weight of the slot: the path's continue weight (Continue) or a
            // fade towards the ends of the line's dots (Fixed), then the
            // junction mask that hides slots where this line runs over another.
            double o = 0.0;
            if (continueFlow) {
                const double cw = lerp(p0.continueWeight, p1.continueWeight, h);
                o = smoothstep(clamp01((cw - 0.25) / 0.6));
                const double e = std::max(a - visibleEnd, visibleStart - a);
                if (e > 0.0) {
                    o *= smoothstep(clamp01((reach - e) / std::max(reach / 3.0, 1e-4)));
                    o *= smoothstep(clamp01(
                        (seg.dotSpacing / std::max(2.0 * radius * dotSize, 1e-6) - 0.45) /
                        0.55));
                }
            } else {
                const double e = std::min(visibleEnd - a, a - visibleStart);
                // From the fade length on the clamp makes the fade exactly 1.
                if (e <= 0.0) {
                    o = 0.0;
                } else if (e >= fixedFadeLen && fixedFadeLen > 0.0) {
                    o = 1.0;
                } else {
                    o = smoothstep(clamp01(e / fixedFadeLen));
                }
            }
            o *= lerp(p0.junctionMask, p1.junctionMask, h);
            if (!(o > kMinSlotWeight)) continue;

            const std::size_t pick = w < 0.5 ? lo : hi;
            const Rgb rgb = {static_cast<float>(lerp(reds[lo], reds[hi], w)),
                             static_cast<float>(lerp(greens[lo], greens[hi], w)),
                             static_cast<float>(lerp(blues[lo], blues[hi], w))};
            const double alpha =
                lerp(alphas[lo], alphas[hi], w) * opacity * o * tailFade;
            if (!(alpha > kFaintestRecorded)) continue;
            const double drawnRadius = radius * dotSize * sizePixels;

            const double cx = p0.x + seg.dx * h;
            const double cy = p0.y + seg.dy * h;
            const BufferPoint b = placePoint(placement, cx, cy);

            // Shading is skipped for slots whose dot cannot touch the buffer.
            const double dotReach = kDotEdgeWidth + std::max(drawnRadius, kMinDotRadius) + 1.0;
            if (touchesBuffer(b.px, b.py, dotReach, width, height)) {
                const Rgb colour = shadeArtworkDot(s, light.u, light.v, cx, cy, seg.normal, rgb);
                addArtworkDot(list, {b.px, b.py, drawnRadius, 0.0, alpha, colour,
                                     additive[pick] != 0});
            }
            if (linePulses != nullptr && alpha > kMinLitDotAlpha) {
                const double strength = pulseStrength(*linePulses, pulseLength, a);
                if (strength > 0.0) {
                    stampLitPulse(s, *linePulses, list, strength, a, b.px, b.py, drawnRadius,
                                  rgb[0], rgb[1], rgb[2], alpha, seg.pulseGap);
                }
            }
        }
    }
}
