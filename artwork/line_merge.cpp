#include "artwork/line_merge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <utility>

#include "artwork/numeric.h"

namespace {

// Grid cells are twice the artwork's median dot pitch, never degenerate.
constexpr double kCellsPerPitch = 2.0;
constexpr double kMinCellSize = 1e-6;
// A sample looks for other lines within this share of its own pitch.
constexpr double kSearchRadiusPerPitch = 0.6;
constexpr float kMinSearchPitch = 1e-6f;
// Lines with fewer registered samples are never examined.
constexpr std::int32_t kMinSamplesToExamine = 4;
// A line is retired when more than this share of its samples lie on one line.
constexpr double kRetireVoteShare = 0.6;
// Fewest overlapping samples before a line's path is masked and its dots move.
constexpr std::size_t kMinOverlapSamples = 4;
// Fewest dot positions on a line for its pitch to be estimated.
constexpr std::size_t kMinPitchValues = 3;
// Dot positions closer than this share of the pitch count as one dot.
constexpr float kThinningPerPitch = 0.3f;
// Smallest midpoint interval used when interpolating smoothed gaps.
constexpr double kMinMidpointInterval = 1e-9;
// Half-width of the window of gaps whose median smooths each gap.
constexpr std::ptrdiff_t kGapMedianReach = 2;

// Bounds on the comparison of lines. A blob may lay any number of lines over
// the same path points or the same spot, and then every sample meets every
// other line's samples in its cells: time grows with the square of the lines
// there (a blob of 3 MB would take a quarter of an hour) and memory with
// lines times points. Lines on paths of their own register at most one
// sample per two path points and one more per line, and in real artwork a
// tested sample meets a few dozen others; an artwork past either bound is
// left as stored, its lines neither retired nor masked.
constexpr std::int64_t kSamplesPerPathPoint = 2;
constexpr std::int64_t kSampleSlack = 1 << 20;
constexpr std::int64_t kVisitsPerSample = 256;
constexpr std::int64_t kVisitSlack = std::int64_t{1} << 27;

// Cell coordinates are kept well inside the 64-bit range, so the neighbour
// offsets of -1 and +1 can never overflow, whatever the stored positions.
constexpr double kCellLimit = 4.0e18;

struct Cell {
    std::int64_t cx;
    std::int64_t cy;
    auto operator<=>(const Cell&) const = default;
};

// A registered sample with its own position, so that the neighbour scan
// reads one flat array instead of chasing each line's path points.
struct GridEntry {
    float x;
    float y;
    std::int32_t line;
    std::int32_t index;  // sample index along the line
};

// A grid is stored densely (one 4-byte bucket per cell of the registered
// samples' cell box) while that box has at most this many cells per sample
// plus kDenseCellsSlack: rows of dots a few pitches apart leave most cells
// empty, and the buckets then cost about what the samples do. A sparser one
// (a stray line far away) keeps only its occupied cells, sorted, and finds
// them by binary search.
constexpr std::int64_t kDenseCellsPerSample = 16;
constexpr std::int64_t kDenseCellsSlack = 65536;

// The registered samples bucketed by cell. Buckets are ordered by (cx, cy),
// each holding its samples in registration order, so the three cells
// (cx, cy - 1 .. cy + 1) are one contiguous stretch of `entries`.
struct SampleGrid {
    bool dense = true;
    // Dense layout: bucket (cx - minCx) * rows + (cy - minCy).
    std::int64_t minCx = 0;
    std::int64_t minCy = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    // Sparse layout: the occupied cells, ascending; bucket b is cells[b].
    std::vector<Cell> cells;
    // Bucket b holds entries[bucketStart[b]] up to entries[bucketStart[b + 1]].
    std::vector<std::int32_t> bucketStart;
    std::vector<GridEntry> entries;
};

// The entries of cells (cx, cy - 1) to (cx, cy + 1), in that order.
std::span<const GridEntry> columnStretch(const SampleGrid& grid, std::int64_t cx, std::int64_t cy)
{
    std::size_t lo = 0;
    std::size_t hi = 0;
    if (grid.dense) {
        const std::int64_t column = cx - grid.minCx;
        const std::int64_t row0 = std::max<std::int64_t>(cy - 1 - grid.minCy, 0);
        const std::int64_t row1 = std::min<std::int64_t>(cy + 1 - grid.minCy, grid.rows - 1);
        if (column < 0 || column >= grid.columns || row0 > row1) {
            return {};
        }
        lo = static_cast<std::size_t>(column * grid.rows + row0);
        hi = static_cast<std::size_t>(column * grid.rows + row1 + 1);
    } else {
        const auto first = std::lower_bound(grid.cells.begin(), grid.cells.end(), Cell{cx, cy - 1});
        const auto last = std::upper_bound(first, grid.cells.end(), Cell{cx, cy + 1});
        lo = static_cast<std::size_t>(first - grid.cells.begin());
        hi = static_cast<std::size_t>(last - grid.cells.begin());
    }
    return std::span<const GridEntry>(grid.entries.data() + grid.bucketStart[lo],
                                      grid.entries.data() + grid.bucketStart[hi]);
}

// Inclusive range of a line's visible sample indices.
struct SampleRange {
    std::int32_t first;
    std::int32_t last;
};

std::int64_t cellCoordinate(double position, double cellSize)
{
    const double c = std::floor(position / cellSize);
    if (!(c > -kCellLimit)) {  // also NaN
        return static_cast<std::int64_t>(-kCellLimit);
    }
    return static_cast<std::int64_t>(std::min(c, kCellLimit));
}

SampleRange visibleSamples(const ArtLine& line, float spacing)
{
    const std::int32_t first = std::max(0, toInt32(std::ceil(line.visibleStart / spacing)));
    const std::int32_t last =
        std::min(toInt32(std::floor(line.visibleEnd / spacing)), line.pointCount - 1);
    return {first, last};
}

// Follows retirements from `line` to the line that survives, in at most
// `parent.size()` steps so that inconsistent chains cannot loop.
std::int32_t rootOf(const std::vector<std::int32_t>& parent, std::int32_t line)
{
    for (std::size_t step = 0; step < parent.size() && parent[line] != line; ++step) {
        line = parent[line];
    }
    return line;
}

double squaredDistance(const PathPoint& a, const PathPoint& b)
{
    const double dx = double{b.x} - double{a.x};
    const double dy = double{b.y} - double{a.y};
    return dx * dx + dy * dy;
}

struct MergeState {
    double cellSize = kMinCellSize;
    // Registered samples the remaining line comparisons may still look at.
    std::int64_t visitBudget = 0;
    SampleGrid grid;
    std::vector<std::int32_t> sampleCount;
    std::vector<std::uint8_t> merged;
    std::vector<std::int32_t> parent;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> hits;      // (sample, line)
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> overlaps;  // (sample, root)
    std::vector<std::uint8_t> received;
};

Cell cellOf(const PathPoint& p, double cellSize)
{
    return {cellCoordinate(p.x, cellSize), cellCoordinate(p.y, cellSize)};
}

// Cell size from the upper median of every path point's pitch.
double gridCellSize(const std::vector<PathPoint>& points)
{
    std::vector<float> pitches;
    pitches.reserve(points.size());
    for (const PathPoint& p : points) {
        pitches.push_back(p.pitch);
    }
    const auto middle = pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2);
    std::nth_element(pitches.begin(), middle, pitches.end(), floatLess);
    const double size = kCellsPerPitch * double{*middle};
    return size > kMinCellSize ? size : kMinCellSize;
}

