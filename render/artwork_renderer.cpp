#include "render/artwork_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "artwork/artwork_cache.h"
#include "render/artwork_dot.h"
#include "render/background.h"
#include "render/curves.h"
#include "render/dot_bands.h"
#include "render/dot_box.h"
#include "render/flow_through.h"
#include "render/line_random.h"
#include "render/placement.h"
#include "render/pulses.h"

namespace {

// Bounds of a line's drawn window that mean "no bound": dots at the very
// ends of a line are never cut off by rounding.
constexpr double kNoLowerBound = -1.0;
constexpr double kNoUpperBound = 2.0;
// Gap of a dot without neighbours on its line, in artwork units.
constexpr double kNoNeighbourGap = 1e9;
// A dot this faint records neither itself nor pulse light.
constexpr double kFaintestRecorded = std::min(kMinDotAlpha, kMinLitDotAlpha);

// The reveal state of one line for this frame.
struct LineReveal {
    double c = 0.0;           // eased progress
    double drawStart = 0.0;   // drawn lineFraction interval; empty by default
    double drawEnd = -1.0;
    double fade = 1.0;
    float headFraction = -1.0f;  // greatest lineFraction drawn so far
    std::size_t headDot = 0;
    bool hasHead = false;
};

// Each line's stagger: its own delay and duration in progress units.
void lineStagger(const RenderSettings& s, std::size_t lineCount, std::vector<double>& delays,
                 std::vector<double>& durations) {
    delays.resize(lineCount);
    durations.resize(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        std::uint64_t state = lineRandomState(s.staggerSeed, static_cast<std::int64_t>(i));
        const double r1 = nextRandom(state);
        const double r2 = nextRandom(state);
        durations[i] = std::max(
            0.02, (1.0 - r2 * s.speedVariation * 0.65) * (1.0 - s.randomStagger * 0.75));
        delays[i] =
            r1 * (1.0 - durations[i]) * std::min(1.0, s.speedVariation * 0.5 + s.randomStagger);
    }
}

// The lineFraction range of each line's dots that lie on screen, or the
// whole line when the animation is not limited to the visible part.
void visibleRanges(const RenderSettings& s, const Artwork& art, const Placement& placement,
                   int width, int height, std::vector<double>& rangeStart,
                   std::vector<double>& rangeEnd) {
    const std::size_t lineCount = art.lines.size();
    if (!s.visiblePartOnly || s.mode == 0) {
        rangeStart.assign(lineCount, 0.0);
        rangeEnd.assign(lineCount, 1.0);
        return;
    }
    rangeStart.assign(lineCount, 2.0);
    rangeEnd.assign(lineCount, -1.0);
    const LayerRect rect = layerRect(s, width, height);
    for (const ArtDot& dot : art.dots) {
        if (dot.line < 0 || static_cast<std::size_t>(dot.line) >= lineCount) continue;
        const BufferPoint b = placePoint(placement, dot.x, dot.y);
        const double m = 2.0 * dot.radius * s.sizePixels;
        if (rect.left - m <= b.px && b.px <= rect.right + m && rect.top - m <= b.py &&
            b.py <= rect.bottom + m) {
            const auto l = static_cast<std::size_t>(dot.line);
            rangeStart[l] = std::min<double>(rangeStart[l], dot.lineFraction);
            rangeEnd[l] = std::max<double>(rangeEnd[l], dot.lineFraction);
        }
    }
}

// The distance from a dot at `arcPos` to its nearest neighbour among the
// line's stored dots, in artwork units. `hint` is where the line's previous
// dot was found and becomes this dot's place: a line's dots mostly come in
// arc order, so each is found a step or two from the last.
double neighbourGap(const std::vector<float>& positions, float arcPos, std::size_t& hint) {
    const std::size_t k = lowerBoundNear(positions, arcPos, hint);
    hint = k;
    double gap = kNoNeighbourGap;
    if (k + 1 < positions.size()) gap = static_cast<double>(positions[k + 1]) - arcPos;
    if (k >= 1) gap = std::min(gap, static_cast<double>(arcPos) - positions[k - 1]);
    return gap;
}

}  // namespace

