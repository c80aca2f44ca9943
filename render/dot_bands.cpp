/*
 * Collects a frame's planned dots and draws them band by band. A list is made or reset for a frame
 * size, filled in draw order, then replayed: its row ranges are sorted into bands, and each band
 * is optionally cleared and then drawn before the next begins. Draws and rows are parallel arrays,
 * so one sorted index serves both.
 */
#include "render/dot_bands.h"

#include <algorithm>
#include <cstddef>

namespace {

// Pixels of one replay band: three quarters of the 1 MiB level-2 cache of
// the cores this runs on, so a band stays cached together with the dot
// records streaming past it, and few dots straddle two bands. At 1920
// pixels a row this is 25 rows.
constexpr std::size_t kDotBandBytes = 768 * 1024;
constexpr std::size_t kPixelBytes = 4 * sizeof(float);

}  // namespace

DotDrawList makeDotDrawList(int width, int height, std::size_t expected) {
    DotDrawList list;
    list.width = width;
    list.height = height;
    list.draws.reserve(expected);
    list.rows.reserve(expected);
    return list;
}

void keepArtworkDotArgs(DotDrawList& list, const ArtworkDotArgs& dot) { list.args.push_back(dot); }

void resetDotDrawList(DotDrawList& list, int width, int height, std::size_t expected) {
    list.width = width;
    list.height = height;
    // Emptied before reserving, so a list that must grow has no old records to move.
    list.draws.clear();
    list.rows.clear();
    list.args.clear();
    list.draws.reserve(expected);
    list.rows.reserve(expected);
}


void drawDotBand(const DotDrawList& list, const DotBandOrder& bands, std::size_t band,
                 float* rows) {
    if (band >= bands.bandCount()) return;
    const int first = static_cast<int>(band) * bands.bandRows;
    // The bottom band may be shorter: 60 rows in bands of 25 end with rows 50 to 59.
    const int last = std::min(first + bands.bandRows, list.height) - 1;
    const std::uint32_t start = bands.start[band];
    drawPlannedArtworkDots(rows, list.width, first, last, list.draws.data(), list.rows.data(),
                           bands.order.data() + start, bands.start[band + 1] - start);
}

// Rounds down: 3840 pixels take 61440 bytes a row, giving 12 rows. Past 49152 pixels one row
// exceeds the budget and the band stays at one row.
int dotBandRows(int width) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 1)) * kPixelBytes;
    return static_cast<int>(std::max<std::size_t>(1, kDotBandBytes / rowBytes));
}

void replayDotBands(const DotDrawList& list, float* buffer, bool clearFirst) {
    replayDotBandsWithRows(list, buffer, clearFirst, dotBandRows(list.width));
}

void replayDotBandsWithRows(const DotDrawList& list, float* buffer, bool clearFirst,
                            int bandRows) {
    const int width = list.width;
    const int height = list.height;
    if (width <= 0 || height <= 0) return;
    const DotBandOrder bands = sortIntoBands(list.rows, height, bandRows);
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    for (std::size_t b = 0; b < bands.bandCount(); ++b) {
        // Uses the height stored by the sort, which is raised to 1 when the argument is smaller.
        const int first = static_cast<int>(b) * bands.bandRows;
        const int last = std::min(first + bands.bandRows, height) - 1;
        float* const rows = buffer + static_cast<std::size_t>(first) * rowFloats;
        if (clearFirst) {
            std::fill(rows, rows + static_cast<std::size_t>(last - first + 1) * rowFloats, 0.0f);
        }
        drawDotBand(list, bands, b, rows);
    }
}