// Registers every second visible sample of every line, lines in index order,
// and buckets them by cell keeping that order within each cell.
void registerSamples(const Artwork& art, MergeState& st)
{
    std::vector<GridEntry> registered;
    std::vector<Cell> cellOfEntry;
    for (std::size_t i = 0; i < art.lines.size(); ++i) {
        const ArtLine& line = art.lines[i];
        const SampleRange range = visibleSamples(line, art.spacing);
        for (std::int64_t k = range.first; k <= range.last; k += 2) {
            const PathPoint& p = art.pathPoints[line.firstPoint + k];
            registered.push_back({p.x, p.y, static_cast<std::int32_t>(i), static_cast<std::int32_t>(k)});
            cellOfEntry.push_back(cellOf(p, st.cellSize));
            ++st.sampleCount[i];
        }
    }
    SampleGrid& grid = st.grid;
    grid.bucketStart.assign(1, 0);
    if (registered.empty()) {
        return;
    }

    std::int64_t minCx = cellOfEntry[0].cx, maxCx = minCx;
    std::int64_t minCy = cellOfEntry[0].cy, maxCy = minCy;
    for (const Cell& c : cellOfEntry) {
        minCx = std::min(minCx, c.cx);
        maxCx = std::max(maxCx, c.cx);
        minCy = std::min(minCy, c.cy);
        maxCy = std::max(maxCy, c.cy);
    }
    // Spans stay below 2^63 because cell coordinates are clamped to +-kCellLimit.
    const std::int64_t columns = maxCx - minCx + 1;
    const std::int64_t rows = maxCy - minCy + 1;
    const std::int64_t denseLimit =
        kDenseCellsPerSample * static_cast<std::int64_t>(registered.size()) + kDenseCellsSlack;
    grid.dense = columns <= denseLimit && rows <= denseLimit / columns;

    // Bucket of every entry, then a counting sort by bucket, which keeps
    // registration order inside each bucket.
    std::vector<std::int32_t> bucketOf(registered.size());
    std::size_t bucketTotal = 0;
    if (grid.dense) {
        grid.minCx = minCx;
        grid.minCy = minCy;
        grid.columns = columns;
        grid.rows = rows;
        bucketTotal = static_cast<std::size_t>(columns * rows);
        for (std::size_t e = 0; e < registered.size(); ++e) {
            const Cell& c = cellOfEntry[e];
            bucketOf[e] = static_cast<std::int32_t>((c.cx - minCx) * rows + (c.cy - minCy));
        }
    } else {
        grid.cells = cellOfEntry;
        std::sort(grid.cells.begin(), grid.cells.end());
        grid.cells.erase(std::unique(grid.cells.begin(), grid.cells.end()), grid.cells.end());
        bucketTotal = grid.cells.size();
        for (std::size_t e = 0; e < registered.size(); ++e) {
            bucketOf[e] = static_cast<std::int32_t>(
                std::lower_bound(grid.cells.begin(), grid.cells.end(), cellOfEntry[e]) - grid.cells.begin());
        }
    }
    grid.bucketStart.assign(bucketTotal + 1, 0);
    for (std::int32_t b : bucketOf) {
        ++grid.bucketStart[static_cast<std::size_t>(b) + 1];
    }
    for (std::size_t b = 0; b < bucketTotal; ++b) {
        grid.bucketStart[b + 1] += grid.bucketStart[b];
    }
    std::vector<std::int32_t> fill(grid.bucketStart.begin(), grid.bucketStart.end() - 1);
    grid.entries.resize(registered.size());
    for (std::size_t e = 0; e < registered.size(); ++e) {
        grid.entries[fill[bucketOf[e]]++] = registered[e];
    }
}

