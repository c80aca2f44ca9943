#pragma once

// The first step of artwork preparation: lines that were traced twice, or
// that run on top of each other for a stretch, are found by comparing their
// sampled paths in a spatial grid. A line that mostly lies on a longer one is
// retired into it and hands over its dots; where a line merely overlaps
// another, its path is masked there and the dots of that stretch move to the
// other line. Every line that received dots gets its dot pitch re-estimated.

#include <cstdint>
#include <vector>

#include "artwork/artwork.h"

// mergeLinesAndEstimatePitch()
//
// Runs the whole pass on an artwork that nobody else can see yet. `lineOf` and
// `arcPosOf` hold each dot's line and arc position (one entry per dot) and are
// updated in place; the dots themselves are not touched. Writes lines'
// pointCount and visible range and path points' pitch and junctionMask; a
// retired line ends with pointCount 0 and visibleEnd = visibleStart - 1.
// Does nothing on an artwork without path points; cannot fail.
void mergeLinesAndEstimatePitch(Artwork& artwork, std::vector<std::int32_t>& lineOf,
                                std::vector<float>& arcPosOf);
