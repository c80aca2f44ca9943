#include "geometry/reconstruct_lines.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/chain_tracing.h"
#include "geometry/dot_cloud.h"
#include "geometry/numeric.h"
#include "geometry/point_grid.h"

namespace {

// Dots of this many median sizes or more are dropped (unless from a path).
constexpr double kMaxSizeRatio = 30.0;
// A faint dot (opacity below kHaloOpacity) larger than kHaloSizeRatio median
// sizes is a halo: it takes part in no chain.
constexpr double kHaloOpacity = 0.15;
constexpr double kHaloSizeRatio = 1.8;
// Chroma is the colour over its largest component, at least this.
constexpr double kChromaFloor = 0.001;
// A from-path dot on no line looks for a from-path line dot of nearly the
// same raw colour (L1 below kPathColourLimit), in radii doubling from 2 dot
// units while below kPathSearchLimitUnits.
constexpr double kPathColourLimit = 0.1;
constexpr double kPathSearchStartUnits = 2.0;
constexpr double kPathSearchLimitUnits = 4096.0;

void fail(std::string* message, std::string_view text)
{
    if (message) *message = text;
}

double sizeOf(const ExportRecord& record) { return 0.5 * record.width + 0.5 * record.height; }

bool isFiniteDot(const ExportRecord& record)
{
    return std::isfinite(record.x) && std::isfinite(record.y) && std::isfinite(sizeOf(record));
}

double colourDifference(const ExportRecord& a, const ExportRecord& b)
{
    return std::abs(static_cast<double>(a.red) - b.red) + std::abs(static_cast<double>(a.green) - b.green) +
           std::abs(static_cast<double>(a.blue) - b.blue);
}

// Median size of the dots with a finite centre and size.
double medianSize(std::span<const ExportRecord> dots)
{
    std::vector<double> sizes;
    sizes.reserve(dots.size());
    for (const ExportRecord& record : dots) {
        if (isFiniteDot(record)) sizes.push_back(sizeOf(record));
    }
    return median(sizes);
}

// attachLeftovers()
//
// Gives every dot of `cloud` that no chain took (line -1 in `placed`) the
// line data of the nearest placed dot; a dot from a path first looks, in
// doubling radii, for a from-path line dot of nearly its own raw colour. A
// dot that finds none keeps line -1.
void attachLeftovers(std::span<const ExportRecord> dots, const DotCloud& cloud, double unit,
                     const std::vector<DotChain>& chains, std::vector<DotLineData>& placed)
{
    const std::size_t n = cloud.position.size();
    std::vector<std::int32_t> assigned;
    assigned.reserve(n);
    for (const DotChain& chain : chains) assigned.insert(assigned.end(), chain.begin(), chain.end());
    const PointGrid assignedGrid = PointGrid::build(cloud.position, assigned, 2.0 * unit);
    for (std::size_t k = 0; k < n; ++k) {
        if (placed[k].line != -1) continue;
        const ExportRecord& record = dots[cloud.sourceIndex[k]];
        const Vec2 p = cloud.position[k];
        std::int32_t found = -1;
        if (record.fromPath) {
            for (double X = kPathSearchStartUnits * unit; X < kPathSearchLimitUnits * unit && found < 0;
                 X *= 2.0) {
                double best = 0.0;
                assignedGrid.visitRange(p, X, [&](std::int32_t c, double d2) {
                    const ExportRecord& other = dots[cloud.sourceIndex[c]];
                    if (placed[c].line < 0 || !other.fromPath) return;
                    if (!(colourDifference(record, other) < kPathColourLimit)) return;
                    if (found < 0 || d2 < best) {
                        found = c;
                        best = d2;
                    }
                });
            }
        }
        if (found < 0) found = assignedGrid.nearest(p, -1).index;
        if (found >= 0) placed[k] = placed[found];
    }
}

// writeLines()
//
// Builds the lines of `chains` into `artwork`, attaches every dot of `cloud`
// that no chain took to the nearest placed dot (a dot from a path prefers a
// from-path line dot of its own colour), and appends the dot records of all
// placed dots in cloud order. Its working lists end with it.
void writeLines(std::span<const ExportRecord> dots, const DotCloud& cloud, double unit,
                const std::vector<DotChain>& chains, Artwork& artwork, std::size_t maxPathPoints)
{
    const std::size_t n = cloud.position.size();
    std::vector<DotLineData> placed(n);
    const std::size_t onChains = buildLines(cloud, dots, unit, chains, artwork, placed, maxPathPoints);

    // Attach every dot no chain took to the nearest placed dot; a dot from a
    // path prefers a from-path line dot of its own colour. When the chains
    // took every dot there is nothing to attach and no grid to build.
    if (onChains < n) attachLeftovers(dots, cloud, unit, chains, placed);

    artwork.dots.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const DotLineData& data = placed[k];
        if (data.line == -1) continue;
        const ExportRecord& record = dots[cloud.sourceIndex[k]];
        ArtDot dot;
        dot.x = static_cast<float>(cloud.position[k].x);
        dot.y = static_cast<float>(cloud.position[k].y);
        dot.radius = static_cast<float>(cloud.size[k] / 2.0);
        dot.color = {record.red, record.green, record.blue, record.opacity};
        dot.lineFraction = static_cast<float>(data.lineFraction);
        dot.normal = {static_cast<float>(data.normal[0]), static_cast<float>(data.normal[1]),
                      static_cast<float>(data.normal[2])};
        dot.arcPos = static_cast<float>(data.arcPos);
        dot.line = data.line;
        dot.halo = cloud.halo[k] != 0;
        dot.additive = record.additive;
        dot.fromPath = record.fromPath;
        artwork.dots.push_back(dot);
    }
}

}  // namespace

