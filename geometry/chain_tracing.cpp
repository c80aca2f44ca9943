#include "geometry/chain_tracing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "geometry/numeric.h"

namespace {

// A seed tries trial chains towards this many of its nearest candidates, each
// grown to at most kTrialLength dots; the longest is regrown without limit
// (kFullLength is far beyond any selection).
constexpr std::size_t kTrialCandidates = 8;
constexpr std::size_t kTrialLength = 40;
constexpr std::size_t kFullLength = 1'048'576;

// A walk's chain starts with room for this many dots; the trial walks never
// need more.
constexpr std::size_t kReservedChainDots = 64;

// Seed candidates: colour must differ by less than this (L1 over chroma).
constexpr double kSeedChromaLimit = 0.35;
// Growth: the walk turns with the row by at most this many radians per step.
constexpr double kMaxTurn = 0.35;
// Growth: the next dot's colour and size may differ by at most this much
// (L1 chroma, and |ln| of the size ratio: a factor of about 1.65).
constexpr double kGrowChromaLimit = 0.35;
constexpr double kGrowSizeLimit = 0.5;

// Joining: at most this many passes; a start must lie within 3.5 spacings
// ahead, within acos(0.9) (about 25 degrees) of the end direction, and the
// joined chain must leave it within acos(0.5) of that direction.
constexpr int kJoinPasses = 50;
constexpr double kJoinReachSpacings = 3.5;
constexpr double kJoinAheadCos = 0.9;
constexpr double kJoinContinueCos = 0.5;
constexpr double kJoinChromaLimit = 0.4;

double chromaDifference(const DotCloud& cloud, std::int32_t a, std::int32_t b)
{
    const auto& p = cloud.chroma[a];
    const auto& q = cloud.chroma[b];
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

double angleOf(Vec2 v) { return std::atan2(v.y, v.x); }

// The usable dots that carry a line id, as (order, cloud index) per id.
using LineGroups = std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>>;

// Explicit chains: one chain per line id in ascending id, its dots ordered
// by (order, cloud index).
std::vector<DotChain> explicitChains(LineGroups& groups)
{
    std::vector<DotChain> chains;
    chains.reserve(groups.size());
    for (auto& [id, members] : groups) {
        std::sort(members.begin(), members.end());
        DotChain chain;
        chain.reserve(members.size());
        for (const auto& member : members) chain.push_back(member.second);
        chains.push_back(std::move(chain));
    }
    return chains;
}

// traceFromSeed()
//
// The chain traced from the free loose dot k, whose nearest other loose dot
// lies `nearestLoose` away: trial walks towards the nearest compatible free
// dots ahead, the longest grown on without limit. The seed alone when no
// trial reaches 3 dots. `candidates` is scratch space.
DotChain traceFromSeed(const DotCloud& cloud, std::int32_t k, double nearestLoose,
                       std::vector<std::pair<double, std::int32_t>>& candidates, VisitMarks& marks)
{
    const Vec2 seedPos = cloud.position[k];
    const double radius = 0.2 * cloud.size[k] + 3.0 * nearestLoose;
    const double minX = seedPos.x - 0.25 * cloud.size[k];
    candidates.clear();
    cloud.looseGrid.visitRange(seedPos, radius, [&](std::int32_t c, double d2) {
        if (c == k || !cloud.available[c] || !(cloud.position[c].x >= minX)) return;
        if (!(chromaDifference(cloud, c, k) < kSeedChromaLimit)) return;
        candidates.emplace_back(d2, c);
    });
    // Only the nearest few are tried; (distance, index) is a total order,
    // so a partial sort gives the same ones as a full sort.
    const std::size_t tried = std::min(kTrialCandidates, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(tried),
                      candidates.end());

    DotChain best{k};
    for (std::size_t t = 0; t < tried; ++t) {
        DotChain trial = growChain(cloud, k, candidates[t].second, kTrialLength, marks);
        if (trial.size() > best.size()) best = std::move(trial);
    }
    // Regrowing the best trial from its first step without limit would walk
    // its dots again, deciding each as the trial did: nothing has changed
    // between the two walks. It walks on from the trial's end instead.
    if (best.size() >= 3) continueChain(cloud, best, kFullLength, marks);
    return best;
}

}  // namespace

void VisitMarks::begin(std::size_t dotCount)
{
    if (stamp.size() < dotCount) stamp.resize(dotCount, 0);
    if (++current == 0) {
        // The counter wrapped: old stamps could pass for the new walk's.
        std::fill(stamp.begin(), stamp.end(), 0);
        current = 1;
    }
}

void RecentSteps::push(double step)
{
    ordered = ordered && ordersTotally(step);
    std::size_t at = count;  // the free slot of the sorted copy
    if (count < kStepHistory) {
        values[count++] = step;
    } else {
        // The oldest step leaves the sorted copy: equal values have equal
        // bits, so any copy of it will do. Its slot then moves to where the
        // new step belongs.
        at = 0;
        while (at + 1 < count && sorted[at] != values[oldest]) ++at;
        for (; at + 1 < count && sorted[at + 1] < step; ++at) sorted[at] = sorted[at + 1];
        values[oldest] = step;
        oldest = (oldest + 1) % kStepHistory;
    }
    for (; at > 0 && step < sorted[at - 1]; --at) sorted[at] = sorted[at - 1];
    sorted[at] = step;
}

double RecentSteps::median() const
{
    if (count == 0) return 0.0;
    if (ordered) return sorted[count / 2];
    std::array<double, kStepHistory> scratch{};
    for (std::size_t k = 0; k < count; ++k) scratch[k] = values[(oldest + k) % kStepHistory];
    const auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(scratch.begin(), mid, scratch.begin() + static_cast<std::ptrdiff_t>(count));
    return *mid;
}

DotChain growChain(const DotCloud& cloud, std::int32_t a, std::int32_t b, std::size_t limit)
{
    VisitMarks marks;
    return growChain(cloud, a, b, limit, marks);
}

DotChain growChain(const DotCloud& cloud, std::int32_t a, std::int32_t b, std::size_t limit,
                   VisitMarks& marks)
{
    DotChain chain{a, b};
    chain.reserve(std::min(limit, kReservedChainDots));
    continueChain(cloud, chain, limit, marks);
    return chain;
}

void continueChain(const DotCloud& cloud, DotChain& chain, std::size_t limit, VisitMarks& marks)
{
    const std::vector<Vec2>& pos = cloud.position;
    marks.begin(pos.size());
    for (std::int32_t k : chain) marks.mark(k);
    // The walk so far leaves only its last steps behind: the same lengths,
    // in the same order, as it pushed them.
    RecentSteps steps;
    for (std::size_t k = chain.size() - std::min(chain.size() - 1, kStepHistory); k < chain.size(); ++k) {
        steps.push(length(pos[chain[k]] - pos[chain[k - 1]]));
    }
    // The direction of the previous step, kept from the step before: the
    // turn compares it with the current one.
    double previousAngle = 0.0;
    bool hasPreviousAngle = false;

    while (chain.size() < limit) {
        const std::int32_t last = chain[chain.size() - 1];
        const std::int32_t previous = chain[chain.size() - 2];
        Vec2 v = pos[last] - pos[previous];
        const double angle = chain.size() >= 3 ? angleOf(v) : 0.0;
        if (chain.size() >= 3) {
            const double before =
                hasPreviousAngle ? previousAngle : angleOf(pos[previous] - pos[chain[chain.size() - 3]]);
            const double turn = std::remainder(angle - before, 2.0 * std::numbers::pi);
            v = rotate(v, std::clamp(turn, -kMaxTurn, kMaxTurn));
        }
        const double med = steps.median();
        const double stepLength = length(v);
        const double L = stepLength < 0.75 * med ? 0.75 * med : std::min(1.3 * med, stepLength);
        v = normalizeOr(v) * L;
        // A walk whose steps so far have no length (dots on one spot) has no
        // way ahead: no dot lies ahead of a step of no length, so none is
        // looked for. Thousands of dots on one spot would each be visited
        // and turned away, for every trial of every seed.
        if (v.x == 0.0 && v.y == 0.0) break;

        std::int32_t found = -1;
        for (int j = 1; j <= 2 && found < 0; ++j) {
            const Vec2 predicted = pos[last] + static_cast<double>(j) * v;
            const double radius = 0.45 * j * L + 0.15 * cloud.size[last];
            double bestScore = 0.0;
            cloud.looseGrid.visitRange(predicted, radius, [&](std::int32_t c, double) {
                if (!cloud.available[c] || marks.visited(c)) return;
                if (dot(pos[c] - pos[last], v) <= 0.0) return;
                const double chroma = chromaDifference(cloud, c, last);
                if (!(chroma <= kGrowChromaLimit)) return;
                // log(1) is 0 exactly: dots of one size, as in most rows,
                // need no logarithm.
                const double ratio = cloud.size[c] / cloud.size[last];
                const double sizeRatio = ratio == 1.0 ? 0.0 : std::abs(std::log(ratio));
                if (!(sizeRatio <= kGrowSizeLimit)) return;
                const double score = length(pos[c] - predicted) / std::max(radius, 1e-12) +
                                     2.5 * chroma + sizeRatio;
                if (found < 0 || score < bestScore) {
                    found = c;
                    bestScore = score;
                }
            });
        }
        if (found < 0) break;
        steps.push(length(pos[found] - pos[last]));
        chain.push_back(found);
        marks.mark(found);
        previousAngle = angle;
        hasPreviousAngle = chain.size() >= 4;
    }
}

void joinChains(const DotCloud& cloud, std::vector<DotChain>& chains)
{
    std::vector<double> sizes(cloud.size);
    joinChains(cloud, chains, median(sizes));
}

void joinChains(const DotCloud& cloud, std::vector<DotChain>& chains, double medianSize)
{
    const std::vector<Vec2>& pos = cloud.position;
    const double cell = std::max(1e-9, 4.0 * medianSize);

    for (int pass = 0; pass < kJoinPasses; ++pass) {
        // The start grid indexes its own list of start positions; owner[s] is
        // the chain whose first dot start s is.
        std::vector<Vec2> starts;
        std::vector<std::size_t> owner;
        for (std::size_t j = 0; j < chains.size(); ++j) {
            if (chains[j].empty()) continue;
            starts.push_back(pos[chains[j].front()]);
            owner.push_back(j);
        }
        std::vector<std::int32_t> startIndices(starts.size());
        for (std::size_t s = 0; s < starts.size(); ++s) startIndices[s] = static_cast<std::int32_t>(s);
        const PointGrid startGrid = PointGrid::build(starts, startIndices, cell);

        bool changed = false;
        for (std::size_t i = 0; i < chains.size(); ++i) {
            DotChain& chain = chains[i];
            const std::size_t n = chain.size();
            if (n < 2) continue;
            const std::int32_t end = chain[n - 1];
            const Vec2 d = normalizeOr(pos[end] - pos[chain[n - 2]]);
            std::vector<double> lastSteps;
            const std::size_t stepCount = std::min(n - 1, kStepHistory);
            for (std::size_t k = n - stepCount; k < n; ++k) {
                lastSteps.push_back(length(pos[chain[k]] - pos[chain[k - 1]]));
            }
            const double spacing = median(lastSteps);

            std::size_t target = chains.size();
            double bestScore = 0.0;
            const double radius = 0.5 * cloud.size[end] + kJoinReachSpacings * spacing;
            startGrid.visitRange(pos[end], radius, [&](std::int32_t s, double) {
                const std::size_t j = owner[s];
                if (j == i || chains[j].empty()) return;
                const std::int32_t start = chains[j].front();
                const Vec2 offset = pos[start] - pos[end];
                const double D = length(offset);
                if (!(D >= 1e-15)) return;
                const double B = dot(offset / D, d);
                if (!(B >= kJoinAheadCos)) return;
                if (chains[j].size() >= 2 &&
                    !(dot(d, normalizeOr(pos[chains[j][1]] - pos[start])) >= kJoinContinueCos)) {
                    return;
                }
                if (!(chromaDifference(cloud, start, end) <= kJoinChromaLimit)) return;
                const double score = D / std::max(spacing, 1e-12) + 3.0 * (1.0 - B);
                if (target == chains.size() || score < bestScore) {
                    target = j;
                    bestScore = score;
                }
            });
            if (target == chains.size()) continue;
            chain.insert(chain.end(), chains[target].begin(), chains[target].end());
            chains[target].clear();
            changed = true;
        }
        std::erase_if(chains, [](const DotChain& c) { return c.empty(); });
        if (!changed) break;
    }
}

std::vector<DotChain> traceChains(DotCloud& cloud, std::span<const ExportRecord> records, double unit)
{
    const std::size_t n = cloud.position.size();

    // One pass over the records parts the usable dots: those with a line id
    // by their id, and the loose ones, without.
    LineGroups groups;
    std::vector<std::int32_t> loose;
    cloud.available.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!cloud.usable[k]) continue;
        const ExportRecord& record = records[cloud.sourceIndex[k]];
        if (record.lineId >= 0) {
            groups[record.lineId].emplace_back(record.order, static_cast<std::int32_t>(k));
        } else {
            loose.push_back(static_cast<std::int32_t>(k));
            cloud.available[k] = 1;
        }
    }
    std::vector<DotChain> chains = explicitChains(groups);
    std::vector<double> looseSizes;
    looseSizes.reserve(loose.size());
    for (std::int32_t k : loose) looseSizes.push_back(cloud.size[k]);
    const double looseMedian = median(looseSizes);
    cloud.looseGrid = PointGrid::build(cloud.position, loose, 2.0 * std::max(unit, looseMedian));

    // Distance from a loose dot to its nearest other loose dot (u when there
    // is none). Only seeds that are still free ask for it, so it is found
    // when asked: in rows of dots almost every dot joins the chain of its
    // row's first dot before its turn as a seed comes.
    auto nearestLoose = [&](std::int32_t k) {
        const PointGrid::Hit hit = cloud.looseGrid.nearest(cloud.position[k], k);
        return hit.index >= 0 ? hit.distance : unit;
    };

    // Seeds from left to right, equal x in cloud order: the order of (x,
    // index) pairs. The loose grid's columns already rank the dots by x, so
    // the seeds are taken column by column and only the dots of a column
    // still free when its turn comes are sorted: in rows of dots nearly every
    // dot has joined the chain of its row's first dot by then. A grid whose
    // box was not finite holds no dot; then all seeds form one group.
    PointGridColumns columns = groupByColumn(cloud.looseGrid);
    if (columns.points.size() != loose.size()) {
        columns.start = {0, static_cast<std::int32_t>(loose.size())};
        columns.points = loose;
    }

    std::vector<DotChain> traced;
    std::vector<std::pair<double, std::int32_t>> seeds;
    std::vector<std::pair<double, std::int32_t>> candidates;
    VisitMarks marks;
    for (std::size_t column = 0; column + 1 < columns.start.size(); ++column) {
        seeds.clear();
        for (std::int32_t e = columns.start[column]; e < columns.start[column + 1]; ++e) {
            const std::int32_t k = columns.points[static_cast<std::size_t>(e)];
            if (cloud.available[k]) seeds.emplace_back(cloud.position[k].x, k);
        }
        std::sort(seeds.begin(), seeds.end());
        for (const auto& seed : seeds) {
            const std::int32_t k = seed.second;
            if (!cloud.available[k]) continue;
            DotChain final = traceFromSeed(cloud, k, nearestLoose(k), candidates, marks);
            for (std::int32_t dotIndex : final) cloud.available[dotIndex] = 0;
            traced.push_back(std::move(final));
        }
    }

    // Joining asks for the median size of all dots. When every dot is loose
    // that is the loose dots' median: the same sizes in the same order, and
    // so the same selection.
    if (loose.size() == n) {
        joinChains(cloud, traced, looseMedian);
    } else {
        joinChains(cloud, traced);
    }
    chains.insert(chains.end(), std::make_move_iterator(traced.begin()),
                  std::make_move_iterator(traced.end()));

    std::erase_if(chains, [&](const DotChain& chain) {
        if (chain.size() >= kMinChainDots) return false;
        return !(chain.size() >= 2 && records[cloud.sourceIndex[chain.front()]].fromPath);
    });
    if (chains.size() > kMaxChains) chains.resize(kMaxChains);
    return chains;
}
