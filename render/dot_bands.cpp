#include "render/dot_bands.h"

#include <algorithm>
#include <cstddef>

namespace {

// Pixels of one replay band: half the 1 MiB level-2 cache of the cores this
// runs on, so a band stays cached together with the dot records streaming
// past it. At 1920 pixels a row this is 17 rows.
constexpr std::size_t kDotBandBytes = 512 * 1024;
constexpr std::size_t kPixelBytes = 4 * sizeof(float);

}  // namespace

DotDrawList makeDotDrawList(int width, int height, std::size_t expected) {
    DotDrawList list;
    list.width = width;
    list.height = height;
    list.draws.reserve(expected);
    return list;
}

void addArtworkDot(DotDrawList& list, const ArtworkDotArgs& dot) {
    ArtworkDotDraw draw{dot, 0, -1};
    if (!artworkDotRows(dot, list.width, list.height, draw.firstRow, draw.lastRow)) return;
    list.draws.push_back(draw);
}

int dotBandRows(int width) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(width, 1)) * kPixelBytes;
    return static_cast<int>(std::max<std::size_t>(1, kDotBandBytes / rowBytes));
}

void replayDotBands(const DotDrawList& list, float* buffer, bool clearFirst) {
    replayDotBandsWithRows(list, buffer, clearFirst, dotBandRows(list.width));
}

namespace {

// Replays `list` in bands of `bandRows` rows from the top: for each band,
// `storage(first)` gives where rows first..last live, and `finish(rows,
// first, last)` runs after its dots are drawn.
template <typename Storage, typename Finish>
void replayBands(const DotDrawList& list, int bandRows, bool clearFirst, Storage storage,
                 Finish finish) {
    const int width = list.width;
    const int height = list.height;
    if (width <= 0 || height <= 0) return;
    bandRows = std::max(bandRows, 1);
    const std::size_t bands = static_cast<std::size_t>((height - 1) / bandRows) + 1;

    // Counting sort of the draws by band, stable so that each band keeps the
    // recorded order; a dot spanning several bands is listed in each.
    std::vector<std::uint32_t> start(bands + 1, 0);
    for (const ArtworkDotDraw& d : list.draws) {
        const auto b0 = static_cast<std::size_t>(d.firstRow / bandRows);
        const auto b1 = static_cast<std::size_t>(d.lastRow / bandRows);
        for (std::size_t b = b0; b <= b1; ++b) ++start[b + 1];
    }
    for (std::size_t b = 0; b < bands; ++b) start[b + 1] += start[b];
    std::vector<std::uint32_t> order(start[bands]);
    {
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < list.draws.size(); ++i) {
            const ArtworkDotDraw& d = list.draws[i];
            const auto b0 = static_cast<std::size_t>(d.firstRow / bandRows);
            const auto b1 = static_cast<std::size_t>(d.lastRow / bandRows);
            for (std::size_t b = b0; b <= b1; ++b) order[next[b]++] = static_cast<std::uint32_t>(i);
        }
    }

    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    for (std::size_t b = 0; b < bands; ++b) {
        const int first = static_cast<int>(b) * bandRows;
        const int last = std::min(first + bandRows, height) - 1;
        float* const rows = storage(first);
        if (clearFirst) {
            std::fill(rows, rows + static_cast<std::size_t>(last - first + 1) * rowFloats, 0.0f);
        }
        for (std::uint32_t k = start[b]; k < start[b + 1]; ++k) {
            drawArtworkDotInBand(rows, width, height, first, last, list.draws[order[k]].dot);
        }
        finish(rows, first, last);
    }
}

}  // namespace

void replayDotBandsWithRows(const DotDrawList& list, float* buffer, bool clearFirst,
                            int bandRows) {
    const std::size_t rowFloats = static_cast<std::size_t>(std::max(list.width, 0)) * 4;
    replayBands(
        list, bandRows, clearFirst,
        [&](int first) { return buffer + static_cast<std::size_t>(first) * rowFloats; },
        [](float*, int, int) {});
}

void replayDotBandsThrough(const DotDrawList& list, float* band, int bandRows,
                           const DotBandSink& sink) {
    replayBands(
        list, bandRows, true, [&](int) { return band; },
        [&](float* rows, int first, int last) { sink(rows, first, last); });
}

void replayDotBandsInPlace(const DotDrawList& list, float* buffer, int bandRows,
                           const DotBandSink& sink) {
    const std::size_t rowFloats = static_cast<std::size_t>(std::max(list.width, 0)) * 4;
    replayBands(
        list, bandRows, true,
        [&](int first) { return buffer + static_cast<std::size_t>(first) * rowFloats; },
        [&](float* rows, int first, int last) { sink(rows, first, last); });
}