// Samples that registration would register, every second visible sample of
// every line, counted without registering them.
std::int64_t samplesToRegister(const Artwork& art)
{
    std::int64_t total = 0;
    for (const ArtLine& line : art.lines) {
        const SampleRange range = visibleSamples(line, art.spacing);
        if (range.first <= range.last) {
            total += (std::int64_t{range.last} - range.first) / 2 + 1;
        }
    }
    return total;
}

// Finds, for every visible sample of line `e`, the nearest sample of another
// live line within the search radius, and retires `e` into the line most of
// its samples found. False, with the line's findings incomplete, once the
// comparisons have used up the visit budget.
bool examineLine(const Artwork& art, std::int32_t e, MergeState& st)
{
    std::map<std::int32_t, std::int32_t> votes;
    const ArtLine& line = art.lines[e];
    const SampleRange range = visibleSamples(line, art.spacing);
    for (std::int64_t k = range.first; k <= range.last; k += 2) {
        const PathPoint& p = art.pathPoints[line.firstPoint + k];
        const double radius = double{std::max(p.pitch, kMinSearchPitch)} * kSearchRadiusPerPitch;
        const double radiusSquared = radius * radius;
        const Cell home = cellOf(p, st.cellSize);
        std::int32_t winner = -1;
        double winnerDistance = 0.0;
        // Cells x outer, y inner, from -1 to +1: for each x the three y cells
        // are one stretch of the grid.
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::span<const GridEntry> stretch = columnStretch(st.grid, home.cx + dx, home.cy);
            st.visitBudget -= static_cast<std::int64_t>(stretch.size());
            if (st.visitBudget < 0) {
                return false;
            }
            for (const GridEntry& s : stretch) {
                if (s.line == e || st.merged[s.line]) {
                    continue;
                }
                const double d = squaredDistance(p, PathPoint{.x = s.x, .y = s.y});
                if (d < radiusSquared && (winner < 0 || d < winnerDistance)) {
                    winner = s.line;
                    winnerDistance = d;
                }
            }
        }
        if (winner >= 0) {
            ++votes[winner];
            st.hits[e].emplace_back(static_cast<std::int32_t>(k), winner);
        }
    }
    std::int32_t best = -1;
    std::int32_t bestVotes = 0;
    for (const auto& [candidate, count] : votes) {  // ascending index: lower wins ties
        if (count > bestVotes) {
            best = candidate;
            bestVotes = count;
        }
    }
    if (best >= 0 && bestVotes > kRetireVoteShare * st.sampleCount[e] &&
        st.sampleCount[best] >= st.sampleCount[e]) {
        st.merged[e] = 1;
        st.parent[e] = best;
    }
    return true;
}

