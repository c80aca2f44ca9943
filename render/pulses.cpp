#include "render/pulses.h"

#include <algorithm>
#include <cmath>

#include "render/artwork_dot.h"
#include "render/dot_bands.h"
#include "render/curves.h"
#include "render/line_random.h"

namespace {

// Multipliers and offset of the pulse draws' starting state.
constexpr std::uint64_t kPulseSeedFactor = 0x6E3F7F81C1CF3FC3ull;
constexpr std::uint64_t kPulseIndexFactor = 0x9D65098A25AFD701ull;
constexpr std::uint64_t kPulseOffset = 0x7A41463B56294C82ull;

// Pulses fade in and out over this arc distance at the ends of their interval.
constexpr double kEndFadeLength = 0.03;
// Light below this strength gets no pulse.
constexpr double kMinStrength = 0.003;
// Pulse cores are never drawn smaller than this radius in pixels.
constexpr double kMinCoreRadius = 0.6;

}  // namespace

std::uint64_t pulseRandomState(std::int32_t seed, std::int64_t index) {
    return seededState(seed, index, kPulseSeedFactor, kPulseIndexFactor, kPulseOffset);
}

PulseSet buildPulseSet(const RenderSettings& settings, const Artwork& artwork, int width) {
    PulseSet set;
    if (!settings.dataFlowEnabled || settings.pulsesPerLine <= 0 ||
        !(settings.pulseIntensity > 0.0)) {
        return set;
    }

    double extension = 0.0;
    if (settings.mode == 3 && settings.continueFullScreen != 0) {
        const double layerWidth = settings.layerLeft < settings.layerRight
                                      ? settings.layerRight - settings.layerLeft
                                      : static_cast<double>(width);
        extension = std::max(settings.continueReach, 0.0) * layerWidth /
                    std::max(settings.sizePixels, 1.0);
    }

    const int count = settings.pulsesPerLine;
    const double pulseLength = std::max(settings.pulseLength, kMinPulseLength);
    set.lines.resize(artwork.lines.size());
    for (std::size_t i = 0; i < artwork.lines.size(); ++i) {
        const ArtLine& line = artwork.lines[i];
        LinePulses& entry = set.lines[i];
        entry.lo = std::max(0.0, static_cast<double>(line.visibleStart) - extension);
        entry.hi = std::min(static_cast<double>(line.visibleEnd) + extension,
                            (static_cast<double>(line.pointCount) - 1.0) * artwork.spacing);
        const double span = entry.hi - entry.lo;
        if (!(span > 0.0)) continue;

        std::uint64_t state = pulseRandomState(settings.pulseSeed, static_cast<std::int64_t>(i));
        if (!(nextRandom(state) < settings.lineCoverage)) continue;

        const double period = span + pulseLength;
        entry.pulses.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            const double rs = nextRandom(state);
            const double rp = nextRandom(state);
            bool reversed = settings.pulseDirection == 1;
            if (settings.pulseDirection == 2) reversed = nextRandom(state) < 0.5;
            if (settings.rightToLeft != 0) reversed = !reversed;

            const double speed =
                (1.0 - rs * settings.pulseSpeedVariation * 0.7) * settings.pulseSpeed;
            const double phase = (0.6 * rp + k) / count;
            double travelled = speed * settings.timeSeconds + phase * period;
            travelled = travelled - std::floor(travelled / period) * period;
            entry.pulses.push_back(
                {reversed ? entry.hi - travelled : entry.lo + travelled, reversed});
        }
    }
    return set;
}

namespace {

// The end fade of a pulse at arc distance `d` inside an end of its
// interval. From kEndFadeLength on the fade is exactly 1, as the clamp makes
// it, and the division is skipped.
double endFade(double d) {
    return d >= kEndFadeLength ? 1.0 : smoothstep(clamp01(d / kEndFadeLength));
}

// The light the pulses of `entry` stamp on one dot lit with `strength`
// (pulseStrength() at `arcPos`), handed to `draw` as dots in drawing order:
// a soft glow, then a bright core.
template <typename Draw>
void pulseStamp(const RenderSettings& settings, const LinePulses& entry, double strength,
                double arcPos, double px, double py, double radius, float red, float green,
                float blue, double alpha, double gap, Draw&& draw) {
    if (!(strength > 0.0) || !(alpha > kMinLitDotAlpha)) return;
    const double u = endFade(arcPos - entry.lo) * strength * endFade(entry.hi - arcPos);
    if (!(u > kMinStrength)) return;

    // With the line's colour the pulse takes the dot's hue at full brightness
    // and turns whiter as it grows stronger.
    Rgb colour = settings.pulseCustomColor;
    if (settings.pulseUsesLineColor) {
        const double peak = std::max(static_cast<double>(std::max({red, green, blue})), 0.001);
        const double white = 0.6 * (u * u) + 0.2;
        const auto whiten = [&](float channel) {
            return static_cast<float>(channel / peak * (1.0 - white) + white);
        };
        colour = {whiten(red), whiten(green), whiten(blue)};
    }

    // The dot's own alpha with the global opacity taken out, then put back once.
    const double a = std::min(alpha / std::max(settings.opacity, 0.001), 1.0) *
                     std::min(u * settings.pulseIntensity, 1.0) * settings.opacity;

    const double rr = std::max(radius, kMinCoreRadius);
    const double glowRadius = rr * 2.2 * settings.pulseGlowSize;
    // Where neighbours are closer than the glow's diameter each dot's share of
    // the glow shrinks in proportion. A glow of no size draws nothing (and
    // would divide 0 by 0 for a zero gap).
    if (glowRadius > 0.0) {
        draw(ArtworkDotArgs{px, py, glowRadius, glowRadius,
                            std::min(gap / (2.0 * glowRadius), 1.0) * 0.22 * a, colour, true});
    }
    draw(ArtworkDotArgs{px, py, 1.05 * rr, 0.0, std::sqrt(std::min(gap / (1.6 * rr), 1.0)) * a,
                        colour, true});
}

}  // namespace

void stampPulse(const RenderSettings& settings, const PulseSet& set, float* buffer, int width,
                int height, int line, double arcPos, double px, double py, double radius,
                float red, float green, float blue, double alpha, double gap) {
    const LinePulses* entry = linePulses(set, line);
    if (entry == nullptr) return;
    pulseStamp(settings, *entry, pulseStrength(*entry, settings.pulseLength, arcPos), arcPos, px,
               py, radius, red, green, blue, alpha, gap, [&](const ArtworkDotArgs& dot) {
                   drawArtworkDotRows(buffer, width, height, 0, height - 1, dot);
               });
}

void stampPulse(const RenderSettings& settings, const PulseSet& set, DotDrawList& list, int line,
                double arcPos, double px, double py, double radius, float red, float green,
                float blue, double alpha, double gap) {
    const LinePulses* entry = linePulses(set, line);
    if (entry == nullptr) return;
    stampLitPulse(settings, *entry, list, pulseStrength(*entry, settings.pulseLength, arcPos),
                  arcPos, px, py, radius, red, green, blue, alpha, gap);
}

void stampLitPulse(const RenderSettings& settings, const LinePulses& entry, DotDrawList& list,
                   double strength, double arcPos, double px, double py, double radius,
                   float red, float green, float blue, double alpha, double gap) {
    pulseStamp(settings, entry, strength, arcPos, px, py, radius, red, green, blue, alpha, gap,
               [&](const ArtworkDotArgs& dot) { addArtworkDot(list, dot); });
}