void recordArtworkFrame(const RenderSettings& s, const Artwork& art, DotDrawList& list) {
    const int width = list.width;
    const int height = list.height;
    const std::size_t lineCount = art.lines.size();
    const Placement placement = makePlacement(s, 0.5 * art.aspect);
    const ArtworkLight light = artworkLight(s, art.aspect);

    std::vector<double> delays;
    std::vector<double> durations;
    lineStagger(s, lineCount, delays, durations);
    const PulseSet pulses = buildPulseSet(s, art, width);

    if (s.mode == 3) {
        renderFlowThrough(s, art, list, delays, durations, placement, light, pulses);
        return;
    }

    std::vector<double> rangeStart;
    std::vector<double> rangeEnd;
    visibleRanges(s, art, placement, width, height, rangeStart, rangeEnd);

    const double progress = std::clamp(s.progress, 0.0, 1.0);
    std::vector<LineReveal> reveal(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        const double diff = rangeEnd[i] - rangeStart[i];
        if (!(diff > 0.0)) continue;
        LineReveal& r = reveal[i];
        r.c = s.mode != 0 ? ease(s.easing, (progress - delays[i]) / durations[i]) : 1.0;
        const RevealWindow w = revealWindow(s.mode, r.c, diff, s.trailLength, s.rightToLeft != 0);
        r.fade = w.fade;
        if (w.lo < w.hi) {
            r.drawStart = w.lo <= 0.0 ? kNoLowerBound : w.lo * diff + rangeStart[i];
            r.drawEnd = w.hi >= 1.0 ? kNoUpperBound : w.hi * diff + rangeStart[i];
        }
    }

    const bool stamping = !pulses.lines.empty();
    std::vector<std::size_t> gapHints(stamping ? lineCount : 0, 0);
    for (std::size_t d = 0; d < art.dots.size(); ++d) {
        const ArtDot& dot = art.dots[d];
        if (dot.line < 0 || static_cast<std::size_t>(dot.line) >= lineCount) continue;
        const auto l = static_cast<std::size_t>(dot.line);
        LineReveal& r = reveal[l];
        if (!(r.drawStart <= dot.lineFraction && dot.lineFraction <= r.drawEnd)) continue;

        double alpha = dot.color[3] * s.opacity * r.fade;
        // "Depth Blur" sets how strongly the large faint halo dots show.
        if (dot.halo) alpha *= s.depthBlur;

        // A dot too faint to record anything still counts as drawn for the head.
        if (alpha > kFaintestRecorded) {
            const BufferPoint b = placePoint(placement, dot.x, dot.y);
            const double radius = dot.radius * s.dotSize * s.sizePixels;

            // Shading is skipped for dots that cannot touch the buffer.
            const double dotReach = kDotEdgeWidth + std::max(radius, kMinDotRadius) + 1.0;
            if (touchesBuffer(b.px, b.py, dotReach, width, height)) {
                const Rgb colour =
                    shadeArtworkDot(s, light.u, light.v, dot.x, dot.y,
                                    {dot.normal[0], dot.normal[1], dot.normal[2]},
                                    {dot.color[0], dot.color[1], dot.color[2]});
                addArtworkDot(list, {b.px, b.py, radius, 0.0, alpha, colour, dot.additive});
            }

            const double strength =
                stamping && !dot.halo ? linePulseStrength(s, pulses, dot.line, dot.arcPos) : 0.0;
            if (strength > 0.0) {
                double gap = kNoNeighbourGap;
                if (l < art.lineTables.size())
                    gap = neighbourGap(art.lineTables[l].positions, dot.arcPos, gapHints[l]);
                stampLitPulse(s, pulses.lines[l], list, strength, dot.arcPos, b.px, b.py, radius,
                              dot.color[0], dot.color[1], dot.color[2], alpha,
                              std::max(gap, 1e-6) * s.sizePixels);
            }
        }

        if (dot.lineFraction > r.headFraction) {
            r.headFraction = dot.lineFraction;
            r.headDot = d;
            r.hasHead = true;
        }
    }

    // The head of a line being revealed glows: the drawn dot with the
    // greatest lineFraction, in either direction.
    if (s.headGlow > 0.0 && s.mode != 0) {
        for (const LineReveal& r : reveal) {
            if (!r.hasHead || !(r.c > 0.0 && r.c < 1.0)) continue;
            const ArtDot& dot = art.dots[r.headDot];
            const BufferPoint b = placePoint(placement, dot.x, dot.y);
            const double t = dot.radius * s.dotSize * s.sizePixels;
            const Rgb colour = {std::min(1.0f, dot.color[0] + 0.5f),
                                std::min(1.0f, dot.color[1] + 0.5f),
                                std::min(1.0f, dot.color[2] + 0.5f)};
            addArtworkDot(list,
                          {b.px, b.py, 3.0 * t, 2.0 * t, s.headGlow * 0.8 * s.opacity, colour, true});
        }
    }
}

void recordFrameArtwork(const RenderSettings& settings, int width, int height,
                        DotDrawList& list) {
    // The built-in wave stands in whenever no imported artwork is set; the
    // reference keeps it alive while its dots are recorded.
    SharedArtwork builtIn;
    const Artwork* artwork = settings.importedArtwork;
    if (artwork == nullptr) {
        builtIn = builtInArtwork();
        artwork = builtIn.get();
    }
    // Room for one draw per stored dot and a few more: most frames draw
    // about that many.
    resetDotDrawList(list, width, height, artwork != nullptr ? artwork->dots.size() + 1024 : 0);
    if (artwork != nullptr) recordArtworkFrame(settings, *artwork, list);
}

void renderArtwork(const RenderSettings& settings, float* buffer, int width, int height,
                   PostStep postStep) {
    if (width <= 0 || height <= 0) return;

    // The dots are recorded first and drawn band by band, each band cleared
    // just before its dots, so that a band's rows stay in cache while every
    // dot that touches them is blended.
    DotDrawList list;
    recordFrameArtwork(settings, width, height, list);
    replayDotBands(list, buffer, true);

    if (postStep != nullptr) postStep(settings, buffer, width, height);
    compositeBackground(settings, buffer, width, height);
}
