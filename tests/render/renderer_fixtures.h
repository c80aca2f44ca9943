#pragma once

// Small hand-built artworks and frame helpers for the renderer tests. The
// artworks are laid out so that one artwork unit is `sizePixels` buffer
// pixels and every dot sits on a pixel centre, so a dot's centre pixel tells
// whether and how it was drawn.

#include <cmath>
#include <cstddef>
#include <vector>

#include "artwork/artwork.h"
#include "render/render_settings.h"
#include "tests/render/default_render_settings.h"

// A frame of width x height RGBA floats.
struct TestFrame {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    TestFrame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
    float* data() { return pixels.data(); }
    const float* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    float alphaAt(double px, double py) const {
        return at(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py)))[3];
    }
    bool blank() const {
        for (float v : pixels)
            if (v != 0.0f) return false;
        return true;
    }
};

// Settings that draw an artwork on a width x height buffer with nothing but
// its dots: sizePixels = width, the artwork's vertical centre on the
// buffer's, no stagger, Linear, full progress, no data flow, light, glow or
// background.
inline RenderSettings plainArtworkSettings(const Artwork& art, int width, int height) {
    RenderSettings s = defaultRenderSettings(0.0);
    s.importedArtwork = &art;
    s.easing = 0;
    s.progress = 1.0;
    s.randomStagger = 0.0;
    s.speedVariation = 0.0;
    s.flowSpeed = 0.0;
    s.flowSpeedSetting = 0.0;
    s.visiblePartOnly = false;
    s.dataFlowEnabled = false;
    s.layerLeft = 0.0;
    s.layerTop = 0.0;
    s.layerRight = width;
    s.layerBottom = height;
    s.centerX = 0.5 * width;
    s.centerY = 0.5 * height;
    s.sizePixels = width;
    s.lightX = s.centerX;
    s.lightY = s.centerY;
    return s;
}

// One straight horizontal line at the artwork's mid-height for the flow
// renderers: `pointCount` path points `spacing` apart from x = x0, each one
// dot pitch long, so that pitch coordinates equal path indices. It stores a
// dot of `radius` at every path index in `dotIndices` (ascending); stored
// dot i has red (i + 1) / 16 so that a drawn slot tells which one it shows.
inline Artwork flowLineArtwork(int pointCount, const std::vector<int>& dotIndices, float radius,
                               float spacing, float x0, float aspect) {
    Artwork art;
    art.aspect = aspect;
    art.spacing = spacing;
    for (int k = 0; k < pointCount; ++k) {
        PathPoint p;
        p.x = x0 + static_cast<float>(k) * spacing;
        p.y = 0.5f * aspect;
        p.normalZ = 0.0f;
        p.pitch = spacing;
        p.continueWeight = 1.0f;
        p.junctionMask = 1.0f;
        art.pathPoints.push_back(p);
    }
    ArtLine line;
    line.firstPoint = 0;
    line.pointCount = pointCount;
    line.visibleStart = static_cast<float>(dotIndices.front()) * spacing;
    line.visibleEnd = static_cast<float>(dotIndices.back()) * spacing;
    art.lines.push_back(line);

    LineTable t;
    t.firstPoint = 0;
    t.pointCount = pointCount;
    for (int k = 0; k < pointCount; ++k) t.pitchCoords.push_back(static_cast<float>(k));
    for (std::size_t i = 0; i < dotIndices.size(); ++i) {
        const float arc = static_cast<float>(dotIndices[i]) * spacing;
        t.positions.push_back(arc);
        t.radii.push_back(radius);
        t.reds.push_back(static_cast<float>(i + 1) / 16.0f);
        t.greens.push_back(0.0f);
        t.blues.push_back(0.0f);
        t.alphas.push_back(1.0f);
        t.additiveFlags.push_back(0);
        t.dotCoords.push_back(static_cast<float>(dotIndices[i]));

        ArtDot d;
        d.x = x0 + arc;
        d.y = 0.5f * aspect;
        d.radius = radius;
        d.color = {t.reds.back(), 0.0f, 0.0f, 1.0f};
        d.lineFraction = dotIndices.size() > 1 ? static_cast<float>(i) / (dotIndices.size() - 1) : 0.0f;
        d.arcPos = arc;
        d.line = 0;
        art.dots.push_back(d);
    }
    art.lineTables.push_back(t);
    return art;
}
