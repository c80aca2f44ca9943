#pragma once

// The glow post-process ("Glow Amount", "Glow Radius", "Glow Threshold"),
// run once per frame after every dot is drawn, on both render paths.

#include <vector>

#include "render/render_settings.h"

// applyGlow()
//
// Adds a soft glow around the bright parts of `buffer` (width x height
// pixels of premultiplied R, G, B, A floats), in place. Pixels whose
// brightest channel exceeds `glowThreshold` feed a quarter-resolution
// buffer, which is blurred by three rounds of box blurs (a near-Gaussian of
// `glowRadius` pixels at full resolution, scaled by `resolutionScale`, at
// least one cell) and added back bilinearly, scaled by `glowAmount`; alpha
// grows by the glow's brightest channel, up to 1. The cost does not depend
// on the radius. Does nothing when `glowAmount` is not positive or the
// buffer is empty. Its signature is that of the artwork renderer's post step.
void applyGlow(const RenderSettings& settings, float* buffer, int width, int height);

// applyGlowBaseline()
//
// applyGlow() on the baseline instruction set alone, as processors without
// 512-bit units add it. Gives bit for bit the same buffer; there so that
// tests compare that path too on any machine.
void applyGlowBaseline(const RenderSettings& settings, float* buffer, int width, int height);

// applyGlowReference()
//
// applyGlow() with the glow added one channel at a time. Gives bit for bit
// the same buffer; kept beside the vectorised version so that tests can
// compare the two.
void applyGlowReference(const RenderSettings& settings, float* buffer, int width, int height);

// The glow in steps, for a frame drawn band by band: the bright pass fed
// with each band as it is finished, the blur once every band is in, then
// the glow added band by band. In that order over all rows the steps give
// bit for bit what applyGlow() gives.
//
//   GlowCells glow = makeGlowCells(settings, width, height);
//   addBrightRows(settings, glow, band, first, last);   // every band, top down
//   blurGlowCells(settings, glow);
//   addGlowRows(settings, glow, band, first, last);     // every band

// The quarter-resolution cells of one frame's glow: `columns` x `rows`
// cells of 4 floats for a width x height frame. Empty when the frame has no
// glow, and then every step does nothing.
struct GlowCells {
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;
    std::vector<float> cells;
    // Per output column and row: the two cells the bilinear upsampling
    // mixes and the second one's weight, worked out once per frame.
    struct Tap {
        int i0 = 0;
        int i1 = 0;
        float f = 0.0f;
    };
    std::vector<Tap> columnTaps;
    std::vector<Tap> rowTaps;
};

// makeGlowCells()
//
// Zeroed cells for a width x height frame of `settings`; empty when
// `glowAmount` is not positive or the frame has no pixels.
GlowCells makeGlowCells(const RenderSettings& settings, int width, int height);

// addBrightRows()
//
// The bright pass of frame rows first..last, held in `rows` (row `first`
// at its start, glow.width pixels a row). Bands must come from the top
// down, each row once.
void addBrightRows(const RenderSettings& settings, GlowCells& glow, const float* rows, int first,
                   int last);

// blurGlowCells()
//
// Blurs the cells once every row has been through addBrightRows().
void blurGlowCells(const RenderSettings& settings, GlowCells& glow);

// addGlowRows()
//
// Adds the blurred glow to frame rows first..last, held in `rows`.
void addGlowRows(const RenderSettings& settings, const GlowCells& glow, float* rows, int first,
                 int last);
