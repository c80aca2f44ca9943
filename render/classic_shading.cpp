/*
 * Lights one dot of a procedural line. The dot's parameter is snapped to a sample, whose position,
 * relief and normal give the directions to the light, to the viewer and halfway between. These
 * feed two models, one using the surface normal and one the line's tangent, which are mixed before
 * the colours are applied.
 */
#include "render/classic_shading.h"

#include <algorithm>
#include <cmath>

#include "render/vector_math.h"

namespace {

// Vectors shorter than this fall back to the view direction (0, 0, -1).
constexpr double kMinVectorLength = 1e-12;
constexpr Vec3 kTowardsViewer{0.0, 0.0, -1.0};

Vec3 unit(Vec3 v) { return normalizeOr(v, kMinVectorLength, kTowardsViewer); }

}  // namespace

Rgb shadeClassicDot(const RenderSettings& s, const ProceduralLine& line, double t,
                    const Rgb& color, const ClassicLight& light) {
    constexpr int N = kLineSampleSegments;
    if (line.normals.size() < kLineSampleCount || line.points.size() < kLineSampleCount) {
        return color;
    }
    const double vs = s.verticalScale;
    auto relief = [&](int k) { return dotRelief(s, line, static_cast<double>(k) / N); };

    // Clamped in doubles first so that any t, NaN included, maps to a sample.
    double nearest = std::round(t * N);
    // Written as a negated test so that NaN, which fails every comparison, lands on sample 0.
    if (!(nearest > 0.0)) nearest = 0.0;
    const int h = static_cast<int>(std::min(nearest, static_cast<double>(N)));
    const Vec3 n = line.normals[h];
    const Vec2 pt = line.points[h];
    const double Px = pt.x - 0.5;
    const double Py = (pt.y - kProceduralCenterY) * vs;
    const double z = relief(h);

    const Vec3 lv = unit({light.lightU - Px, light.lightV - Py, light.lightZ - z});
    const Vec3 v = unit({-Px, -Py, light.viewZ - z});
    const Vec3 hv = unit(lv + v);

    const double diff = std::max(0.0, dot(n, lv));
    const double spec = std::pow(std::max(0.0, dot(n, hv)), s.shininess);

    // The tangent spans two samples to either side, cut short at the ends: h = 0 uses samples 0
    // and 2.
    const int a = std::max(h - 2, 0);
    const int b = std::min(h + 2, N);
    const Vec2 pa = line.points[a];
    const Vec2 pb = line.points[b];
    const Vec3 tv = unit({pb.x - pa.x,
                          (pb.y - kProceduralCenterY) * vs - (pa.y - kProceduralCenterY) * vs,
                          relief(b) - relief(a)});

    const double tl = dot(tv, lv);
    const double th = dot(tv, hv);
    // Sines from cosines: 1 where the line runs square to the direction, 0 along it. The max
    // absorbs rounding that takes the square past 1.
    const double sinL = std::sqrt(std::max(0.0, 1.0 - tl * tl));
    const double sinH = std::sqrt(std::max(0.0, 1.0 - th * th));

    // fiberShine 0 leaves diff and 1 gives sinL; ambient is added unscaled by the light.
    const double D = ((sinL - diff) * s.fiberShine + diff) * s.diffuse * s.lightIntensity + s.ambient;
    const double Sp = ((std::pow(sinH, 2.0 * s.shininess) - spec) * s.fiberShine + spec) *
                      s.specular * s.lightIntensity;
    Rgb out;
    for (int ch = 0; ch < 3; ++ch) {
        out[ch] = static_cast<float>(s.lightColor[ch] * Sp + color[ch] * D);
    }
    return out;
}
