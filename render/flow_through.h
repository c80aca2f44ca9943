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
