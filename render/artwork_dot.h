#pragma once

// Shading and rasterizing of artwork dots: the displayed colour of a dot
// from its stored colour and fibre direction, and the round, anti-aliased
// dot that the artwork renderers, the flow-through renderer and the pulses
// draw into the frame's buffer.

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/render_settings.h"

// shadeArtworkDot()
//
// Returns the displayed colour of an artwork dot of colour `color` at (x, y)
// artwork units, whose stored vector `normal` is treated as a fibre
// direction. Applies `saturation` about the Rec. 709 luma (skipped at exactly
// 1), then `brightness`, then, with `lightOn`, fibre lighting from the light
// at (lightU, lightV, lightDepth) artwork units: diffuse from the sine of the
// angle between light and fibre, a specular highlight gated off for dots
// whose peak channel is 0.04 or less, and a Gaussian falloff over
// `lightRadius` (none when it is not positive). A light sitting on the dot or
// a zero vector leaves the colour saturated and brightened only.
Rgb shadeArtworkDot(const RenderSettings& settings, double lightU, double lightV, double x,
                    double y, const std::array<double, 3>& normal, const Rgb& color);

// drawArtworkDot()
//
// Draws a round dot of `radius` pixels centred at (px, py) buffer pixels into
// `buffer` (width x height pixels of premultiplied R, G, B, A floats), with an
// anti-aliased edge 0.75 + `blur` pixels wide; dots smaller than 0.35 pixels
// fade instead of shrinking. `screen` lightens what lies below (screen blend
// on straight colour); over an empty pixel it draws like a normal dot.
// Alpha at or below 0.0005 draws nothing; pixels outside the buffer are never
// touched, whatever the position or size.
void drawArtworkDot(float* buffer, int width, int height, double px, double py, double radius,
                    double blur, const Rgb& color, double alpha, bool screen);

// The arguments of one drawArtworkDot() call, as a draw list records them.
struct ArtworkDotArgs {
    double px = 0.0;      // centre, buffer pixels
    double py = 0.0;
    double radius = 0.0;  // pixels
    double blur = 0.0;    // pixels
    double alpha = 0.0;
    Rgb color{};
    bool screen = false;
};

// What drawArtworkDot() works out about a dot before it draws: the shape it
// draws with and the columns it may touch. A frame's draw list keeps one for
// each dot, so that drawing the dot in every band it spans starts at once.
struct ArtworkDotPlan {
    double re = 0.0;     // radius with half the blur, after tiny dots' fading, pixels
    double w = 0.0;      // width of the anti-aliased edge, pixels
    double alpha = 0.0;  // alpha after tiny dots' fading
    std::int32_t x0 = 0;  // first and last column the dot may touch
    std::int32_t x1 = -1;
};

// Where and how a dot paints once its shape is known: its centre, colour and
// blend, all that its pixels need of it besides the shape.
struct DotPaint {
    double px = 0.0;  // centre, buffer pixels
    double py = 0.0;
    Rgb color{};
    bool screen = false;
};

// One recorded dot as band replay draws it: how it paints and its plan, in
// one cache line.
struct ArtworkDotDraw {
    DotPaint paint;
    ArtworkDotPlan plan;
};
static_assert(sizeof(ArtworkDotDraw) == 64, "a recorded dot fills one cache line");

// The first and last buffer row a recorded dot may touch.
struct DotRows {
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;
};

// planArtworkDot()
//
// The plan of drawArtworkDot() with a dot at (px, py) of `radius`, `blur`
// and `alpha` in a width x height buffer, and the first and last row it may
// touch; false when it draws nothing at all (too faint, or its box misses
// the buffer). Rows and columns beyond the dot's reach are left out, except
// that a dot whose box touches the buffer only there keeps its box's rows
// (with no columns). The arguments come one by one, in registers: a record
// the caller has just written, read back at once, would wait on the writes.
bool planArtworkDot(double px, double py, double radius, double blur, double alpha, int width,
                    int height, ArtworkDotPlan& plan, int& firstRow, int& lastRow);

// drawPlannedArtworkDot()
//
// drawArtworkDotRows() with a recorded dot into a band of a frame drawn one
// band at a time (rows first..last of a buffer `width` pixels wide, held in
// `band` from row `first` on), given how the dot paints, its plan and its
// rows from planArtworkDot().
void drawPlannedArtworkDot(float* band, int width, int first, int last, const ArtworkDotDraw& draw,
                           const DotRows& rows);

// drawPlannedArtworkDots()
//
// drawPlannedArtworkDot() with draws[order[k]] and rows[order[k]] for
// k = 0 .. count - 1, in that order: the draws of one band, as a frame's
// band replay lists them.
// Gives the same band as drawing them one by one; on 512-bit units the
// tiny dots of a run of draws get their coverage ready before the run
// blends.
void drawPlannedArtworkDots(float* band, int width, int first, int last,
                            const ArtworkDotDraw* draws, const DotRows* rows,
                            const std::uint32_t* order, std::size_t count);

// drawArtworkDotRows()
//
// drawArtworkDot() with `dot`, restricted to rows first..last: every pixel
// in those rows gets exactly the blend drawArtworkDot() gives it, and rows
// outside are not touched. Drawing a dot in several row ranges that together
// cover its rows gives the same buffer as drawing it once.
void drawArtworkDotRows(float* buffer, int width, int height, int first, int last,
                        const ArtworkDotArgs& dot);

// drawArtworkDotBaseline()
//
// drawArtworkDot() on the baseline instruction set alone, as processors
// without 256-bit units draw it. Gives bit for bit the same buffer; there
// so that tests compare that path too on any machine.
void drawArtworkDotBaseline(float* buffer, int width, int height, double px, double py,
                            double radius, double blur, const Rgb& color, double alpha,
                            bool screen);

// The instruction sets the fast rasterizer can draw with: the baseline one,
// 256-bit units, and 512-bit units with lane masks. The fast rasterizer
// takes the widest the processor has (the 256-bit ones with fused
// multiply-add); each gives bit for bit the same buffer.
enum class DotUnits { baseline, wide256, wide512 };

// dotUnitsAvailable()
//
// Whether this processor can draw with `units`; the baseline always can.
bool dotUnitsAvailable(DotUnits units);

// drawArtworkDotInBandWith()
//
// drawArtworkDotRows() into `band`, which holds only rows first..last of the
// width x height buffer, row `first` at its start, on `units` or on the
// widest units below them that the processor has; there so that tests
// compare every path on one machine.
void drawArtworkDotInBandWith(DotUnits units, float* band, int width, int height, int first,
                              int last, const ArtworkDotArgs& dot);

// drawArtworkDotReference()
//
// drawArtworkDot() as its rule reads: every pixel of the dot's box, one at a
// time. Gives bit for bit the same buffer; kept beside the fast version,
// which decides most pixels on squared distances, visits only the disc's
// columns of large dots and works on several pixels at once, so that tests
// can compare the two.
void drawArtworkDotReference(float* buffer, int width, int height, double px, double py,
                             double radius, double blur, const Rgb& color, double alpha,
                             bool screen);
