#pragma once

// Line paths: turns every traced chain of dots into an artwork line. The
// chain's dots are smoothed into a path whose local dot spacing becomes the
// path's pitch and tilts the dots' normals near the chain's ends; unless the
// chain came from a stroked path, the path runs on beyond both ends in tails
// that follow the flow of neighbouring lines and otherwise keep the end's
// fading curvature. The path is resampled at the artwork's spacing; tail
// points blend towards their neighbourhood and get a continue weight that
// says how well they run alongside parallel lines.
//
//   std::vector<DotLineData> placed(cloud.position.size());
//   buildLines(cloud, records, unit, chains, artwork, placed);
//
// Lengths are in artwork units; `unit` is the dot unit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "artwork/artwork.h"
#include "geometry/chain_tracing.h"
#include "geometry/dot_cloud.h"
#include "geometry/point_grid.h"
#include "geometry/vec2.h"
#include "import/export_records.h"

// Tails run on this far (artwork widths) beyond a chain's ends.
inline constexpr double kTailLength = 0.6;
// The path step is this many dot units, unless the path point budget forces
// a coarser one.
inline constexpr double kPathStepUnits = 1.5;
// The most path points an artwork may hold: the blob format's limit, so that
// every artwork built here can be stored and read back.
inline constexpr std::size_t kMaxPathPoints = 50'000'000;

// Where a dot sits on its line: filled for chain dots by buildLines(), for
// the others by attaching them to the nearest placed dot.
struct DotLineData {
    std::int32_t line = -1;  // -1 until placed
    double lineFraction = 0.0;
    double arcPos = 0.0;
    std::array<double, 3> normal{0.0, 0.0, 1.0};
};

// The smoothed dots of all chains, chain after chain, with what the tails
// and tail attributes ask of their neighbourhood.
struct SampleField {
    std::vector<Vec2> position;
    std::vector<Vec2> tangent;  // unit
    std::vector<double> pitch;
    std::vector<double> normalZ;
    PointGrid grid;           // over `position`, cell 4.2 dot units
    double flowWidth = 0.0;   // Gaussian width of the flow query
    double unit = 0.0;        // the dot unit
    double step = 0.0;        // the path step
};

// buildLines()
//
// Appends one ArtLine per chain (in chain order, so line r is chain r) to
// `artwork.lines`, its path points to `artwork.pathPoints`, and sets
// `artwork.spacing` to the path step: 1.5 dot units, or coarser when the
// paths would otherwise need more than `maxPathPoints` points. For every dot
// of every chain writes its line, line fraction, arc position and normal into
// `placed` (indexed by cloud index, sized to the cloud) and returns how many
// dots it so gave a line that had none. Chains from stroked paths (first
// dot's record) get no tails. `records` are the export records behind
// `cloud.sourceIndex`.
std::size_t buildLines(const DotCloud& cloud, std::span<const ExportRecord> records, double unit,
                       const std::vector<DotChain>& chains, Artwork& artwork, std::vector<DotLineData>& placed,
                       std::size_t maxPathPoints = kMaxPathPoints);

// extendTail()
//
// Returns a tail of floor(length / field.step) + 1 points starting at `start`,
// each one path step beyond the last. The walk leans towards the flow of
// `field`'s samples where they run nearly parallel; elsewhere it turns by
// `curvature` (radians per unit length, positive from x towards y) fading by
// 0.93 per step. It never turns more than step / (53 dot units) per step.
// Length 0 gives the single point `start`.
std::vector<Vec2> extendTail(const SampleField& field, Vec2 start, Vec2 direction, double curvature,
                             double length);
