#pragma once

// Chain tracing: finds the rows of dots in a dot cloud. Dots that already
// carry a line id (sampled from stroked paths, or marked by the export) are
// chained by that id; the loose ones are traced from the leftmost free dot
// towards compatible neighbours, grown to full length and joined end to
// start. Short chains are dropped.
//
//   std::vector<DotChain> chains = traceChains(cloud, records, unit);
//
// All distances are in artwork units (the kept dots' box is 1 wide); `unit`
// is the dot unit, the median dot size in those units.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/dot_cloud.h"
#include "import/export_records.h"

// Cloud indices of the dots of one chain, in line order.
using DotChain = std::vector<std::int32_t>;

// A chain survives with this many dots, or with 2 when it came from a path.
inline constexpr std::size_t kMinChainDots = 8;
// At most this many chains are returned; the rest are dropped.
inline constexpr std::size_t kMaxChains = 65'000;

// traceChains()
//
// Returns the surviving chains: first one chain per line id (ascending id,
// dots by (order, cloud index)), then the traced chains of the loose dots
// (usable dots with a negative line id), joined. A chain is kept when it has
// at least kMinChainDots dots, or when its first dot's record came from a
// path and it has at least 2; at most kMaxChains are kept, in order. Halo
// dots take no part. `records` are the export records that
// `cloud.sourceIndex` refers to. Fills `cloud.available` and
// `cloud.looseGrid`. An empty cloud gives no chains.
std::vector<DotChain> traceChains(DotCloud& cloud, std::span<const ExportRecord> records,
                                  double unit);

// growChain()
//
// Returns the chain that starts with the step a -> b and walks on, dot by
// dot, through available loose dots (of cloud.looseGrid) that lie ahead, near
// the predicted next position, of nearly the same colour and size; the walk
// keeps turning as the row turns, by at most 0.35 radians per step. Stops
// when no dot qualifies or the chain has `limit` dots. Never revisits a dot.
DotChain growChain(const DotCloud& cloud, std::int32_t a, std::int32_t b, std::size_t limit);

// The dots one walk has visited, as a stamp per cloud index: a dot is visited
// when its stamp is the current walk's. One VisitMarks serves many walks, so
// a walk costs its own length, not the cloud's size.
struct VisitMarks {
    std::vector<std::uint32_t> stamp;
    std::uint32_t current = 0;

    // begin()
    //
    // Starts a new walk over a cloud of `dotCount` dots: no dot is visited.
    void begin(std::size_t dotCount);
    void mark(std::int32_t dot) { stamp[static_cast<std::size_t>(dot)] = current; }
    bool visited(std::int32_t dot) const { return stamp[static_cast<std::size_t>(dot)] == current; }
};

// Growth steers by the median of a walk's last kStepHistory step lengths.
inline constexpr std::size_t kStepHistory = 8;

// The last kStepHistory step lengths of a walk and their median, which
// growth asks for at every step. A sorted copy is kept beside them, updated
// in one pass a step, so that the median is a look-up. Once a NaN or a
// negative zero has come (step lengths hold none), which of two equal values
// is the median depends on the method, and the median is selected from the
// steps, oldest first, as median() selects it.
struct RecentSteps {
    // The steps as they came; once full, values[oldest] is the oldest and
    // the next push takes its place.
    std::array<double, kStepHistory> values{};
    std::array<double, kStepHistory> sorted{};
    std::size_t count = 0;
    std::size_t oldest = 0;
    bool ordered = true;  // no NaN and no negative zero has come

    void push(double step);
    // median()
    //
    // Returns median() of the remembered steps (0 for none), without
    // allocating.
    double median() const;
};

// growChain() with the visited marks supplied by the caller; the same walk.
DotChain growChain(const DotCloud& cloud, std::int32_t a, std::int32_t b, std::size_t limit,
                   VisitMarks& marks);

// continueChain()
//
// Walks on from the last step of `chain` (at least 2 dots) until it has
// `limit` dots or no dot qualifies, as growChain() from the chain's first
// step would: a walk decides each step from the dots it has taken, so
// growChain(a, b, m) continued to `limit` is growChain(a, b, limit) while
// the cloud's available dots stay the same.
void continueChain(const DotCloud& cloud, DotChain& chain, std::size_t limit, VisitMarks& marks);

// joinChains()
//
// Joins chains whose end runs into another chain's start (within 3.5 of its
// own last dot spacings, within about 25 degrees, of nearly the same colour),
// appending the second to the first, in up to 50 passes until nothing
// changes. Empty chains are removed; the others keep their order.
void joinChains(const DotCloud& cloud, std::vector<DotChain>& chains);

// joinChains() with the median size of all cloud dots already known.
void joinChains(const DotCloud& cloud, std::vector<DotChain>& chains, double medianSize);
