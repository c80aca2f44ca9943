#pragma once

// Mapping from line space to buffer pixels, and the layer rectangle that
// decides what counts as on screen.
//
// Line space is 1.0 wide with x to the right and y downwards; its vertical
// centre `cy` is 0.28125 for procedural lines (0.5625 tall) and
// 0.5 * aspect for artwork. The width of line space always spans
// RenderSettings::sizePixels pixels, centred on (centerX, centerY) and
// rotated by `rotation`; y is scaled by `verticalScale` about `cy`.

#include "render/render_settings.h"

// A line-space to buffer mapping with the rotation's cosine and sine worked
// out once, for renderers that place many points per frame.
struct Placement {
    double sizePixels = 0.0;
    double verticalScale = 0.0;
    double cosTheta = 1.0;
    double sinTheta = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    double cy = 0.0;  // vertical centre of line space
};

struct BufferPoint {
    double px = 0.0;
    double py = 0.0;
};

// makePlacement()
//
// The placement of `settings` for line space with vertical centre `cy`.
Placement makePlacement(const RenderSettings& settings, double cy);

// placePoint()
//
// Buffer pixel position of line-space point (x, y). Inline: the renderers
// place every dot and slot of a frame with it.
inline BufferPoint placePoint(const Placement& p, double x, double y) {
    const double X = (x - 0.5) * p.sizePixels;
    const double Y = (y - p.cy) * p.verticalScale * p.sizePixels;
    return {X * p.cosTheta - Y * p.sinTheta + p.centerX,
            X * p.sinTheta + Y * p.cosTheta + p.centerY};
}

// placeInBuffer()
//
// Buffer pixel position of line-space point (x, y) with vertical centre
// `cy`; the same result as placePoint(makePlacement(settings, cy), x, y).
BufferPoint placeInBuffer(const RenderSettings& settings, double x, double y, double cy);

// touchesBuffer()
//
// True when some pixel of a width x height buffer lies within `reach` pixels
// (0 or more) of (x, y): exactly when dotBox(x, y, reach, width, height) is
// not empty, without working out the box. NaN positions or reaches touch
// nothing, and neither does an empty buffer.
inline bool touchesBuffer(double x, double y, double reach, int width, int height) {
    return width > 0 && height > 0 && x - reach < width && x + reach > -1.0 &&
           y - reach < height && y + reach > -1.0;
}

// Edges in buffer pixels; right and bottom are exclusive bounds of the layer.
struct LayerRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// layerRect()
//
// The layer's rectangle in buffer pixels from the settings, or the whole
// buffer (0, 0, width, height) when the settings' rectangle is empty
// (left >= right or top >= bottom) or not a number.
LayerRect layerRect(const RenderSettings& settings, int width, int height);
