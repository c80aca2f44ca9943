#pragma once

// The dot rasterizer of the procedural path: one anti-aliased, optionally
// blurred and outlined round dot into the frame's buffer.

#include <cstdint>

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
// buffer are never touched. Only the pixels the disc reaches are visited,
// on the widest vector units the processor has; the buffer is bit for bit
// the one drawDotReference() gives.
void drawDot(const DotCanvas& canvas, double x, double y, double radius, double blur,
             const Rgb& color, double alpha, bool additive);

// drawDotInBand()
//
// drawDot() restricted to frame rows first..last. `band.buffer` holds only
// those rows (row `first` at its start); `band.width` and `band.height` are
// the frame's, so the dot is placed and clipped as in the whole frame. Rows
// outside first..last are never touched, and drawing a dot into bands that
// together cover its rows (dotRows()) gives the buffer drawDot() gives.
void drawDotInBand(const DotCanvas& band, int first, int last, double x, double y, double radius,
                   double blur, const Rgb& color, double alpha, bool additive);

// dotRows()
//
// The first and last buffer row drawDot() may touch for this dot, for
// sorting dots into bands; false, leaving `first` and `last` alone, when it
// draws nothing at all (too faint, NaN, or wholly off the buffer).
bool dotRows(const DotCanvas& canvas, double x, double y, double radius, double blur,
             double alpha, bool additive, int& first, int& last);

// drawDotBaseline()
//
// drawDot() on the baseline vector units (SSE2 on x86-64) whatever the
// processor has, so tests can hold that path to the reference as well.
void drawDotBaseline(const DotCanvas& canvas, double x, double y, double radius, double blur,
                     const Rgb& color, double alpha, bool additive);

// drawDotReference()
//
// The rule as it reads, kept beside the fast version so tests can compare:
// every pixel of the dot's box, one distance, coverage and blend at a time.
void drawDotReference(const DotCanvas& canvas, double x, double y, double radius, double blur,
                      const Rgb& color, double alpha, bool additive);
