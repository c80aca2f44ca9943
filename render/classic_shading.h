#pragma once

// The 3D shading of procedural dots ("3D Lighting"): a blend between a plain
// surface model (Blinn-Phong on the line's surface normal) and a fibre model
// in which light reflects off the line's direction, set by "Fiber Shine".

#include "render/procedural_lines.h"
#include "render/render_settings.h"

// The frame's light in the shading frame: the light's position relative to
// the centre, rotated back and in units of `sizePixels` (lightU, lightV), its
// height lightZ and the viewer's height viewZ.
struct ClassicLight {
    double lightU = 0.0;
    double lightV = 0.0;
    double lightZ = 0.0;
    double viewZ = 0.0;
};

// shadeClassicDot()
//
// The lit colour of a procedural dot of colour `color` at parameter `t` of
// `line`, from the nearest of its samples (t is clamped to the line).
// Needs `line.normals`; a line without normals keeps `color`.
Rgb shadeClassicDot(const RenderSettings& settings, const ProceduralLine& line, double t,
                    const Rgb& color, const ClassicLight& light);