// Keeps the samples at which a surviving line lies on another surviving line
// of at least its size, and masks the path there when there are enough.
void markOverlaps(Artwork& art, MergeState& st)
{
    for (std::size_t i = 0; i < art.lines.size(); ++i) {
        if (st.merged[i]) {
            continue;
        }
        auto& overlaps = st.overlaps[i];
        for (const auto& [k, j] : st.hits[i]) {
            const std::int32_t root = rootOf(st.parent, j);
            if (root != static_cast<std::int32_t>(i) && st.sampleCount[root] >= st.sampleCount[i]) {
                overlaps.emplace_back(k, root);
            }
        }
        if (overlaps.size() < kMinOverlapSamples) {
            overlaps.clear();
            continue;
        }
        const ArtLine& line = art.lines[i];
        for (const auto& entry : overlaps) {
            const std::int32_t from = std::max(entry.first - 1, 0);
            const std::int32_t to = std::min(entry.first + 1, line.pointCount - 1);
            for (std::int32_t k = from; k <= to; ++k) {
                art.pathPoints[line.firstPoint + k].junctionMask = 0.0f;
            }
        }
    }
}

// Index of the path point of `line` nearest to (x, y); the first on equal
// distance, 0 for a line without points. Scans every point.
std::int32_t nearestPathPointByScan(const Artwork& art, const ArtLine& line, float x, float y)
{
    const PathPoint at{.x = x, .y = y};
    std::int32_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::int32_t k = 0; k < line.pointCount; ++k) {
        const double d = squaredDistance(at, art.pathPoints[line.firstPoint + k]);
        if (k == 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

// A line's path points ordered by x, made when the first dot is snapped onto
// the line: a line that takes over the dots of a whole twin would otherwise
// be scanned once per dot.
struct SnapIndex {
    bool built = false;
    bool finite = true;  // every point finite, so the ordered search applies
    std::vector<std::pair<float, std::int32_t>> byX;  // (x, sample index)
};

// As nearestPathPointByScan(), searching outwards in x from the dot and
// stopping once the x distance alone exceeds the best squared distance. The
// squared x distance never exceeds the full squared distance as computed, so
// the result is the same, ties included. Non-finite points or dots take the
// scan, whose comparisons decide those cases.
std::int32_t nearestPathPoint(const Artwork& art, const ArtLine& line, float x, float y, SnapIndex& index)
{
    if (!index.built) {
        index.built = true;
        for (std::int32_t k = 0; k < line.pointCount; ++k) {
            const PathPoint& p = art.pathPoints[line.firstPoint + k];
            index.finite = index.finite && std::isfinite(p.x) && std::isfinite(p.y);
            index.byX.emplace_back(p.x, k);
        }
        if (index.finite) {
            std::sort(index.byX.begin(), index.byX.end());
        } else {
            index.byX.clear();
        }
    }
    if (!index.finite || !std::isfinite(x) || !std::isfinite(y)) {
        return nearestPathPointByScan(art, line, x, y);
    }
    const PathPoint at{.x = x, .y = y};
    std::int32_t best = -1;
    double bestDistance = 0.0;
    // Returns false once no point further out in x can win.
    auto consider = [&](const std::pair<float, std::int32_t>& entry) {
        const double dx = double{entry.first} - double{x};
        if (best >= 0 && dx * dx > bestDistance) {
            return false;
        }
        const double d = squaredDistance(at, art.pathPoints[line.firstPoint + entry.second]);
        if (best < 0 || d < bestDistance || (d == bestDistance && entry.second < best)) {
            best = entry.second;
            bestDistance = d;
        }
        return true;
    };
    const auto start = std::lower_bound(index.byX.begin(), index.byX.end(),
                                        std::pair(x, std::numeric_limits<std::int32_t>::min()));
    for (auto it = start; it != index.byX.end() && consider(*it); ++it) {
    }
    for (auto it = start; it != index.byX.begin() && consider(*(it - 1)); --it) {
    }
    return best < 0 ? 0 : best;
}

// Moves the dots of retired lines to their survivors and the dots of overlap
// stretches to the line they overlap, snapping each moved dot onto its new path.
void handOverDots(const Artwork& art, std::vector<std::int32_t>& lineOf,
                  std::vector<float>& arcPosOf, MergeState& st)
{
    const auto lineCount = static_cast<std::int32_t>(art.lines.size());
    std::vector<SnapIndex> snaps(art.lines.size());
    for (std::size_t d = 0; d < lineOf.size(); ++d) {
        std::int32_t y = lineOf[d];
        if (y < 0 || y >= lineCount) {
            continue;
        }
        if (st.merged[y]) {
            y = rootOf(st.parent, y);
        } else {
            const auto& overlaps = st.overlaps[y];
            if (overlaps.empty()) {
                continue;
            }
            const std::int64_t b = toInt32(std::round(arcPosOf[d] / art.spacing));
            // Overlaps are in ascending sample order, as the line's samples were examined.
            const auto entry = std::partition_point(
                overlaps.begin(), overlaps.end(), [b](const auto& o) { return o.first < b - 1; });
            if (entry == overlaps.end() || entry->first > b + 1) {
                continue;
            }
            y = entry->second;
        }
        const ArtDot& dot = art.dots[d];
        const std::int32_t a = nearestPathPoint(art, art.lines[y], dot.x, dot.y, snaps[y]);
        lineOf[d] = y;
        arcPosOf[d] = static_cast<float>(a) * art.spacing;
        st.received[y] = 1;
    }
}

// Median of the gaps within kGapMedianReach of each gap.
std::vector<double> smoothedGaps(const std::vector<double>& gaps)
{
    const auto count = static_cast<std::ptrdiff_t>(gaps.size());
    std::vector<double> smoothed(gaps.size());
    std::vector<double> window;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        window.assign(gaps.begin() + std::max<std::ptrdiff_t>(i - kGapMedianReach, 0),
                      gaps.begin() + std::min(i + kGapMedianReach + 1, count));
        std::sort(window.begin(), window.end());
        smoothed[i] = window[window.size() / 2];
    }
    return smoothed;
}

// Re-estimates the pitch along `line` from the sorted positions of its dots.
void estimateLinePitch(Artwork& art, ArtLine& line, std::vector<float>& values)
{
    const float spacing = art.spacing;
    std::sort(values.begin(), values.end(), floatLess);
    std::vector<float> kept;
    for (float v : values) {
        if (!kept.empty()) {
            std::int32_t sample = std::min(toInt32(std::trunc(v / spacing)), line.pointCount - 1);
            if (sample < 1) {
                sample = 0;
            }
            const float pitch = art.pathPoints[line.firstPoint + sample].pitch;
            if (!(v - kept.back() >= kThinningPerPitch * pitch)) {
                continue;
            }
        }
        kept.push_back(v);
    }
    if (kept.size() < kMinPitchValues) {
        return;
    }
    line.visibleStart = std::min(line.visibleStart, kept.front());
    line.visibleEnd = std::max(line.visibleEnd, kept.back());

    std::vector<double> midpoints;
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        midpoints.push_back((double{kept[i]} + double{kept[i + 1]}) * 0.5);
        gaps.push_back(double{kept[i + 1]} - double{kept[i]});
    }
    const std::vector<double> smoothed = smoothedGaps(gaps);
    const std::size_t last = smoothed.size() - 1;

    const SampleRange range = visibleSamples(line, spacing);
    for (std::int64_t k = range.first; k <= range.last; ++k) {
        const double x = static_cast<double>(k) * spacing;
        const auto u = static_cast<std::size_t>(
            std::upper_bound(midpoints.begin(), midpoints.end(), x) - midpoints.begin());
        double pitch;
        if (u == 0) {
            pitch = smoothed[0];
        } else if (u == midpoints.size()) {
            pitch = smoothed[last];
        } else {
            const double interval = std::max(midpoints[u] - midpoints[u - 1], kMinMidpointInterval);
            pitch = smoothed[u - 1] +
                    (x - midpoints[u - 1]) / interval * (smoothed[u] - smoothed[u - 1]);
        }
        art.pathPoints[line.firstPoint + k].pitch = static_cast<float>(pitch);
    }
}

