#pragma once

// The frame driver: draws one whole frame from its settings. Procedural
// frames generate their lines and walk them dot by dot; artwork frames (the
// built-in wave or imported artwork) go to the artwork line renderer. Both
// end with the glow and the background. Nothing is kept between frames, so
// a frame depends only on its settings, which include the time.
//
//   std::vector<float> buffer(width * height * 4);
//   renderFrame(settings, buffer.data(), width, height);

#include <functional>

#include "render/render_settings.h"

// renderFrame()
//
// Draws the frame of `settings` into `buffer`: width x height pixels, rows
// without gaps, 4 floats each (R, G, B, A, colour premultiplied by alpha),
// cleared first. A buffer of no pixels is left alone. Allocation failures
// propagate as std::bad_alloc; the buffer content is then undefined.
void renderFrame(const RenderSettings& settings, float* buffer, int width, int height);

// A consumer of a finished band: rows first..last of the frame, held in
// `rows` with row `first` at its start. A buffer of one band is reused for
// the next band as soon as the consumer returns.
using FrameBandSink = std::function<void(float* rows, int first, int last)>;

// frameBandRows()
//
// The rows of one band of renderFrameInBands() for a frame `width` pixels
// wide: a band of about three quarters of a megabyte, at least one row.
int frameBandRows(int width);

// frameBufferRows()
//
// The rows of work buffer renderFrameInBands() needs for a width x height
// frame of `settings`: one band for frames without glow, the whole height
// with glow, which gathers light from the whole frame before it adds any.
int frameBufferRows(const RenderSettings& settings, int width, int height);

// renderFrameInBands()
//
// renderFrame() handed on band by band: `buffer` has room for
// frameBufferRows() rows of `width` pixels. From the top, each band of
// rows is finished (dots, glow and background) and `sink` receives it
// before the next band is handed on; with a buffer of one band its rows are
// drawn while the previous band's are converted, so they stay in cache.
// Together the bands are bit for bit the buffer renderFrame() gives. A
// frame of no pixels hands over nothing.
void renderFrameInBands(const RenderSettings& settings, float* buffer, int width, int height,
                        const FrameBandSink& sink);

// flowPhase()
//
// The fraction of a dot spacing by which Flow Through shifts procedural
// dots forward at `timeSeconds` for `flowSpeed` dots per second: the
// fractional part of their product, in [0, 1) also for negative speeds.
double flowPhase(double timeSeconds, double flowSpeed);
