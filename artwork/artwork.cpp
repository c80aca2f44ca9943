#include "artwork/artwork.h"

#include <algorithm>

#include "artwork/line_merge.h"
#include "artwork/numeric.h"

namespace {

// Dots of one line closer than this along the line are drawn as one.
constexpr float kMinDotSeparation = 1e-6f;
// A path point's pitch counts as at least this share of the spacing, so a
// zero pitch cannot make the dot coordinate run off to infinity.
constexpr double kMinPitchPerSpacing = 0.05;

// Running dot coordinate at every path point of `table`'s line.
void buildPitchCoords(const Artwork& art, LineTable& table)
{
    const double spacing = art.spacing;
    const double minPitch = kMinPitchPerSpacing * spacing;
    table.pitchCoords.resize(static_cast<std::size_t>(table.pointCount));
    double sum = 0.0;
    table.pitchCoords[0] = 0.0f;
    for (std::int32_t k = 0; k + 1 < table.pointCount; ++k) {
        const double pitch = art.pathPoints[table.firstPoint + k].pitch;
        sum += spacing / (pitch > minPitch ? pitch : minPitch);
        table.pitchCoords[k + 1] = static_cast<float>(sum);
    }
}

// Dot coordinate of every kept position, interpolated between path points and
// extrapolated from the end segments beyond them.
void buildDotCoords(float spacing, LineTable& table)
{
    const std::int32_t lastSegment = table.pointCount - 2;
    table.dotCoords.reserve(table.positions.size());
    for (float position : table.positions) {
        const float g = position / spacing;
        const std::int32_t h = std::clamp(toInt32(std::trunc(g)), 0, lastSegment);
        const float below = table.pitchCoords[h];
        const float above = table.pitchCoords[h + 1];
        table.dotCoords.push_back(below + (g - static_cast<float>(h)) * (above - below));
    }
}

// Room for `count` dots in every per-dot column of `table`.
void reserveDots(LineTable& table, std::size_t count)
{
    table.positions.reserve(count);
    table.radii.reserve(count);
    table.reds.reserve(count);
    table.greens.reserve(count);
    table.blues.reserve(count);
    table.alphas.reserve(count);
    table.additiveFlags.reserve(count);
}

}  // namespace

void prepareArtwork(Artwork& artwork)
{
    std::vector<std::int32_t> lineOf(artwork.dots.size());
    std::vector<float> arcPosOf(artwork.dots.size());
    for (std::size_t d = 0; d < artwork.dots.size(); ++d) {
        lineOf[d] = artwork.dots[d].line;
        arcPosOf[d] = artwork.dots[d].arcPos;
    }

    mergeLinesAndEstimatePitch(artwork, lineOf, arcPosOf);

    const std::size_t lineCount = artwork.lines.size();
    artwork.lineTables.assign(lineCount, LineTable{});
    std::vector<std::vector<std::uint32_t>> buckets(lineCount);
    for (std::size_t d = 0; d < artwork.dots.size(); ++d) {
        const std::int32_t line = lineOf[d];
        if (!artwork.dots[d].halo && line >= 0 && static_cast<std::size_t>(line) < lineCount) {
            buckets[line].push_back(static_cast<std::uint32_t>(d));
        }
    }

    for (std::size_t i = 0; i < lineCount; ++i) {
        LineTable& table = artwork.lineTables[i];
        table.firstPoint = artwork.lines[i].firstPoint;
        table.pointCount = artwork.lines[i].pointCount;

        std::vector<std::uint32_t>& bucket = buckets[i];
        const auto byArcPos = [&arcPosOf](std::uint32_t a, std::uint32_t b) {
            return floatLess(arcPosOf[a], arcPosOf[b]);
        };
        // Dots mostly come in path order already, and a stable sort leaves a
        // sorted run as it is.
        if (!std::is_sorted(bucket.begin(), bucket.end(), byArcPos)) {
            std::stable_sort(bucket.begin(), bucket.end(), byArcPos);
        }
        reserveDots(table, bucket.size());
        for (std::uint32_t d : bucket) {
            const float position = arcPosOf[d];
            // Written as ">=" so that a NaN position never follows a kept one.
            if (!table.positions.empty() && !(position - table.positions.back() >= kMinDotSeparation)) {
                continue;
            }
            const ArtDot& dot = artwork.dots[d];
            table.positions.push_back(position);
            table.radii.push_back(dot.radius);
            table.reds.push_back(dot.color[0]);
            table.greens.push_back(dot.color[1]);
            table.blues.push_back(dot.color[2]);
            table.alphas.push_back(dot.color[3]);
            table.additiveFlags.push_back(dot.additive ? 1 : 0);
        }

        if (table.positions.size() < 2 || table.pointCount < 2) {
            table.pointCount = 0;
            continue;
        }
        buildPitchCoords(artwork, table);
        buildDotCoords(artwork.spacing, table);
    }
}
