#pragma once

// Turning stroked paths into dots. Each path's outline is rasterized, the
// local stroke half-width is measured with a distance transform, the shape is
// thinned to a one-cell skeleton, and overlapping dots whose size follows the
// stroke width are laid along the skeleton; wide areas the skeleton dots miss
// get fill dots. The dots of each path join the dot list where the path's
// row stood in the export file.
//
//   std::vector<ExportRecord> dots = ...;   // dots read from the file
//   sampleStrokedPaths(paths, dots);        // dots now holds both kinds

#include <vector>

#include "import/export_records.h"

// Bounds on the work one path may cause. The defaults are the effect's own;
// a caller that must stay fast on hostile input (a fuzzer) passes smaller ones.
struct SamplingLimits {
    double cellEstimate = 36'000'000.0;  // the cell grows until a path's grid fits this
    double maxCells = 40'000'000.0;      // a path needing more cells is skipped
    int maxFillDots = 20'000;            // fill dots per path
};

// sampleStrokedPaths()
//
// Replaces `dots` by the dots read so far merged with the dots sampled from
// every path of `paths` (document units, y up): the dots of a path stand
// before existing dot number insertionIndex (at the end when it is not below
// the dot count), paths with the same index in file order. Sampled dots are
// round (width = height), carry the path's colour, opacity and additive flag
// and have fromPath set. Each skeleton polyline of two or more cells gets the
// next line id, counting on from the largest line id among the existing dots
// (from 0 when there is none); dots of single-cell polylines and fill dots
// get line id -1. A path that cannot be sampled (empty after clipping, grid
// too large, non-finite points) adds nothing; with no paths, or when the
// paths have no positive extent, `dots` is left as it was.
void sampleStrokedPaths(const std::vector<ExportPath>& paths, std::vector<ExportRecord>& dots,
                        const SamplingLimits& limits = {});