std::shared_ptr<Artwork> reconstructArtwork(std::span<const ExportRecord> dots,
                                            const ArtboardRect* artboard, std::string* message,
                                            std::size_t maxPathPoints)
{
    if (dots.size() < 3) {
        fail(message, kTooFewDotsMessage);
        return {};
    }

    // Size filter against the median size (upper median for an even count),
    // and the box of the kept dots with their radii, in one pass over the
    // records: a large selection's records are far more than the caches hold.
    const double m = medianSize(dots);
    std::vector<std::int32_t> kept;
    kept.reserve(dots.size());
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const ExportRecord& record = dots[i];
        if (!isFiniteDot(record) || !(sizeOf(record) < kMaxSizeRatio * m || record.fromPath)) continue;
        kept.push_back(static_cast<std::int32_t>(i));
        const double half = sizeOf(record) / 2.0;
        minX = std::min(minX, record.x - half);
        maxX = std::max(maxX, record.x + half);
        minY = std::min(minY, record.y - half);
        maxY = std::max(maxY, record.y + half);
    }
    if (kept.size() < 3) {
        fail(message, kNotEnoughDotsMessage);
        return {};
    }

    // Normalise: the kept dots' box, radii included, becomes 1 wide.
    const double G = std::max(1e-9, maxX - minX);
    // A selection spanning more than a double can hold cannot be normalised.
    if (!std::isfinite(G) || !std::isfinite(maxY - minY)) {
        fail(message, kNoLinesMessage);
        return {};
    }
    const double unit = m / G;

    DotCloud cloud;
    const std::size_t n = kept.size();
    cloud.position.reserve(n);
    cloud.size.reserve(n);
    cloud.chroma.reserve(n);
    cloud.halo.reserve(n);
    cloud.usable.reserve(n);
    cloud.sourceIndex = std::move(kept);
    for (std::int32_t i : cloud.sourceIndex) {
        const ExportRecord& record = dots[i];
        const double s = sizeOf(record);
        cloud.position.push_back({(record.x - minX) / G, (maxY - record.y) / G});
        cloud.size.push_back(s / G);
        const double top = std::max({static_cast<double>(record.red), static_cast<double>(record.green),
                                     static_cast<double>(record.blue), kChromaFloor});
        cloud.chroma.push_back({record.red / top, record.green / top, record.blue / top});
        const bool halo = !record.fromPath && record.opacity < kHaloOpacity && s > kHaloSizeRatio * m;
        cloud.halo.push_back(halo ? 1 : 0);
        cloud.usable.push_back(halo ? 0 : 1);
    }

    std::vector<DotChain> chains = traceChains(cloud, dots, unit);
    if (chains.empty()) {
        fail(message, kNoLinesMessage);
        return {};
    }
    // Only tracing asks the loose dots' grid, availability and colours; the
    // lines are built with less memory held without them.
    cloud.looseGrid = PointGrid{};
    cloud.available = {};
    cloud.chroma = {};
    cloud.usable = {};

    auto artwork = std::make_shared<Artwork>();
    artwork->aspect = static_cast<float>((maxY - minY) / G);
    artwork->spacing = static_cast<float>(kPathStepUnits * unit);
    artwork->lines.reserve(chains.size());
    if (artboard && std::isfinite(artboard->left) && artboard->right > artboard->left &&
        artboard->top > artboard->bottom) {
        artwork->hasArtboard = true;
        artwork->artboardLeft = static_cast<float>((artboard->left - minX) / G);
        artwork->artboardTop = static_cast<float>((maxY - artboard->top) / G);
        artwork->artboardWidth = static_cast<float>((artboard->right - artboard->left) / G);
        artwork->artboardHeight = static_cast<float>((artboard->top - artboard->bottom) / G);
    } else {
        artwork->artboardLeft = 0.0f;
        artwork->artboardTop = 0.0f;
        artwork->artboardWidth = 1.0f;
        artwork->artboardHeight = artwork->aspect;
    }

    writeLines(dots, cloud, unit, chains, *artwork, maxPathPoints);
    // Preparation never changes how many dots and lines there are.
    if (message) {
        *message = std::to_string(artwork->dots.size()) + " dots, " + std::to_string(artwork->lines.size()) +
                   " lines";
    }
    return artwork;
}

SharedArtwork reconstructLines(std::span<const ExportRecord> dots, const ArtboardRect* artboard,
                               std::string* message, std::size_t maxPathPoints)
{
    // The reconstruction's working data is gone by now: preparation has
    // the memory to itself.
    std::shared_ptr<Artwork> artwork = reconstructArtwork(dots, artboard, message, maxPathPoints);
    if (artwork) prepareArtwork(*artwork);
    return artwork;
}
