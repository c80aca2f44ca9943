#include "render/artwork_dot.h"

#include <algorithm>
#include <cmath>

#include "render/curves.h"
#include "render/dot_box.h"
#include "render/vector_math.h"

namespace {

// Rec. 709 luma weights.
constexpr double kLumaRed = 0.2126;
constexpr double kLumaGreen = 0.7152;
constexpr double kLumaBlue = 0.0722;

// Below this, a light-to-dot distance or a vector counts as zero and the
// lighting is skipped.
constexpr double kMinLightLength = 1e-9;

// The specular highlight fades in between peak channel 0.04 and 0.30, so
// dark dots get none.
constexpr double kSpecularGateStart = 0.04;
constexpr double kSpecularGateSpan = 0.26;

}  // namespace

Rgb shadeArtworkDot(const RenderSettings& s, double lightU, double lightV, double x, double y,
                    const std::array<double, 3>& normal, const Rgb& color) {
    Rgb c = color;
    const float peak = std::max({c[0], c[1], c[2]});

    if (s.saturation != 1.0) {
        const double luma = kLumaGreen * c[1] + kLumaRed * c[0] + kLumaBlue * c[2];
        for (float& ch : c) ch = static_cast<float>(luma + (ch - luma) * s.saturation);
    }
    for (float& ch : c) ch = static_cast<float>(ch * s.brightness);

    if (!s.lightOn) return c;

    const Vec3 d{lightU - x, lightV - y, s.lightDepth};
    const double dist = length(d);
    if (dist < kMinLightLength) return c;
    const Vec3 lv = d * (1.0 / dist);
    // The viewer looks along +z from -z.
    const Vec3 hv = normalizeOr({lv.x, lv.y, lv.z - 1.0}, kMinLightLength, {0.0, 0.0, -1.0});
    const Vec3 n{normal[0], normal[1], normal[2]};
    const double nLen = length(n);
    if (nLen < kMinLightLength) return c;
    const Vec3 nv{n.x / nLen, n.y / nLen, n.z / nLen};

    const double nl = dot(nv, lv);
    const double nh = dot(nv, hv);
    const double sinL = std::sqrt(std::max(0.0, 1.0 - nl * nl));
    const double sinH = std::sqrt(std::max(0.0, 1.0 - nh * nh));
    const double spec = std::pow(sinH, 2.0 * s.shininess);
    const double att =
        s.lightRadius > 0.0 ? std::exp(-(dist * dist) / (s.lightRadius * s.lightRadius)) : 1.0;
    const double gate =
        smoothstep(std::clamp((peak - kSpecularGateStart) / kSpecularGateSpan, 0.0, 1.0));

    const double diffuseTerm = sinL * s.diffuse * s.lightIntensity * att + s.ambient;
    const double specularTerm = gate * spec * s.specular * s.lightIntensity * att;
    for (int i = 0; i < 3; ++i) {
        c[i] = static_cast<float>(s.lightColor[i] * specularTerm + c[i] * diffuseTerm);
    }
    return c;
}

void drawArtworkDot(float* buffer, int width, int height, double px, double py, double radius,
                    double blur, const Rgb& color, double alpha, bool screen) {
    if (!(alpha > kMinDotAlpha)) return;
    double re = radius + 0.5 * blur;
    const double w = blur + kDotEdgeWidth;
    if (re < kMinDotRadius) {
        const double f = re / kMinDotRadius;
        alpha *= f * f;
        re = kMinDotRadius;
    }
    const DotBox box = dotBox(px, py, w + re, width, height);
    if (box.empty()) return;

    const float cr = color[0], cg = color[1], cb = color[2];
    for (int j = box.y0; j <= box.y1; ++j) {
        const double dy = (j + 0.5) - py;
        float* row = buffer + static_cast<std::size_t>(j) * static_cast<std::size_t>(width) * 4;
        for (int i = box.x0; i <= box.x1; ++i) {
            const double dx = (i + 0.5) - px;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double k = (re - d) / w + 0.5;
            if (!(k > 0.0)) continue;
            const float a = static_cast<float>(std::min(k, 1.0) * alpha);
            const float ia = 1.0f - a;
            float* p = row + static_cast<std::size_t>(i) * 4;
            const float A = p[3];
            if (A <= 0.0f || !screen) {
                p[0] = ia * p[0] + a * cr;
                p[1] = ia * p[1] + a * cg;
                p[2] = ia * p[2] + a * cb;
            } else {
                // Screen on straight colour, then back to premultiplied.
                const float c3[3] = {cr, cg, cb};
                for (int ch = 0; ch < 3; ++ch) {
                    const float sc = p[ch] / A;
                    const float m = (sc + c3[ch] - sc * c3[ch]) * A + (1.0f - A) * c3[ch];
                    p[ch] = m * a + ia * p[ch];
                }
            }
            p[3] = ia * A + a;
        }
    }
}
