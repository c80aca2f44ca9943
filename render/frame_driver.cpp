#include "render/frame_driver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "render/artwork_renderer.h"
#include "render/background.h"
#include "render/classic_shading.h"
#include "render/curves.h"
#include "render/dot_bands.h"
#include "render/dot_box.h"
#include "render/dot_rasterizer.h"
#include "render/glow.h"
#include "render/placement.h"
#include "render/procedural_lines.h"

namespace {

// Ring colour of outlined procedural dots ("Dot Outline").
constexpr Rgb kOutlineColor = {0.62f, 0.68f, 0.95f};
// Line samples count as on screen within this share of sizePixels outside
// the layer rectangle.
constexpr double kScreenMargin = 0.004;
// A dot walk takes at most this many steps, each at least kMinStep / length.
constexpr int kMaxWalkSteps = 400000;
constexpr double kMinStep = 1e-6;
// Lines fade out over this last stretch of line parameter before their end.
constexpr double kEndFadeLength = 0.02;
// Procedural dots are drawn at this share of their opacity.
constexpr double kDotOpacity = 0.88;
// The viewer sits this far in front of the relief of the procedural surface.
constexpr double kViewerDistance = 2.5;

// One recorded procedural dot: the arguments of its drawDot() call and the
// frame rows it may touch.
struct ProceduralDraw {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;
    double blur = 0.0;
    double alpha = 0.0;
    Rgb colour{};
    bool additive = false;
    int firstRow = 0;
    int lastRow = -1;
};

// The frame constants of the procedural path. With `record` set, dots are
// recorded there in draw order instead of drawn into the canvas.
struct ProceduralFrame {
    const RenderSettings& s;
    DotCanvas canvas;
    std::vector<ProceduralDraw>* record = nullptr;
    Placement placement;
    ClassicLight light;
    LayerRect rect;
    double margin = 0.0;
    double progress = 0.0;
    double phase = 0.0;
};

// Buffer position of the line at parameter t, between its two nearest samples.
BufferPoint linePoint(const ProceduralFrame& f, const ProceduralLine& line, double t) {
    const double v = std::clamp(t, 0.0, 1.0) * kLineSampleSegments;
    const int i = std::min(static_cast<int>(v), kLineSampleSegments - 1);
    const double w = v - i;
    const Vec2 a = line.points[static_cast<std::size_t>(i)];
    const Vec2 b = line.points[static_cast<std::size_t>(i) + 1];
    return placePoint(f.placement, a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w);
}

// True when a dot of this size at `p` may touch a pixel of the buffer.
bool mayTouchBuffer(const ProceduralFrame& f, BufferPoint p, double radius, double blur) {
    const double reach =
        kDotEdgeWidth + blur + std::max(radius + 0.5 * blur, kMinDotRadius) + 1.0;
    return !dotBox(p.px, p.py, reach, f.canvas.width, f.canvas.height).empty();
}

// Draws the dot into the frame's canvas, or records it when the frame
// records; a dot that would draw nothing is not recorded.
void emitDot(const ProceduralFrame& f, double x, double y, double radius, double blur,
             const Rgb& colour, double alpha, bool additive) {
    if (f.record == nullptr) {
        drawDot(f.canvas, x, y, radius, blur, colour, alpha, additive);
        return;
    }
    ProceduralDraw draw{x, y, radius, blur, alpha, colour, additive};
    if (dotRows(f.canvas, x, y, radius, blur, alpha, additive, draw.firstRow, draw.lastRow)) {
        f.record->push_back(draw);
    }
}

void drawLineDot(const ProceduralFrame& f, const ProceduralLine& line, double t,
                 const DotSample& sample, double fade) {
    const RenderSettings& s = f.s;
    const BufferPoint p = linePoint(f, line, t);
    const double radius = line.sizeFactor * sample.size * s.dotSize * s.sizePixels;
    const double blur = sample.blur * s.depthBlur * s.sizePixels;
    if (!mayTouchBuffer(f, p, radius, blur)) return;

    const auto k = static_cast<float>(sample.brightness * s.brightness);
    Rgb colour = {line.color[0] * k, line.color[1] * k, line.color[2] * k};
    if (s.lightOn && !line.normals.empty()) colour = shadeClassicDot(s, line, t, colour, f.light);

    const double e = line.end;
    const double endFade = std::clamp((t - e) / ((e - kEndFadeLength) - e), 0.0, 1.0);
    const double alpha =
        smoothstep(endFade) * (s.opacity * line.opacityFactor) * fade * kDotOpacity;
    emitDot(f, p.px, p.py, radius, blur, colour, alpha, false);
}

void drawLine(const ProceduralFrame& f, const ProceduralLine& line) {
    const RenderSettings& s = f.s;
    if (line.points.size() < kLineSampleCount) return;
    const double start = line.start;
    const double end = line.end;

    // The part of the line that is on screen, sampled at its 601 points.
    double rangeStart = start;
    double rangeEnd = end;
    if (s.visiblePartOnly && s.mode != 0) {
        bool any = false;
        for (int j = 0; j <= kLineSampleSegments; ++j) {
            const double u = static_cast<double>(j) / kLineSampleSegments;
            if (!(start <= u && u <= end)) continue;
            const Vec2 q = line.points[static_cast<std::size_t>(j)];
            const BufferPoint p = placePoint(f.placement, q.x, q.y);
            if (f.rect.left - f.margin <= p.px && p.px <= f.rect.right + f.margin &&
                f.rect.top - f.margin <= p.py && p.py <= f.rect.bottom + f.margin) {
                if (!any) rangeStart = u;
                rangeEnd = u;
                any = true;
            }
        }
        if (!any) return;
    }
    const double rangeLength = rangeEnd - rangeStart;
    if (!(rangeLength > 0.0)) return;

    const double c =
        s.mode == 0
            ? 1.0
            : ease(s.easing, std::clamp((f.progress - line.delay) / line.duration, 0.0, 1.0));
    const RevealWindow w = revealWindow(s.mode, c, rangeLength, s.trailLength, s.rightToLeft != 0);
    if (!(w.lo < w.hi)) return;
    const double drawStart = w.lo <= 0.0 ? start : w.lo * rangeLength + rangeStart;
    const double drawEnd = w.hi >= 1.0 ? end : w.hi * rangeLength + rangeStart;

    // Walk the line dot by dot from its start: each step is one dot spacing
    // at the local dot size. The first step is shortened by the flow phase, so
    // the dots stream along the line as time runs. Past drawEnd nothing more
    // is drawn, so the walk ends there.
    if (start <= end) {
        double t = start;
        for (int step = 0; step < kMaxWalkSteps; ++step) {
            const DotSample sample = sampleLineProfile(line, t);
            double advance = std::max(sample.size * 2.0 * line.sizeFactor * sample.spacing *
                                          s.dotSpacing,
                                      kMinStep) /
                             line.length;
            if (step == 0 && f.phase > 0.0) {
                advance *= f.phase;
            } else if (drawStart <= t && t <= drawEnd) {
                drawLineDot(f, line, t, sample, w.fade);
            }
            t += advance;
            if (t > end || t > drawEnd) break;
        }
    }

    // The head of a line being revealed glows, additively, at the end of the
    // drawn part (its start when revealing right to left).
    const bool hasHead = s.mode != 0 && c > 0.0 && c < 1.0;
    const double head = s.rightToLeft != 0 ? drawStart : drawEnd;
    if (hasHead && s.headGlow > 0.0 && start < head && head < end) {
        const DotSample sample = sampleLineProfile(line, head);
        const double r = sample.size * line.sizeFactor * s.dotSize * s.sizePixels;
        const BufferPoint p = linePoint(f, line, head);
        const Rgb colour = {std::min(line.color[0] + 0.5f, 1.0f),
                            std::min(line.color[1] + 0.5f, 1.0f),
                            std::min(line.color[2] + 0.5f, 1.0f)};
        emitDot(f, p.px, p.py, 3.0 * r, 2.0 * r, colour, s.headGlow * 0.8 * s.opacity, true);
    }
}

// Draws the procedural frame into `buffer`, or, with `record` set, records
// its dots there in draw order.
void drawProceduralFrame(const RenderSettings& s, float* buffer, int width, int height,
                         std::vector<ProceduralDraw>* record) {
    const std::vector<ProceduralLine> lines = buildProceduralLines(s);

    // The light relative to the centre, rotated back by the framing, in units
    // of sizePixels, as the procedural shading expects it.
    const double cosTheta = std::cos(s.rotation);
    const double sinTheta = std::sin(s.rotation);
    const double dx = s.lightX - s.centerX;
    const double dy = s.lightY - s.centerY;
    ClassicLight light;
    light.lightU = (sinTheta * dy + cosTheta * dx) / s.sizePixels;
    light.lightV = (cosTheta * dy - sinTheta * dx) / s.sizePixels;
    light.lightZ = s.surfaceRelief + s.lightDepth;
    light.viewZ = s.surfaceRelief - kViewerDistance;

    const ProceduralFrame frame{
        s,
        DotCanvas{buffer, width, height, s.dotOutline, kOutlineColor},
        record,
        makePlacement(s, kProceduralCenterY),
        light,
        layerRect(s, width, height),
        kScreenMargin * s.sizePixels,
        std::clamp(s.progress, 0.0, 1.0),
        flowPhase(s.timeSeconds, s.flowSpeed),
    };
    for (const ProceduralLine& line : lines) drawLine(frame, line);
}

}  // namespace

