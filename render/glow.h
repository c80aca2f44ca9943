#pragma once

// The glow post-process ("Glow Amount", "Glow Radius", "Glow Threshold"),
// run once per frame after every dot is drawn, on both render paths.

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

// applyGlowReference()
//
// applyGlow() with the glow added one channel at a time. Gives bit for bit
// the same buffer; kept beside the vectorised version so that tests can
// compare the two.
void applyGlowReference(const RenderSettings& settings, float* buffer, int width, int height);
