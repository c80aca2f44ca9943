/*
 * Finishes a frame in place by filling the coverage each pixel still lacks with the background
 * colour.
 */
#include "render/background.h"

#include <algorithm>
#include <cstddef>

void compositeBackground(const RenderSettings& settings, float* buffer, int width, int height) {
    if (!settings.showBackground || width <= 0 || height <= 0) return;
    const float bgR = settings.backgroundColor[0];
    const float bgG = settings.backgroundColor[1];
    const float bgB = settings.backgroundColor[2];
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        float* px = buffer + i * 4;
        // Alpha above 1 counts as full, so no colour is subtracted; alpha 0.25 gives k = 0.75.
        const float k = 1.0f - std::min(px[3], 1.0f);
        px[0] += k * bgR;
        px[1] += k * bgG;
        px[2] += k * bgB;
        px[3] = 1.0f;
    }
}