double flowPhase(double timeSeconds, double flowSpeed) {
    const double f = timeSeconds * flowSpeed;
    return f - std::floor(f);
}

void renderFrame(const RenderSettings& settings, float* buffer, int width, int height) {
    if (width <= 0 || height <= 0) return;
    if (settings.procedural == 0) {
        // The artwork renderer clears the buffer itself and ends with the
        // glow and the background.
        renderArtwork(settings, buffer, width, height, applyGlow);
        return;
    }
    std::fill_n(buffer, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                0.0f);
    drawProceduralFrame(settings, buffer, width, height, nullptr);
    applyGlow(settings, buffer, width, height);
    compositeBackground(settings, buffer, width, height);
}

int frameBandRows(int width) { return dotBandRows(width); }

int frameBufferRows(const RenderSettings& settings, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    if (settings.glowAmount > 0.0) return height;
    return std::min(frameBandRows(width), height);
}

namespace {

// Hands on the frame band by band from the top: `paint(band, rows, first,
// last)` draws band `band` (frame rows first..last) into `rows`, which it
// finds cleared; then come the glow and the background, and `sink`. With
// glow, `buffer` holds the whole frame: every band is painted and fed to
// the glow's bright pass while in cache, and once the glow is blurred each
// band gets it and is finished. Without, `buffer` holds one band.
template <typename Paint>
void finishInBands(const RenderSettings& s, float* buffer, int width, int height, Paint paint,
                   const FrameBandSink& sink) {
    const int bandRows = frameBandRows(width);
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    const auto eachBand = [&](bool wholeBuffer, const auto& step) {
        std::size_t band = 0;
        for (int first = 0; first < height; first += bandRows, ++band) {
            const int last = std::min(first + bandRows, height) - 1;
            float* const rows =
                wholeBuffer ? buffer + static_cast<std::size_t>(first) * rowFloats : buffer;
            step(band, rows, first, last);
        }
    };
    const auto painted = [&](std::size_t band, float* rows, int first, int last) {
        std::fill(rows, rows + static_cast<std::size_t>(last - first + 1) * rowFloats, 0.0f);
        paint(band, rows, first, last);
    };
    const auto finished = [&](float* rows, int first, int last) {
        compositeBackground(s, rows, width, last - first + 1);
        sink(rows, first, last);
    };

    GlowCells glow = makeGlowCells(s, width, height);
    if (glow.cells.empty()) {
        eachBand(false, [&](std::size_t band, float* rows, int first, int last) {
            painted(band, rows, first, last);
            finished(rows, first, last);
        });
        return;
    }
    eachBand(true, [&](std::size_t band, float* rows, int first, int last) {
        painted(band, rows, first, last);
        addBrightRows(s, glow, rows, first, last);
    });
    blurGlowCells(s, glow);
    eachBand(true, [&](std::size_t, float* rows, int first, int last) {
        addGlowRows(s, glow, rows, first, last);
        finished(rows, first, last);
    });
}

}  // namespace

