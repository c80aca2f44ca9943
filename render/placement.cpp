/*
 * Copies the settings into a mapping and picks the rectangle that counts as the layer.
 */
#include "render/placement.h"

#include <cmath>

Placement makePlacement(const RenderSettings& settings, double cy) {
    Placement p;
    p.sizePixels = settings.sizePixels;
    p.verticalScale = settings.verticalScale;
    p.cosTheta = std::cos(settings.rotation);
    p.sinTheta = std::sin(settings.rotation);
    p.centerX = settings.centerX;
    p.centerY = settings.centerY;
    p.cy = cy;
    return p;
}

// Works out the cosine and sine on each call, so loops over many points should keep one Placement.
BufferPoint placeInBuffer(const RenderSettings& settings, double x, double y, double cy) {
    return placePoint(makePlacement(settings, cy), x, y);
}

LayerRect layerRect(const RenderSettings& settings, int width, int height) {
    // Asked as "usable" so that a NaN edge, which fails every comparison, selects the whole
    // buffer.
    const bool usable = settings.layerLeft < settings.layerRight &&
                        settings.layerTop < settings.layerBottom;
    if (!usable) return {0.0, 0.0, static_cast<double>(width), static_cast<double>(height)};
    return {settings.layerLeft, settings.layerTop, settings.layerRight, settings.layerBottom};
}
