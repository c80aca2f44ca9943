// Decodes and prepares arbitrary bytes as an artwork blob. Any input must
// give an artwork or nothing, in memory and time bounded by its length; an
// artwork that decodes must survive preparation, keep the line-table
// invariants the renderers index by, and encode back to a blob that decodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "artwork/artwork.h"
#include "artwork/blob.h"

namespace {

void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

void checkTables(const Artwork& art)
{
    check(art.lineTables.size() == art.lines.size());
    for (const LineTable& t : art.lineTables) {
        const std::size_t n = t.positions.size();
        check(t.radii.size() == n && t.reds.size() == n && t.greens.size() == n &&
              t.blues.size() == n && t.alphas.size() == n && t.additiveFlags.size() == n);
        check(t.dotCoords.empty() || t.dotCoords.size() == n);
        check(t.pitchCoords.empty() || t.pitchCoords.size() == static_cast<std::size_t>(t.pointCount));
        check(t.pointCount == 0 || (t.firstPoint >= 0 && static_cast<std::size_t>(t.firstPoint) +
                                                                 t.pointCount <= art.pathPoints.size()));
        for (std::size_t i = 1; i < n; ++i) {
            check(t.positions[i] - t.positions[i - 1] >= 1e-6f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<Artwork> art = decodeArtworkBlob(data, size);
    if (!art) {
        return 0;
    }
    check(art->contentHash == artworkBlobHash(data, size));
    const std::vector<std::uint8_t> again = encodeArtworkBlob(*art);
    const std::optional<Artwork> back = decodeArtworkBlob(again.data(), again.size());
    check(back && back->dots.size() == art->dots.size() && back->lines.size() == art->lines.size() &&
          back->pathPoints.size() == art->pathPoints.size());

    prepareArtwork(*art);
    checkTables(*art);
    return 0;
}
