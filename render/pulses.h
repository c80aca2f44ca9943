#pragma once

// Data-flow pulses: short comets of light that run along the artwork's lines.
// Each pulse has a bright head travelling at "Speed" and a tail that fades
// over "Pulse Length". The pulses of a frame are worked out once per line
// (buildPulseSet) and then stamped onto every dot they pass, right after that
// dot is drawn (stampPulse).
//
// Arc positions and lengths are in artwork units along a line's path
// (ArtDot::arcPos); speeds are in artwork units per second.
//
//   PulseSet pulses = buildPulseSet(settings, artwork, width);
//   ... draw a dot of line i at arc position a ...
//   stampPulse(settings, pulses, buffer, width, height, i, a, px, py, radius,
//              red, green, blue, alpha, gap);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "artwork/artwork.h"
#include "render/render_settings.h"

struct DotDrawList;

// One pulse: the arc position of its head and the way it travels.
struct Pulse {
    double position = 0.0;
    bool reversed = false;  // the head travels towards decreasing arc positions
};

// The pulses of one line and the arc interval [lo, hi] they travel in.
struct LinePulses {
    double lo = 0.0;
    double hi = 0.0;
    std::vector<Pulse> pulses;  // empty when the interval is empty or the line is not covered
};

// One entry per artwork line, in line order; no entries at all when data
// flow is off.
struct PulseSet {
    std::vector<LinePulses> lines;
};

// Shortest pulse, in artwork units, so that a pulse always has a tail.
inline constexpr double kMinPulseLength = 0.002;
// Dots whose drawn alpha is at or below this get no pulse light.
inline constexpr double kMinLitDotAlpha = 0.01;

// pulseStrength()
//
// The light the pulses of `entry` throw on a dot at arc position `arcPos`
// with "Pulse Length" `pulseLength` (floored at kMinPulseLength): the
// squared falloff behind the head the dot trails most closely, 0 when no
// head has passed it within the pulse length. Ends of the interval are not
// faded here.
inline double pulseStrength(const LinePulses& entry, double pulseLength, double arcPos) {
    const double length = std::max(pulseLength, kMinPulseLength);
    double strength = 0.0;
    for (const Pulse& pulse : entry.pulses) {
        const double behind = pulse.reversed ? arcPos - pulse.position : pulse.position - arcPos;
        if (behind >= 0.0 && behind <= length) {
            const double fall = 1.0 - behind / length;
            strength = std::max(strength, fall * fall);
        }
    }
    return strength;
}

// linePulses()
//
// The pulses of line `line` of `set`, or null when the line is outside the
// set (data flow off, or a line index the set does not hold).
inline const LinePulses* linePulses(const PulseSet& set, int line) {
    if (line < 0 || static_cast<std::size_t>(line) >= set.lines.size()) return nullptr;
    return &set.lines[static_cast<std::size_t>(line)];
}

// linePulseStrength()
//
// pulseStrength() for a dot of line `line` at `arcPos` with the settings'
// "Pulse Length": 0 for lines outside the set and lines without pulses, so
// that stampPulse() certainly draws nothing where it is not positive. A
// renderer that works it out once hands it to stampLitPulse() instead of
// having it worked out again.
inline double linePulseStrength(const RenderSettings& settings, const PulseSet& set, int line,
                                double arcPos) {
    const LinePulses* entry = linePulses(set, line);
    return entry != nullptr ? pulseStrength(*entry, settings.pulseLength, arcPos) : 0.0;
}

// pulseRandomState()
//
// The starting state of line `index`'s pulse draws for `seed` ("Pulse
// Seed", taken as an unsigned 32-bit value).
std::uint64_t pulseRandomState(std::int32_t seed, std::int64_t index);

// buildPulseSet()
//
// The frame's pulses at `timeSeconds`. Data flow is on when it is enabled,
// with at least one pulse per line and a positive intensity; otherwise the
// set is empty. Each line's interval is its dots' arc range, widened by the
// "Continue Reach" in Flow Through with Continue and cut to its path; a share
// `lineCoverage` of the lines carries `pulsesPerLine` pulses spread evenly
// round the period (interval plus one pulse length). `width` is the buffer
// width in pixels, used when the layer rectangle is empty.
PulseSet buildPulseSet(const RenderSettings& settings, const Artwork& artwork, int width);

// stampPulse()
//
// Stamps the pulse light that falls on one drawn dot of line `line` at arc
// position `arcPos`: a soft glow and a bright core, both screen-blended at
// (px, py) buffer pixels into `buffer` (width x height premultiplied RGBA
// floats). `radius` is the dot's drawn radius in pixels, (red, green, blue)
// its unshaded colour, `alpha` its drawn alpha and `gap` the distance to its
// nearest neighbour on the line in pixels, which thins the light of densely
// packed dots. Lines outside the set, lines without pulses and dots that no
// pulse head has just passed draw nothing.
void stampPulse(const RenderSettings& settings, const PulseSet& set, float* buffer, int width,
                int height, int line, double arcPos, double px, double py, double radius,
                float red, float green, float blue, double alpha, double gap);

// stampPulse()
//
// The same pulse light recorded at the end of `list` instead of drawn, for
// banded drawing of the frame.
void stampPulse(const RenderSettings& settings, const PulseSet& set, DotDrawList& list, int line,
                double arcPos, double px, double py, double radius, float red, float green,
                float blue, double alpha, double gap);

// stampLitPulse()
//
// stampPulse() into `list` for a dot of a line whose pulses are `entry`, lit
// with `strength` as pulseStrength() gives it for the dot's `arcPos` and the
// settings' "Pulse Length": the same draws, without the strength worked out
// a second time. A strength of 0 or less draws nothing.
void stampLitPulse(const RenderSettings& settings, const LinePulses& entry, DotDrawList& list,
                   double strength, double arcPos, double px, double py, double radius,
                   float red, float green, float blue, double alpha, double gap);
