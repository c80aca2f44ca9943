#include "render/dot_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/dot_box.h"

namespace {

// Only dots larger than this get an outline ring.
constexpr double kMinOutlinedRadius = 1.2;
// The ring is 22 % of the radius wide, at most 1.1 pixels.
constexpr double kOutlineWidthFactor = 0.22;
constexpr double kMaxOutlineWidth = 1.1;
// A blurred dot keeps at least this much extra of its alpha so that heavily
// blurred dots stay visible.
constexpr double kBlurAlphaFloor = 0.15;

}  // namespace

void drawDot(const DotCanvas& canvas, double x, double y, double radius, double blur,
             const Rgb& color, double alpha, bool additive) {
    double ow = 0.0;
    if (canvas.outline > 0.0 && !additive && radius > kMinOutlinedRadius) {
        ow = std::min(kOutlineWidthFactor * radius, kMaxOutlineWidth);
    }
    if (!(alpha > kMinDotAlpha)) return;

    const double w = blur + kDotEdgeWidth;
    double re = radius + 0.5 * blur;
    if (re < kMinDotRadius) {
        const double f = re / kMinDotRadius;
        alpha *= f * f;
        re = kMinDotRadius;
    }
    if (blur > 0.0) alpha *= std::min(radius * radius / (re * re) + kBlurAlphaFloor, 1.0);

    const DotBox box = dotBox(x, y, w + re, canvas.width, canvas.height);
    if (box.empty()) return;

    const double rc = re - 0.5 * ow;
    const double blurKeep = 1.0 - std::min(blur, 1.0);
    const std::size_t stride = static_cast<std::size_t>(canvas.width) * 4;
    for (int j = box.y0; j <= box.y1; ++j) {
        const double dy = (j + 0.5) - y;
        float* row = canvas.buffer + static_cast<std::size_t>(j) * stride;
        for (int i = box.x0; i <= box.x1; ++i) {
            const double dx = (i + 0.5) - x;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double k = 0.5 + (re - d) / w;
            if (!(k > 0.0)) continue;
            const float a = static_cast<float>(alpha * std::min(k, 1.0));
            float* p = row + static_cast<std::size_t>(i) * 4;
            if (additive) {
                p[0] += a * color[0];
                p[1] += a * color[1];
                p[2] += a * color[2];
                p[3] = std::min(1.0f, p[3] + 0.5f * a);
                continue;
            }
            Rgb c = color;
            if (ow > 0.0) {
                const double ring = std::clamp(1.0 - std::abs(d - rc) / ow, 0.0, 1.0);
                const double m = ring * canvas.outline * blurKeep;
                if (m > 0.0) {
                    for (int ch = 0; ch < 3; ++ch) {
                        c[ch] = static_cast<float>(c[ch] + (canvas.outlineColor[ch] - c[ch]) * m);
                    }
                }
            }
            const float ia = 1.0f - a;
            p[0] = p[0] * ia + a * c[0];
            p[1] = p[1] * ia + a * c[1];
            p[2] = p[2] * ia + a * c[2];
            p[3] = p[3] * ia + a;
        }
    }
}