void estimatePitches(Artwork& art, const std::vector<std::int32_t>& lineOf,
                     const std::vector<float>& arcPosOf, const MergeState& st)
{
    const auto lineCount = static_cast<std::int32_t>(art.lines.size());
    std::vector<std::vector<float>> collected(art.lines.size());
    for (std::size_t d = 0; d < lineOf.size(); ++d) {
        const std::int32_t y = lineOf[d];
        if (y >= 0 && y < lineCount && st.received[y] && !art.dots[d].halo) {
            collected[y].push_back(arcPosOf[d]);
        }
    }
    for (std::size_t i = 0; i < art.lines.size(); ++i) {
        // A line without points has no pitch to thin by and no sample to write.
        if (collected[i].size() >= kMinPitchValues && art.lines[i].pointCount > 0) {
            estimateLinePitch(art, art.lines[i], collected[i]);
        }
    }
}

}  // namespace

void mergeLinesAndEstimatePitch(Artwork& artwork, std::vector<std::int32_t>& lineOf,
                                std::vector<float>& arcPosOf)
{
    if (artwork.pathPoints.empty()) {
        return;
    }
    const std::size_t lineCount = artwork.lines.size();
    MergeState st;
    st.cellSize = gridCellSize(artwork.pathPoints);
    st.sampleCount.assign(lineCount, 0);
    st.merged.assign(lineCount, 0);
    st.parent.resize(lineCount);
    for (std::size_t i = 0; i < lineCount; ++i) {
        st.parent[i] = static_cast<std::int32_t>(i);
    }
    st.hits.resize(lineCount);
    st.overlaps.resize(lineCount);
    st.received.assign(lineCount, 0);

    const std::int64_t samples = samplesToRegister(artwork);
    if (samples > kSamplesPerPathPoint * static_cast<std::int64_t>(artwork.pathPoints.size()) +
                      kSampleSlack) {
        return;  // lines laid over each other many times: left as stored
    }
    registerSamples(artwork, st);
    st.visitBudget = kVisitsPerSample * samples + kVisitSlack;

    // Smallest lines first, so a short duplicate is retired into the longer
    // line rather than the other way round; ties keep index order.
    std::vector<std::int32_t> order(st.parent);
    std::stable_sort(order.begin(), order.end(), [&st](std::int32_t a, std::int32_t b) {
        return st.sampleCount[a] < st.sampleCount[b];
    });
    for (std::int32_t e : order) {
        if (st.sampleCount[e] >= kMinSamplesToExamine && !examineLine(artwork, e, st)) {
            return;  // too crowded to compare: left as stored
        }
    }

    markOverlaps(artwork, st);
    handOverDots(artwork, lineOf, arcPosOf, st);
    estimatePitches(artwork, lineOf, arcPosOf, st);

    for (std::size_t i = 0; i < lineCount; ++i) {
        if (st.merged[i]) {
            artwork.lines[i].pointCount = 0;
            artwork.lines[i].visibleEnd = artwork.lines[i].visibleStart - 1.0f;
        }
    }
}
