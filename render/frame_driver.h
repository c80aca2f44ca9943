#pragma once

// The frame driver: draws one whole frame from its settings. Procedural
// frames generate their lines and walk them dot by dot; artwork frames (the
// built-in wave or imported artwork) go to the artwork line renderer. Both
// end with the glow and the background. Nothing is kept between frames, so
// a frame depends only on its settings, which include the time.
//
//   std::vector<float> buffer(width * height * 4);
//   renderFrame(settings, buffer.data(), width, height);

#include "render/render_settings.h"

// renderFrame()
//
// Draws the frame of `settings` into `buffer`: width x height pixels, rows
// without gaps, 4 floats each (R, G, B, A, colour premultiplied by alpha),
// cleared first. A buffer of no pixels is left alone. Allocation failures
// propagate as std::bad_alloc; the buffer content is then undefined.
void renderFrame(const RenderSettings& settings, float* buffer, int width, int height);

// flowPhase()
//
// The fraction of a dot spacing by which Flow Through shifts procedural
// dots forward at `timeSeconds` for `flowSpeed` dots per second: the
// fractional part of their product, in [0, 1) also for negative speeds.
double flowPhase(double timeSeconds, double flowSpeed);
