#pragma once

// The background pass that ends every frame.

#include "render/render_settings.h"

// compositeBackground()
//
// When `showBackground` is set, lays `backgroundColor` under every pixel of
// `buffer` (width x height pixels of premultiplied R, G, B, A floats): the
// colour is added in proportion to the pixel's missing coverage, 1 - min(A, 1),
// and alpha becomes 1. Does nothing otherwise, or for a non-positive size.
void compositeBackground(const RenderSettings& settings, float* buffer, int width, int height);
