#pragma once

// The frame driver: draws one whole frame from its settings. Procedural
// frames generate their lines and walk them dot by dot; artwork frames (the
// built-in wave or imported artwork) go to the artwork line renderer. Both
// end with the glow and the background. Nothing is kept between frames, so
// a frame depends only on its settings, which include the time.
//
//   std::vector<float> buffer(width * height * 4);
//   renderFrame(settings, buffer.data(), width, height);

#include "render/dot_bands.h"
#include "render/render_settings.h"

// renderFrame()
//
// Draws the frame of `settings` into `buffer`: width x height pixels, rows
// without gaps, 4 floats each (R, G, B, A, colour premultiplied by alpha),
// cleared first. A buffer of no pixels is left alone. Allocation failures
// propagate as std::bad_alloc; the buffer content is then undefined.
void renderFrame(const RenderSettings& settings, float* buffer, int width, int height);

// frameDrawsInBands()
//
// True when the frame of `settings` can be drawn one band of rows at a time
// by renderFrameInBands(): artwork frames without glow. The glow spreads
// light across the whole frame and procedural dots are drawn straight into
// the frame, so those frames need a buffer of the frame's size.
bool frameDrawsInBands(const RenderSettings& settings);

// frameBandRows()
//
// The rows of one band of renderFrameInBands() for a frame `width` pixels
// wide: a band of about half a megabyte, at least one row.
int frameBandRows(int width);

// renderFrameInBands()
//
// renderFrame() one band at a time, for a frame frameDrawsInBands() accepts:
// `band` has room for frameBandRows(width) rows of `width` pixels; from the
// top, each band is cleared, its dots are drawn, the background goes under
// it and `sink` receives it before the next band begins. Together the bands
// are bit for bit the buffer renderFrame() gives, so a frame is drawn and
// handed on while its rows are still in cache. A frame of no pixels hands
// over nothing. Throws std::invalid_argument for a frame that needs the
// whole buffer.
void renderFrameInBands(const RenderSettings& settings, float* band, int width, int height,
                        const DotBandSink& sink);

// flowPhase()
//
// The fraction of a dot spacing by which Flow Through shifts procedural
// dots forward at `timeSeconds` for `flowSpeed` dots per second: the
// fractional part of their product, in [0, 1) also for negative speeds.
double flowPhase(double timeSeconds, double flowSpeed);
