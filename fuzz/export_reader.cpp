// Feeds arbitrary text to the export file reader, stroked-path rows and all.
// The sampling limits are lowered so that no input can make one run take
// more than a moment: a row of a few bytes can describe a path of any size,
// and the effect's own limits allow 40,000,000 cells per path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/export_reader.h"

namespace {

// Inputs longer than this are not run; a few hundred rows show every path.
constexpr std::size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    SamplingLimits limits;
    limits.cellEstimate = 5'000.0;
    limits.maxCells = 6'000.0;
    limits.maxFillDots = 500;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ExportRecord> dots;
    std::string message;
    ArtboardRect artboard;
    const bool ok = readExportFile(text, dots, &message, &artboard, limits);
    if (ok == dots.empty()) __builtin_trap();
    for (const ExportRecord& dot : dots) {
        if (!(dot.width > 0.0 && dot.height > 0.0)) __builtin_trap();
    }
    return 0;
}
