#pragma once

// The dot rasterizer of the procedural path: one anti-aliased, optionally
// blurred and outlined round dot into the frame's buffer.

#include "render/render_settings.h"

// Where procedural dots are drawn: the buffer (width x height pixels of
// premultiplied R, G, B, A floats) and the outline style ("Dot Outline").
struct DotCanvas {
    float* buffer = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double outline = 0.0;  // outline amount, RenderSettings::dotOutline
    Rgb outlineColor{};
};

// drawDot()
//
// Draws a dot of `radius` pixels at (x, y) buffer pixels with an edge
// 0.75 + `blur` pixels wide. Blurred dots spread and dim (never below 15 % of
// their coverage), dots smaller than 0.35 pixels fade instead of shrinking,
// and dots over 1.2 pixels get a ring in the outline colour that vanishes
// once they are blurred by a pixel or more. `additive` adds the colour
// without outline and raises alpha by half the coverage; otherwise the dot is
// composited over. Alpha at or below 0.0005 draws nothing; pixels outside the
// buffer are never touched.
void drawDot(const DotCanvas& canvas, double x, double y, double radius, double blur,
             const Rgb& color, double alpha, bool additive);
