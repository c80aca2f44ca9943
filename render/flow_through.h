#pragma once

// The Flow Through mode of the artwork renderer: each line's dot pattern
// streams along the line's path like beads on a wire, revealed from the
// line's start up to a moving head, repeated or mirrored ("Flow Pattern",
// "Pattern Gap (dots)"), faded at its ends ("Flow Length", "End Fade
// (Fixed)", "Continue Reach") and drained again by "Flow Out".
//
// Positions along a line are pitch coordinates (LineTable::pitchCoords and
// dotCoords): one unit is one local dot spacing, so a pattern keeps its
// rhythm where the stored dots are tighter or wider.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "artwork/artwork.h"
#include "render/placement.h"
#include "render/pulses.h"
#include "render/render_settings.h"

struct DotDrawList;

// The light position of a frame in artwork units (x, y as the dots').
struct ArtworkLight {
    double u = 0.0;
    double v = 0.0;
};

// artworkLight()
//
// The light of `settings` ("Light Position", rotated back by the framing and
// scaled to artwork units) for an artwork of height `aspect`.
ArtworkLight artworkLight(const RenderSettings& settings, double aspect);

// lowerBoundNear()
//
// The index std::lower_bound gives for `x` in the ascending `values`, found
// by stepping outwards from `hint` (any index; past the end counts as the
// end) in doubling strides and then bisecting the last stride. A caller
// whose queries move a little from one to the next, as the slots and dots
// along a line do, finds each in a few comparisons instead of a full
// bisection. A NaN `x` gives 0, as std::lower_bound does.
inline std::size_t lowerBoundNear(std::span<const float> values, float x, std::size_t hint) {
    const std::size_t n = values.size();
    std::size_t i = std::min(hint, n);
    // Most queries land on the hint or the index after it.
    if (i < n && !(values[i] < x)) {
        if (i == 0 || values[i - 1] < x) return i;
    } else if (i + 1 < n && values[i] < x && !(values[i + 1] < x)) {
        return i + 1;
    }
    if (i < n && values[i] < x) {
        // The answer lies past i: values[lo - 1] < x for every lo reached.
        std::size_t lo = i + 1;
        std::size_t step = 1;
        while (lo + step - 1 < n && values[lo + step - 1] < x) {
            lo += step;
            step *= 2;
        }
        const std::size_t hi = std::min(lo + step - 1, n);
        return static_cast<std::size_t>(
            std::lower_bound(values.begin() + static_cast<std::ptrdiff_t>(lo),
                             values.begin() + static_cast<std::ptrdiff_t>(hi), x) -
            values.begin());
    }
    // The answer lies at or before i: values[hi] >= x (or hi is the end).
    std::size_t hi = i;
    std::size_t step = 1;
    while (hi >= step && !(values[hi - step] < x)) {
        hi -= step;
        step *= 2;
    }
    const std::size_t lo = hi >= step ? hi - step + 1 : 0;
    return static_cast<std::size_t>(
        std::lower_bound(values.begin() + static_cast<std::ptrdiff_t>(lo),
                         values.begin() + static_cast<std::ptrdiff_t>(hi), x) -
        values.begin());
}

// flowOutRandomState(), scrollRandomState()
//
// The starting states of line `index`'s drain draws and scroll draws for
// `seed` ("Stagger Seed", taken as an unsigned 32-bit value).
std::uint64_t flowOutRandomState(std::int32_t seed, std::int64_t index);
std::uint64_t scrollRandomState(std::int32_t seed, std::int64_t index);

// renderFlowThrough()
//
// Records every dot of every line of `artwork` streaming, in draw order, at
// the end of `list` (for its buffer size), with each line's stagger `delays[i]` and
// `durations[i]` (progress units), the artwork's `placement` in the buffer,
// the frame's `light` and `pulses` (stamped on every drawn slot when the set
// has lines). The flow is a pure function of time and settings. Lines with
// fewer than two path points or stored dots, no path on screen, no progress
// yet or fully drained draw nothing, as do lines whose tables do not match
// their artwork; lines beyond the delay arrays are skipped.
void renderFlowThrough(const RenderSettings& settings, const Artwork& artwork, DotDrawList& list,
                       std::span<const double> delays,
                       std::span<const double> durations, const Placement& placement,
                       const ArtworkLight& light, const PulseSet& pulses);