namespace {

// The lists a frame records its dots into and sorts them by. Each render
// thread keeps its own from frame to frame, so that once it has drawn a
// frame of some size, frames of that size allocate none of this; nothing
// recorded outlives the frame that recorded it.
struct FrameScratch {
    DotDrawList artworkDraws;
    std::vector<ProceduralDraw> proceduralDraws;
    DotBandOrder bands;
};

FrameScratch& threadScratch() {
    thread_local FrameScratch scratch;
    return scratch;
}

}  // namespace

void renderFrameInBands(const RenderSettings& settings, float* buffer, int width, int height,
                        const FrameBandSink& sink) {
    if (width <= 0 || height <= 0) return;
    FrameScratch& scratch = threadScratch();
    DotBandOrder& bands = scratch.bands;
    if (settings.procedural != 0) {
        // Procedural dots are recorded first, then drawn band by band.
        std::vector<ProceduralDraw>& draws = scratch.proceduralDraws;
        draws.clear();
        drawProceduralFrame(settings, nullptr, width, height, &draws);
        sortIntoBands(draws, height, frameBandRows(width), bands);
        finishInBands(
            settings, buffer, width, height,
            [&](std::size_t band, float* rows, int first, int last) {
                const DotCanvas canvas{rows, width, height, settings.dotOutline, kOutlineColor};
                for (std::uint32_t k = bands.start[band]; k < bands.start[band + 1]; ++k) {
                    const ProceduralDraw& d = draws[bands.order[k]];
                    drawDotInBand(canvas, first, last, d.x, d.y, d.radius, d.blur, d.colour,
                                  d.alpha, d.additive);
                }
            },
            sink);
        return;
    }

    DotDrawList& list = scratch.artworkDraws;
    recordFrameArtwork(settings, width, height, list);
    sortIntoBands(list.rows, height, frameBandRows(width), bands);
    finishInBands(
        settings, buffer, width, height,
        [&](std::size_t band, float* rows, int, int) { drawDotBand(list, bands, band, rows); },
        sink);
}
