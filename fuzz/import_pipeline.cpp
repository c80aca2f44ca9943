// Runs the whole import on arbitrary text: the script's error and summary
// lines, the reader with stroked-path sampling, line reconstruction, the
// blob encoder, and the decoder on what was encoded. Every input must end in
// an artwork that decodes to what was built, or in a message.
//
// The limits are lowered so that one run stays well under a second: a row of
// a few bytes can describe a path of any size, tiny dots spread far apart
// can ask for paths of any length, and fill dots multiply with path rows.
// Selections spanning more than kMaxSpanInDots of their smallest dot are
// skipped too: their point grids run into the bucket cap, and allocating
// and clearing millions of buckets per grid costs about a second a run
// under the sanitizers (real selections stay within a few thousand dot
// sizes; the unit tests cover the stray far dot).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "artwork/blob.h"
#include "import/export_reader.h"
#include "import/import_text.h"

namespace {

// Inputs longer than this are not run; a few hundred rows show every path.
constexpr std::size_t kMaxInput = 4096;
// Selections sampled into more dots than this are not reconstructed.
constexpr std::size_t kMaxDots = 20'000;
constexpr double kMaxSpanInDots = 10'000.0;

bool tooSpread(const std::vector<ExportRecord>& dots)
{
    if (dots.empty()) return false;
    double minX = dots[0].x, maxX = minX, minY = dots[0].y, maxY = minY, smallest = HUGE_VAL;
    for (const ExportRecord& dot : dots) {
        minX = std::min(minX, dot.x);
        maxX = std::max(maxX, dot.x);
        minY = std::min(minY, dot.y);
        maxY = std::max(maxY, dot.y);
        smallest = std::min({smallest, dot.width, dot.height});
    }
    return !(std::max(maxX - minX, maxY - minY) <= kMaxSpanInDots * smallest);
}

ImportLimits fuzzLimits()
{
    ImportLimits limits;
    limits.sampling.cellEstimate = 50'000.0;
    limits.sampling.maxCells = 60'000.0;
    limits.sampling.maxFillDots = 500;
    limits.maxPathPoints = 200'000;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ImportLimits limits = fuzzLimits();

    // Count the dots first, through the same reader, and skip huge samplings.
    std::vector<ExportRecord> dots;
    std::string ignored;
    readExportFile(text.substr(0, text.find("\nINFO,")), dots, &ignored, nullptr, limits.sampling);
    if (dots.size() > kMaxDots || tooSpread(dots)) return 0;

    const ImportOutcome outcome = importExportText(text, limits);
    if (!outcome.ok) {
        if (!outcome.blob.empty()) __builtin_trap();
        if (outcome.message.empty() && !text.starts_with("ERROR,")) __builtin_trap();
        return 0;
    }
    const std::optional<Artwork> back = decodeArtworkBlob(outcome.blob.data(), outcome.blob.size());
    if (!back) __builtin_trap();
    if (back->aspect != outcome.aspect || back->dots.empty() || back->lines.empty()) __builtin_trap();
    if (back->pathPoints.size() > limits.maxPathPoints) __builtin_trap();
    for (const ArtDot& dot : back->dots) {
        if (dot.line < 0 || static_cast<std::size_t>(dot.line) >= back->lines.size()) __builtin_trap();
    }
    return 0;
}
