#pragma once

// Render settings as a freshly applied effect delivers them, without a host:
// every parameter at its default, converted to working units, on a
// 1920 x 1080 layer rendered at full resolution into a buffer whose origin is
// the layer's top-left corner. Shared by the render tests and benchmarks.

#include "render/render_settings.h"

inline constexpr int kDefaultLayerWidth = 1920;
inline constexpr int kDefaultLayerHeight = 1080;

// defaultRenderSettings()
//
// Returns the defaults at `timeSeconds` (Auto Animate is on with Start Time 0
// and Duration 3 s, so progress is timeSeconds / 3). Source is Imported with
// no imported data, so the built-in wave is drawn; Mode is Flow Through.
RenderSettings defaultRenderSettings(double timeSeconds = 0.0);
