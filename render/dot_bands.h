#pragma once

// Banded drawing of a frame's artwork dots. The renderers record every dot
// they draw, in draw order, into a DotDrawList; replayDotBands() then draws
// the list one horizontal band of rows at a time, each dot clipped to the
// band. Every pixel receives exactly the same blends in the same order as
// when the dots are drawn straight into the buffer, so the frame is the same
// to the last bit, while each band's rows stay in cache for all the dots
// that touch them instead of being fetched from memory once per dot.
//
//   DotDrawList list = makeDotDrawList(width, height, expectedDots);
//   addArtworkDot(list, {px, py, radius, 0.0, alpha, colour, false});
//   ...
//   replayDotBands(list, buffer, true);

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/artwork_dot.h"
#include "render/large_buffer.h"

// The dots of one frame in draw order, for a width x height buffer. Dots that
// would draw nothing are not recorded. Each dot's rows are kept apart from
// its record, so that sorting the dots into bands reads a short list of rows
// instead of every record.
struct DotDrawList {
    int width = 0;
    int height = 0;
    std::vector<ArtworkDotDraw, LargeBufferAllocator<ArtworkDotDraw>> draws;
    std::vector<DotRows, LargeBufferAllocator<DotRows>> rows;  // one for each draw
    // With keepArgs set, every recorded dot's arguments are kept as well, in
    // the same order: what tests hold the renderers' recordings to. Replay
    // needs only the draws and their rows.
    bool keepArgs = false;
    std::vector<ArtworkDotArgs> args;
};

// makeDotDrawList()
//
// An empty list for a width x height buffer with room for `expected` dots,
// so that a frame usually grows its list without reallocating.
DotDrawList makeDotDrawList(int width, int height, std::size_t expected);

// resetDotDrawList()
//
// Empties `list` for a width x height buffer, keeping its storage (and
// whether it keeps arguments), with room for at least `expected` dots: a
// list kept from frame to frame grows only until it fits the largest frame.
void resetDotDrawList(DotDrawList& list, int width, int height, std::size_t expected);

// keepArtworkDotArgs()
//
// Appends `dot` to the arguments `list` keeps; out of line, since only tests
// ask for them.
void keepArtworkDotArgs(DotDrawList& list, const ArtworkDotArgs& dot);

// addArtworkDot()
//
// Records drawArtworkDot() with `dot` at the end of `list`; a dot that would
// draw nothing (too faint, or wholly off the buffer) is left out.
// Always inlined, so that the recorded arguments go from the caller's
// registers straight into the list instead of through a copy in memory; the
// plan and rows are worked out straight into the new entries for the same
// reason: worked out apart and copied in, they would be read back while
// their writes are still on their way.
[[gnu::always_inline]] inline void addArtworkDot(DotDrawList& list, const ArtworkDotArgs& dot) {
    ArtworkDotDraw& draw = list.draws.emplace_back();
    DotRows& rows = list.rows.emplace_back();
    if (!planArtworkDot(dot.px, dot.py, dot.radius, dot.blur, dot.alpha, list.width, list.height,
                        draw.plan, rows.firstRow, rows.lastRow)) {
        list.draws.pop_back();
        list.rows.pop_back();
        return;
    }
    // Field by field: a whole-record copy reads the fields back in wider
    // pieces than they were written in, which waits on the writes.
    draw.paint.px = dot.px;
    draw.paint.py = dot.py;
    draw.paint.color = dot.color;
    draw.paint.screen = dot.screen;
    if (list.keepArgs) [[unlikely]] keepArtworkDotArgs(list, dot);
}

// dotBandRows()
//
// The height of a replay band in rows for a buffer `width` pixels wide:
// about kDotBandBytes of pixels, at least one row.
int dotBandRows(int width);

// replayDotBands()
//
// Draws the dots of `list` into `buffer` (list.width x list.height pixels of
// premultiplied R, G, B, A floats), band by band from the top, each band's
// dots in recorded order. With `clearFirst` each band is set to zero before
// its dots, which gives the same buffer as clearing the whole buffer and
// then drawing. The result equals drawing every dot with drawArtworkDot()
// in recorded order.
void replayDotBands(const DotDrawList& list, float* buffer, bool clearFirst);

// replayDotBandsWithRows()
//
// replayDotBands() with bands of `bandRows` rows (at least 1), so that
// tests can check that the band height never shows in the result.
void replayDotBandsWithRows(const DotDrawList& list, float* buffer, bool clearFirst, int bandRows);

// The draws of a list sorted into bands of `bandRows` rows from the top:
// the draws that touch band b, in recorded order, are listed by
// order[start[b]] .. order[start[b + 1] - 1]; a draw that spans several
// bands is listed in each.
struct DotBandOrder {
    int bandRows = 1;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> next;       // scratch of the sort
    std::vector<std::uint32_t> bandOfRow;  // scratch of the sort
    std::size_t bandCount() const { return start.empty() ? 0 : start.size() - 1; }
};

// sortIntoBands()
//
// Sorts `draws` (anything with the rows it touches as int `firstRow` and
// `lastRow`, within 0..height-1) into `bands`, bands of `bandRows` (at
// least 1) rows of a buffer `height` rows high, keeping the recorded order
// within each band: a counting sort, linear in the draws and bands. What
// `bands` held before is replaced; its storage is reused.
template <typename Draw, typename Allocator>
void sortIntoBands(const std::vector<Draw, Allocator>& draws, int height, int bandRows,
                   DotBandOrder& bands) {
    bands.bandRows = bandRows < 1 ? 1 : bandRows;
    bands.start.clear();
    bands.order.clear();
    if (height <= 0) return;
    const std::size_t count = static_cast<std::size_t>((height - 1) / bands.bandRows) + 1;
    // The band of each row from a table: a division per draw and pass would
    // cost more than the rest of the sort.
    bands.bandOfRow.resize(static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        bands.bandOfRow[static_cast<std::size_t>(row)] =
            static_cast<std::uint32_t>(row / bands.bandRows);
    }
    const auto bandOf = [&](int row) {
        return static_cast<std::size_t>(bands.bandOfRow[static_cast<std::size_t>(row)]);
    };
    bands.start.assign(count + 1, 0);
    for (const Draw& d : draws) {
        for (std::size_t b = bandOf(d.firstRow); b <= bandOf(d.lastRow); ++b) ++bands.start[b + 1];
    }
    for (std::size_t b = 0; b < count; ++b) bands.start[b + 1] += bands.start[b];
    bands.order.resize(bands.start[count]);
    bands.next.assign(bands.start.begin(), bands.start.end() - 1);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        for (std::size_t b = bandOf(draws[i].firstRow); b <= bandOf(draws[i].lastRow); ++b) {
            bands.order[bands.next[b]++] = static_cast<std::uint32_t>(i);
        }
    }
}

template <typename Draw, typename Allocator>
DotBandOrder sortIntoBands(const std::vector<Draw, Allocator>& draws, int height, int bandRows) {
    DotBandOrder bands;
    sortIntoBands(draws, height, bandRows, bands);
    return bands;
}

// drawDotBand()
//
// Draws the dots of `list` that touch band `band` of `bands`, in recorded
// order, into `rows`, which holds that band's rows of the frame (its first
// row at the start).
void drawDotBand(const DotDrawList& list, const DotBandOrder& bands, std::size_t band,
                 float* rows);
