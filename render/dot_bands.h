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

#include <cstdint>
#include <functional>
#include <vector>

#include "render/artwork_dot.h"

// One recorded dot and the buffer rows it may touch.
struct ArtworkDotDraw {
    ArtworkDotArgs dot;
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;
};

// The dots of one frame in draw order, for a width x height buffer. Dots that
// would draw nothing are not recorded.
struct DotDrawList {
    int width = 0;
    int height = 0;
    std::vector<ArtworkDotDraw> draws;
};

// makeDotDrawList()
//
// An empty list for a width x height buffer with room for `expected` dots,
// so that a frame usually grows its list without reallocating.
DotDrawList makeDotDrawList(int width, int height, std::size_t expected);

// addArtworkDot()
//
// Records drawArtworkDot() with `dot` at the end of `list`; a dot that would
// draw nothing (too faint, or wholly off the buffer) is left out.
void addArtworkDot(DotDrawList& list, const ArtworkDotArgs& dot);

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

// A consumer of a finished band: rows first..last of the frame, held in
// `band` with row `first` at its start. The band's storage is reused for
// the next band as soon as the consumer returns.
using DotBandSink = std::function<void(float* band, int first, int last)>;

// replayDotBandsThrough()
//
// Draws the dots of `list` band by band from the top into `band`, storage
// for `bandRows` (at least 1) rows of list.width pixels: each band is set
// to zero, its dots are drawn in recorded order, and `sink` receives it
// before the next band begins. Together the bands are the buffer
// replayDotBands() gives with clearing, so a frame can be drawn without a
// buffer of its own size.
void replayDotBandsThrough(const DotDrawList& list, float* band, int bandRows,
                           const DotBandSink& sink);

// replayDotBandsInPlace()
//
// replayDotBands() with clearing into `buffer` (list.width x list.height
// pixels) in bands of `bandRows` (at least 1) rows, handing each band to
// `sink`, where it lies in the buffer, as soon as its dots are drawn, so
// that a pass over the finished rows can follow while they are in cache.
void replayDotBandsInPlace(const DotDrawList& list, float* buffer, int bandRows,
                           const DotBandSink& sink);
