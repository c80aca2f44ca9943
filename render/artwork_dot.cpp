#include "render/artwork_dot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/curves.h"
#include "render/dot_box.h"
#include "render/reciprocal_division.h"
#include "render/vector_math.h"
#include "render/vector_units.h"
#include "render/wide_intrinsics.h"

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

// Hands each channel on as the float it was rounded to. GCC 12's
// vectorizer at -O3 otherwise gives the lighting the unrounded double
// products of the first two channels, as if they were the rounded floats
// (a fault of that compiler: about a quarter of lit dots came out one float
// step off in red and green). The empty statement takes each channel and
// gives it back, so the compiler cannot see through the rounding.
inline void keepRounded([[maybe_unused]] Rgb& c) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    for (float& ch : c) asm("" : "+x"(ch));
#endif
}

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
    keepRounded(c);

    if (!s.lightOn) return c;

    const Vec3 d{lightU - x, lightV - y, s.lightDepth};
    const double dist = length(d);
    if (dist < kMinLightLength) return c;
    const Vec3 lv{d.x / dist, d.y / dist, d.z / dist};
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

// ---------------------------------------------------------------------------
// Rasterizing
// ---------------------------------------------------------------------------

namespace {

// A dot ready to be rasterized: its effective radius, edge width and alpha
// after the fading of tiny dots.
struct DotShape {
    double re = 0.0;
    double w = 0.0;
    double alpha = 0.0;
};

// The shape of a dot of `radius`, `blur` and `alpha`: tiny dots keep the
// smallest radius and fade instead.
inline DotShape dotShape(double radius, double blur, double alpha) {
    DotShape shape{radius + 0.5 * blur, blur + kDotEdgeWidth, alpha};
    if (shape.re < kMinDotRadius) {
        const double f = shape.re / kMinDotRadius;
        shape.alpha *= f * f;
        shape.re = kMinDotRadius;
    }
    return shape;
}

// shapeDot()
//
// The shape of a dot and the clipped pixel box it may touch; false when it
// draws nothing at all. Inlined into every caller and the box kept apart
// from the shape, so that the box stays in registers: the kernels take the
// shape by reference, and a box written into it field by field and read
// back whole would wait on the writes.
[[gnu::always_inline]] inline bool shapeDot(double px, double py, double radius, double blur,
                                            double alpha, int width, int height, DotShape& shape,
                                            DotBox& box) {
    if (!(alpha > kMinDotAlpha)) return false;
    shape = dotShape(radius, blur, alpha);
    box = dotBox(px, py, shape.w + shape.re, width, height);
    return !box.empty();
}

// The reach of `shape` widened by the span slack: pixels whose centres lie
// this far or farther from the dot's centre get no coverage, by a margin
// far above any rounding (see kSpanSlack).
inline double slackReach(const DotShape& shape) {
    const double reach = shape.re + 0.5 * shape.w;
    return reach + kSpanSlack * (1.0 + reach);
}

// The radius within which pixel centres take the full alpha of `shape`,
// narrowed by the span slack so that no rounding can reach the edge.
inline double slackInner(const DotShape& shape) {
    const double reach = shape.re + 0.5 * shape.w;
    return shape.re - 0.5 * shape.w - kSpanSlack * (1.0 + reach);
}

// The square of slackInner(), or -1 when it is not positive: then no pixel
// is inside.
inline double slackInnerSq(const DotShape& shape) {
    const double inner = slackInner(shape);
    return inner > 0.0 ? inner * inner : -1.0;
}

// Whether the fast rasterizers may decide pixels of `shape` at (px, py) on
// distances to its reach instead of working out each pixel's coverage.
inline bool decidesOnReach(const DotShape& shape, double outer, double px, double py) {
    return shape.w >= kMinSpanEdge && std::isfinite(outer * outer) && std::isfinite(px) &&
           std::isfinite(py);
}

// Reaches below this are planned straight from the reach. A dot's box
// reaches half its edge beyond the reach, and a pixel centre lies half a
// pixel inside the pixel, so the box holds every pixel centre within the
// slack-widened reach whenever the slack, kSpanSlack x (1 + reach), stays
// below half the edge plus half a pixel: below this reach it stays far
// below.
constexpr double kDirectReach = 1e5;

// Narrows `box` to the columns and rows whose pixel centres lie within
// `outer` of (px, py) along each axis. The dot's box reaches a further half
// edge out on every side, where no pixel can get coverage; dropping those
// columns and rows leaves most artwork dots within the tiny kernel's size
// and spreads fewer of them over two bands.
inline void narrowToReach(double px, double py, double outer, DotBox& box) {
    box.x0 = ceilWithin(px - 0.5 - outer, box.x0, box.x1 + 1);
    box.x1 = floorWithin(px - 0.5 + outer, box.x0 - 1, box.x1);
    box.y0 = ceilWithin(py - 0.5 - outer, box.y0, box.y1 + 1);
    box.y1 = floorWithin(py - 0.5 + outer, box.y0 - 1, box.y1);
}

// The pixel rule of one row, pixel by pixel, for columns i0..i1 of `row`.
void blendRowPlain(float* row, int i0, int i1, double px, double dy, const DotShape& shape,
                   const Rgb& color, bool screen) {
    const float cr = color[0], cg = color[1], cb = color[2];
    for (int i = i0; i <= i1; ++i) {
        const double dx = (i + 0.5) - px;
        const double d = std::sqrt(dx * dx + dy * dy);
        const double k = (shape.re - d) / shape.w + 0.5;
        if (!(k > 0.0)) continue;
        const float a = static_cast<float>(std::min(k, 1.0) * shape.alpha);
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

float* rowOf(float* buffer, int width, int j) {
    return buffer + static_cast<std::size_t>(j) * static_cast<std::size_t>(width) * 4;
}

#if defined(__SSE2__)

// One pixel's blend with its coverage `a` (all four lanes) and `keep` set
// where the pixel must stay as it is. `c1` is the colour with 1 in the alpha
// lane, so that the alpha lane computes (1 - a) * A + a like the colour
// lanes compute (1 - a) * channel + a * colour.
template <bool kScreen>
inline void blendPixel(float* p, __m128 a, __m128 keep, __m128 c1) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 P = _mm_loadu_ps(p);
    // Over and screen both end in (1 - a) * P + a * target, the target being
    // the dot's colour for over and the screened colour m for screen: each
    // lane picks its target first and the one blend serves both.
    __m128 target = c1;
    if constexpr (kScreen) {
        const __m128 A = _mm_shuffle_ps(P, P, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 s = _mm_div_ps(P, A);
        const __m128 m = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(s, c1), _mm_mul_ps(s, c1)), A),
                                    _mm_mul_ps(_mm_sub_ps(one, A), c1));
        // Screen needs something below it (A > 0); the alpha lane always
        // takes the plain "over".
        const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        const __m128 useOver = _mm_or_ps(_mm_cmple_ps(A, _mm_setzero_ps()), alphaLane);
        target = _mm_or_ps(_mm_and_ps(useOver, c1), _mm_andnot_ps(useOver, m));
    }
    __m128 out = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, a), P), _mm_mul_ps(a, target));
    out = _mm_or_ps(_mm_and_ps(keep, P), _mm_andnot_ps(keep, out));
    _mm_storeu_ps(p, out);
}

// Coverage marker of a pixel the dot does not touch; real coverage is never
// negative.
constexpr float kUncovered = -1.0f;

// The coverage of two pixels whose squared distances from the dot's centre
// are `dSq`, stored as two floats at `cover`: the same double-precision
// distance, coverage and float conversion as the plain loop, lane by lane,
// and kUncovered where the coverage test fails.
inline void pairCoverageSse2(float* cover, __m128d dSq, const DotShape& shape) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d d = _mm_sqrt_pd(dSq);
    const __m128d k = _mm_add_pd(_mm_div_pd(_mm_sub_pd(_mm_set1_pd(shape.re), d),
                                            _mm_set1_pd(shape.w)),
                                 half);
    // Lanes that fail k > 0 (NaN included) are not covered.
    const __m128 fails = _mm_cvtpd_ps(_mm_cmpngt_pd(k, _mm_setzero_pd()));  // NaN where it fails
    // min(k, 1) as std::min gives it: k unless 1 < k.
    const __m128 a =
        _mm_cvtpd_ps(_mm_mul_pd(_mm_min_pd(k, _mm_set1_pd(1.0)), _mm_set1_pd(shape.alpha)));
    const __m128 failed = _mm_cmpunord_ps(fails, fails);
    _mm_storel_pi(reinterpret_cast<__m64*>(cover),
                  _mm_or_ps(_mm_and_ps(failed, _mm_set1_ps(kUncovered)),
                            _mm_andnot_ps(failed, a)));
}

// The coverage of columns i0..i1 of one row, two pixels at a time, into
// `cover` (i1 - i0 + 1 entries, rounded up to even).
void rowCoverageSse2(float* cover, int i0, int i1, double px, double dy, const DotShape& shape) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d vpx = _mm_set1_pd(px);
    const __m128d dy2 = _mm_set1_pd(dy * dy);
    for (int i = i0; i <= i1; i += 2, cover += 2) {
        const __m128d col = _mm_set_pd(static_cast<double>(i + 1), static_cast<double>(i));
        const __m128d dx = _mm_sub_pd(_mm_add_pd(col, half), vpx);
        pairCoverageSse2(cover, _mm_add_pd(_mm_mul_pd(dx, dx), dy2), shape);
    }
}

// Blends columns i0..i1 of `row` with their coverage from rowCoverageSse2().
template <bool kScreen>
void blendRowSse2(float* row, int i0, int i1, const float* cover, __m128 c1) {
    const __m128 zero = _mm_setzero_ps();
    float* p = row + static_cast<std::size_t>(i0) * 4;
    for (int i = i0; i <= i1; ++i, ++cover, p += 4) {
        const __m128 a = _mm_set1_ps(*cover);
        blendPixel<kScreen>(p, a, _mm_cmplt_ps(a, zero), c1);
    }
}

// Pixels whose coverage is worked out before any of them is blended: the
// coverage arithmetic of a whole small dot then runs without waiting for
// the blends in between.
constexpr int kCoverBatch = 512;

// One row's columns in the coverage batch; left uninitialised in the batch
// array, which is filled before it is read.
struct RowSpan {
    int j;
    int i0;
    int i1;
    int offset;  // first entry in the coverage batch
};

// Dots whose box is at most this many columns wide are drawn whole-row:
// coverage for every column of the box, with the columns' squared offsets
// worked out once per dot, and no per-row span. Artwork dots, head glows
// and pulse glows at usual sizes are this small, and for them the spans'
// square roots and branches cost more than the few extra pixels they save.
constexpr int kSmallDotColumns = 64;

// A small dot (box at most kSmallDotColumns wide), rows y0..y1 of its box:
// the same coverage and blend per pixel as the span path, lane by lane.
// Rows beyond the dot's reach (`outerSq` not above dy squared) are skipped
// when `skipRows` is set, as the span path skips them.
template <bool kScreen>
void drawSmallDotSse2(float* buffer, int rowBase, int width, int y0, int y1, DotBox box,
                      double px, double py, const DotShape& shape, double outerSq, bool skipRows,
                      __m128 c1) {
    const int columns = box.x1 - box.x0 + 1;
    alignas(16) double dxSq[kSmallDotColumns + 2];
    alignas(16) float cover[kSmallDotColumns + 2];
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d vpx = _mm_set1_pd(px);
    for (int c = 0; c < columns; c += 2) {
        const int i = box.x0 + c;
        const __m128d col = _mm_set_pd(static_cast<double>(i + 1), static_cast<double>(i));
        const __m128d dx = _mm_sub_pd(_mm_add_pd(col, half), vpx);
        _mm_store_pd(dxSq + c, _mm_mul_pd(dx, dx));
    }
    const __m128 uncovered = _mm_set1_ps(kUncovered);
    const __m128 zeroPs = _mm_setzero_ps();
    const __m128 full = _mm_set1_ps(static_cast<float>(shape.alpha));
    // The squared reach and inner radius, each moved by the span slack away
    // from the edge, so that rounding in the squared distance can never
    // change a decision (see kSpanSlack).
    const bool classify = skipRows;
    const __m128d innerSq = _mm_set1_pd(slackInnerSq(shape));
    const __m128d outerSqV = _mm_set1_pd(outerSq);
    for (int j = y0; j <= y1; ++j) {
        const double dy = (j + 0.5) - py;
        if (skipRows && !(outerSq - dy * dy > 0.0)) continue;
        const __m128d dy2 = _mm_set1_pd(dy * dy);
        for (int c = 0; c < columns; c += 2) {
            const __m128d dSq = _mm_add_pd(_mm_load_pd(dxSq + c), dy2);
            if (classify) {
                // Pixels well inside take the full alpha and pixels beyond the
                // reach no coverage, decided on squared distances; only pairs
                // with a pixel on the edge need the distance itself.
                const __m128d inside = _mm_cmple_pd(dSq, innerSq);
                const __m128d beyond = _mm_cmpge_pd(dSq, outerSqV);
                if ((_mm_movemask_pd(inside) | _mm_movemask_pd(beyond)) == 3) {
                    const __m128 in = _mm_castsi128_ps(
                        _mm_shuffle_epi32(_mm_castpd_si128(inside), _MM_SHUFFLE(3, 3, 2, 0)));
                    _mm_storel_pi(reinterpret_cast<__m64*>(cover + c),
                                  _mm_or_ps(_mm_and_ps(in, full), _mm_andnot_ps(in, uncovered)));
                    continue;
                }
            }
            pairCoverageSse2(cover + c, dSq, shape);
        }
        float* p = buffer + (static_cast<std::size_t>(j - rowBase) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(box.x0)) * 4;
        for (int c = 0; c < columns; ++c, p += 4) {
            // Box corners beyond the reach are left alone.
            if (cover[c] < 0.0f) continue;
            const __m128 a = _mm_set1_ps(cover[c]);
            blendPixel<kScreen>(p, a, zeroPs, c1);
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__)

// drawSmallDotSse2() with 256-bit units where the processor has them: four
// pixels' coverage and two pixels' blend per step. Every lane does the same
// correctly rounded double and float operations in the same order, fused
// multiply-adds only where the division by the edge width goes through its
// reciprocal to the same quotient, so the buffer is bit for bit the one the
// SSE2 version gives.
template <bool kScreen>
__attribute__((target("avx2,fma"))) void drawSmallDotAvx2(float* buffer, int rowBase, int width, int y0, int y1,
                                                          DotBox box, double px, double py,
                                                          const DotShape& shape, double outerSq,
                                                          bool skipRows, const Rgb& color) {
    const int columns = box.x1 - box.x0 + 1;
    alignas(32) double dxSq[kSmallDotColumns + 4];
    alignas(32) float cover[kSmallDotColumns + 4];
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d vpx = _mm256_set1_pd(px);
    for (int c = 0; c < columns; c += 4) {
        const int i = box.x0 + c;
        const __m256d col = _mm256_set_pd(i + 3.0, i + 2.0, i + 1.0, static_cast<double>(i));
        const __m256d dx = _mm256_sub_pd(_mm256_add_pd(col, half), vpx);
        _mm256_store_pd(dxSq + c, _mm256_mul_pd(dx, dx));
    }
    const __m256d re = _mm256_set1_pd(shape.re);
    const __m256d w = _mm256_set1_pd(shape.w);
    // The reciprocal divides exactly only by the edge widths of dots
    // decided on their reach; the others keep the divider.
    const __m256d inverseW = _mm256_set1_pd(1.0 / shape.w);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d alpha = _mm256_set1_pd(shape.alpha);
    const __m256d zero = _mm256_setzero_pd();
    const __m128 uncovered = _mm_set1_ps(kUncovered);
    const __m128 full = _mm_set1_ps(static_cast<float>(shape.alpha));
    const bool classify = skipRows;
    const __m256d innerSq = _mm256_set1_pd(slackInnerSq(shape));
    const __m256d outerSqV = _mm256_set1_pd(outerSq);
    const __m256 c1 = _mm256_set_ps(1.0f, color[2], color[1], color[0], 1.0f, color[2], color[1],
                                    color[0]);
    const __m256 oneps = _mm256_set1_ps(1.0f);
    const __m256 alphaLane = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    for (int j = y0; j <= y1; ++j) {
        const double dy = (j + 0.5) - py;
        if (skipRows && !(outerSq - dy * dy > 0.0)) continue;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        for (int c = 0; c < columns; c += 4) {
            const __m256d dSq = _mm256_add_pd(_mm256_load_pd(dxSq + c), dy2);
            if (classify) {
                const __m256d inside = _mm256_cmp_pd(dSq, innerSq, _CMP_LE_OQ);
                const __m256d beyond = _mm256_cmp_pd(dSq, outerSqV, _CMP_GE_OQ);
                if ((_mm256_movemask_pd(inside) | _mm256_movemask_pd(beyond)) == 15) {
                    const __m128 in = _mm256_cvtpd_ps(inside);  // NaN where inside
                    const __m128 isIn = _mm_cmpunord_ps(in, in);
                    _mm_store_ps(cover + c,
                                 _mm_or_ps(_mm_and_ps(isIn, full), _mm_andnot_ps(isIn, uncovered)));
                    continue;
                }
            }
            const __m256d d = _mm256_sqrt_pd(dSq);
            const __m256d n = _mm256_sub_pd(re, d);
            const __m256d k =
                _mm256_add_pd(classify ? divideWithReciprocal(n, w, inverseW) : _mm256_div_pd(n, w),
                              half);
            const __m128 fails = _mm256_cvtpd_ps(_mm256_cmp_pd(k, zero, _CMP_NGT_UQ));
            const __m128 a = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_min_pd(k, one), alpha));
            const __m128 failed = _mm_cmpunord_ps(fails, fails);
            _mm_store_ps(cover + c,
                         _mm_or_ps(_mm_and_ps(failed, uncovered), _mm_andnot_ps(failed, a)));
        }
        float* p = buffer + (static_cast<std::size_t>(j - rowBase) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(box.x0)) * 4;
        int c = 0;
        for (; c + 2 <= columns; c += 2, p += 8) {
            const float a0 = cover[c], a1 = cover[c + 1];
            if (a0 < 0.0f && a1 < 0.0f) continue;
            const __m256 a = _mm256_set_m128(_mm_set1_ps(a1), _mm_set1_ps(a0));
            const __m256 keep = _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_LT_OQ);
            const __m256 P = _mm256_loadu_ps(p);
            // The blend's target as blendPixel() picks it.
            __m256 target = c1;
            if constexpr (kScreen) {
                const __m256 A = _mm256_shuffle_ps(P, P, _MM_SHUFFLE(3, 3, 3, 3));
                const __m256 sc = _mm256_div_ps(P, A);
                const __m256 m = _mm256_add_ps(
                    _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(sc, c1), _mm256_mul_ps(sc, c1)), A),
                    _mm256_mul_ps(_mm256_sub_ps(oneps, A), c1));
                const __m256 useOver =
                    _mm256_or_ps(_mm256_cmp_ps(A, _mm256_setzero_ps(), _CMP_LE_OQ), alphaLane);
                target = _mm256_blendv_ps(m, c1, useOver);
            }
            const __m256 out =
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(oneps, a), P), _mm256_mul_ps(a, target));
            _mm256_storeu_ps(p, _mm256_blendv_ps(out, P, keep));
        }
        if (c < columns && cover[c] >= 0.0f) {
            blendPixel<kScreen>(p, _mm_set1_ps(cover[c]), _mm_setzero_ps(),
                                _mm_set_ps(1.0f, color[2], color[1], color[0]));
        }
    }
}

VIREL_WIDE_INTRINSICS_BEGIN

// The 512-bit kernel for small dots. Each row of the box is taken eight
// columns (one chunk) at a time, and the squared distance sorts each pixel
// into one of three kinds: well inside the disc (the dot's full alpha), on
// its anti-aliased ring (coverage from the distance itself) or beyond its
// reach (left alone). Only ring pixels need a square root and a division;
// their squared distances are packed densely across the rows of a batch, so
// those run on full vectors, and each chunk then blends its covered pixels
// under a lane mask, four pixels a vector, without a branch per pixel.

// Ring pixels whose coverage is worked out together; a dot's rows go through
// in batches that hold at most this many pixels.
constexpr int kRingBatch = 512;
// A small dot's row, from the start of its first quad, spans at most this
// many chunks of eight columns.
constexpr int kMaxChunks = kSmallDotColumns / 8 + 1;

// Four pixels' blend at `p`: each pixel's coverage in its four lanes of
// `a`, and `c1` the colour with 1 in the alpha lanes, as blendPixel() has
// them. Lanes outside `covered` keep what `P` holds.
template <bool kScreen>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline __m512 blendQuadAvx512(
    __m512 P, __m512 a, __mmask16 covered, __m512 c1) {
    const __m512 one = _mm512_set1_ps(1.0f);
    // The target of each lane's blend: the dot's colour, or for screen the
    // screened colour m (see blendPixel()).
    __m512 target = c1;
    if constexpr (kScreen) {
        const __m512 A = _mm512_permute_ps(P, _MM_SHUFFLE(3, 3, 3, 3));
        const __m512 sc = _mm512_div_ps(P, A);
        const __m512 m = _mm512_add_ps(
            _mm512_mul_ps(_mm512_sub_ps(_mm512_add_ps(sc, c1), _mm512_mul_ps(sc, c1)), A),
            _mm512_mul_ps(_mm512_sub_ps(one, A), c1));
        // Screen needs something below it (A > 0); the alpha lanes always take
        // the plain "over".
        const __mmask16 screen =
            _mm512_cmp_ps_mask(A, _mm512_setzero_ps(), _CMP_NLE_UQ) & __mmask16{0x7777};
        target = _mm512_mask_blend_ps(screen, c1, m);
    }
    const __m512 out = _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(one, a), P),
                                     _mm512_mul_ps(a, target));
    return _mm512_mask_blend_ps(covered, P, out);
}

// The quad of four pixels at column `x` of `row` (x a multiple of four)
// blended with its coverage `a` (kUncovered where the dot does not reach).
// A quad wholly inside the row is read and written whole, pixels the dot
// misses written back as they were; one that reaches past the row's end is
// read and written only where the dot covers it, so nothing outside the
// buffer is touched.
template <bool kScreen>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline void drawQuadAvx512(
    float* row, int x, int width, __m512 a, __m512 c1) {
    const __mmask16 covered = _mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_GE_OQ);
    float* p = row + static_cast<std::size_t>(x) * 4;
    if (x + 4 <= width) {
        _mm512_storeu_ps(p, blendQuadAvx512<kScreen>(_mm512_loadu_ps(p), a, covered, c1));
    } else {
        const __m512 P = _mm512_maskz_loadu_ps(covered, p);
        _mm512_mask_storeu_ps(p, covered, blendQuadAvx512<kScreen>(P, a, covered, c1));
    }
}

// Dots whose box, within the band drawn, is at most this many columns and
// rows are tiny: artwork dots at usual sizes.
constexpr int kTinyDotSide = 8;
// A tiny dot's ring pixels must fit two vectors on 256-bit units and four
// on 512-bit ones.
constexpr int kTinyRing = 16;
constexpr int kTinyRingWide = 32;

// The coverage of eight ring pixels with squared distances `dSq`: the same
// double-precision distance, coverage and float conversion as the plain
// rule, lane by lane, and kUncovered where the coverage test fails. The
// division by the edge width goes through its reciprocal `inverseW` (1 / w)
// and gives the same quotients.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline __m256 ringCoverAvx512(
    __m512d dSq, const DotShape& shape, double inverseW) {
    const __m512d d = _mm512_sqrt_pd(dSq);
    const __m512d k = _mm512_add_pd(
        divideWithReciprocal(_mm512_sub_pd(_mm512_set1_pd(shape.re), d),
                             _mm512_set1_pd(shape.w), _mm512_set1_pd(inverseW)),
        _mm512_set1_pd(0.5));
    // k > 0, false for NaN.
    const __mmask8 covered = _mm512_cmp_pd_mask(k, _mm512_setzero_pd(), _CMP_GT_OQ);
    // min(k, 1) as std::min gives it: k unless 1 < k.
    const __m256 a = _mm512_cvtpd_ps(
        _mm512_mul_pd(_mm512_min_pd(k, _mm512_set1_pd(1.0)), _mm512_set1_pd(shape.alpha)));
    return _mm256_mask_blend_ps(covered, _mm256_set1_ps(kUncovered), a);
}

// The coverage of ring entries, eight at a time from entry `from`, until
// at least `needed` are known; returns how many are. `inverseW` is
// 1 / shape.w, worked out once per dot.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) inline int coverRingAvx512(
    const double* ringSq, float* ringCover, int from, int needed, const DotShape& shape,
    double inverseW) {
    for (; from < needed; from += 8) {
        _mm256_store_ps(ringCover + from,
                        ringCoverAvx512(_mm512_load_pd(ringSq + from), shape, inverseW));
    }
    return from;
}

// Rows by which a small dot's ring coverage runs ahead of its blend.
constexpr int kCoverAhead = 2;

// A tiny dot sorted on squared distances, as drawSmallDotAvx512() sorts it,
// with its ring's coverage worked out: all that its blend needs besides the
// buffer, so that a band's replay can get a batch of dots ready before any
// of them blends.
struct TinyDotCover {
    alignas(64) float ringCover[kTinyRingWide];
    __mmask8 insideLanes[kTinyDotSide];
    __mmask8 ringLanes[kTinyDotSide];
    DotBox box;          // the rows of the band drawn
    __mmask8 touched;    // columns the dot covers in some row
};

// What sorting a tiny dot found.
enum class TinySort {
    nothing,  // the dot covers no pixel: nothing to blend
    blend,    // sorted and covered: blend it
    notTiny,  // not a tiny dot, or its ring does not fit four vectors
};

// Sorts the tiny dot of `box` (at most kTinyDotSide each way) into `out`:
// each row's lanes inside and on the ring packed into two words, the ring's
// squared distances packed densely in row order and their coverage worked
// out, eight at a time.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) TinySort sortTinyDotAvx512(
    DotBox box, double px, double py, const DotShape& shape, double innerSq, double outerSq,
    TinyDotCover& out) {
    const int columns = box.x1 - box.x0 + 1;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512d dx = _mm512_sub_pd(
        _mm512_add_pd(_mm512_cvtepi32_pd(_mm256_add_epi32(_mm256_set1_epi32(box.x0), lanes)),
                      _mm512_set1_pd(0.5)),
        _mm512_set1_pd(px));
    const __m512d dxSq = _mm512_mul_pd(dx, dx);
    const __mmask8 valid = static_cast<__mmask8>((1u << columns) - 1u);
    const __m512d innerSqV = _mm512_set1_pd(innerSq);
    const __m512d outerSqV = _mm512_set1_pd(outerSq);

    // Sorting, row by row, each row's ring packed and stored whole where the
    // ring so far ends; the lanes after it are overwritten by later rows or
    // left out. The rows' squared offsets are worked out together, lane r
    // for row r.
    const __m512d dy = _mm512_sub_pd(
        _mm512_add_pd(_mm512_cvtepi32_pd(_mm256_add_epi32(_mm256_set1_epi32(box.y0), lanes)),
                      _mm512_set1_pd(0.5)),
        _mm512_set1_pd(py));
    const __m512d dySq = _mm512_mul_pd(dy, dy);
    alignas(64) double ringSq[kTinyRingWide + 8];
    int filled = 0;
    __mmask8 touched = 0;
    const int rows = box.y1 - box.y0 + 1;
    for (int r = 0; r < rows; ++r) {
        const __m512d dSq =
            _mm512_add_pd(dxSq, _mm512_permutexvar_pd(_mm512_set1_epi64(r), dySq));
        const __mmask8 in = _mm512_mask_cmp_pd_mask(valid, dSq, innerSqV, _CMP_LE_OQ);
        // Not at or beyond the reach (NaN stays on the ring, where its
        // coverage test fails as the plain rule's does).
        const __mmask8 ring =
            _mm512_mask_cmp_pd_mask(valid & static_cast<__mmask8>(~in), dSq, outerSqV, _CMP_NGE_UQ);
        out.insideLanes[r] = in;
        out.ringLanes[r] = ring;
        touched |= in | ring;
        _mm512_storeu_pd(ringSq + filled, _mm512_maskz_compress_pd(ring, dSq));
        filled += __builtin_popcount(ring);
        if (filled > kTinyRingWide) return TinySort::notTiny;
    }
    if (touched == 0) return TinySort::nothing;
    out.box = box;
    out.touched = touched;
    coverRingAvx512(ringSq, out.ringCover, 0, filled, shape, 1.0 / shape.w);
    return TinySort::blend;
}

// Blends a sorted tiny dot into the band whose first row is `rowBase`,
// quad by quad on the same grid of quads as drawSmallDotAvx512().
template <bool kScreen>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void blendTinyDotAvx512(
    float* band, int rowBase, int width, const TinyDotCover& dot, double alpha,
    const Rgb& color) {
    const DotBox box = dot.box;
    const __mmask8 touched = dot.touched;
    // Blending, over the quads that hold the columns the dot covers. Lane l
    // of quad q shows pixel 4q + l / 4 + offset of the row's cover (offset =
    // the first quad's column less the box's); lanes outside the cover take
    // kUncovered from the second source (index 16).
    const int firstColumn = box.x0 + __builtin_ctz(touched);
    const int lastColumn = box.x0 + 31 - __builtin_clz(touched);
    const int xa = firstColumn & ~3;
    const int quads = ((lastColumn - xa) >> 2) + 1;
    // Every quad lies within the row: read and written whole.
    const bool inRow = xa + 4 * quads <= width;
    const __m512i pixelOfLane = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    __m512i quadLanes[3];
    for (int q = 0; q < 3; ++q) {
        const __m512i i = _mm512_add_epi32(pixelOfLane, _mm512_set1_epi32(4 * q + xa - box.x0));
        quadLanes[q] = _mm512_mask_mov_epi32(
            i, _mm512_cmpgt_epu32_mask(i, _mm512_set1_epi32(7)), _mm512_set1_epi32(16));
    }
    const __m512 uncoveredWide = _mm512_set1_ps(kUncovered);
    const __m256 uncovered = _mm256_set1_ps(kUncovered);
    const __m256 full = _mm256_set1_ps(static_cast<float>(alpha));
    const __m512 c1 = _mm512_setr_ps(color[0], color[1], color[2], 1.0f, color[0], color[1],
                                     color[2], 1.0f, color[0], color[1], color[2], 1.0f, color[0],
                                     color[1], color[2], 1.0f);
    int taken = 0;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    float* row = band + static_cast<std::size_t>(box.y0 - rowBase) * rowFloats +
                 static_cast<std::size_t>(xa) * 4;
    const int rows = box.y1 - box.y0 + 1;
    for (int r = 0; r < rows; ++r, row += rowFloats) {
        const __mmask8 in = dot.insideLanes[r];
        const __mmask8 ring = dot.ringLanes[r];
        if ((in | ring) == 0) continue;
        // This row's ring coverage starts at entry `taken`.
        const __m512 cover = _mm512_castps256_ps512(_mm256_mask_expandloadu_ps(
            _mm256_mask_blend_ps(in, uncovered, full), ring, dot.ringCover + taken));
        taken += __builtin_popcount(ring);
        if (inRow) {
            for (int q = 0; q < quads; ++q) {
                float* p = row + 16 * q;
                const __m512 a = _mm512_permutex2var_ps(cover, quadLanes[q], uncoveredWide);
                const __mmask16 covered = _mm512_cmp_ps_mask(a, _mm512_setzero_ps(), _CMP_GE_OQ);
                _mm512_storeu_ps(p, blendQuadAvx512<kScreen>(_mm512_loadu_ps(p), a, covered, c1));
            }
        } else {
            float* rowStart = row - static_cast<std::size_t>(xa) * 4;
            for (int q = 0; q < quads; ++q) {
                drawQuadAvx512<kScreen>(
                    rowStart, xa + 4 * q, width,
                    _mm512_permutex2var_ps(cover, quadLanes[q], uncoveredWide), c1);
            }
        }
    }
}

// A tiny dot (box, rows y0..y1 of the band whose first row is `rowBase`, at
// most kTinyDotSide each way) sorted and blended at once. False, before
// anything is drawn, when the ring does not fit four vectors.
template <bool kScreen>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) bool drawTinyDotAvx512(
    float* band, int rowBase, int width, DotBox box, double px, double py,
    const DotShape& shape, double innerSq, double outerSq, const Rgb& color) {
    TinyDotCover dot;
    const TinySort sorted = sortTinyDotAvx512(box, px, py, shape, innerSq, outerSq, dot);
    if (sorted == TinySort::blend) {
        blendTinyDotAvx512<kScreen>(band, rowBase, width, dot, shape.alpha, color);
    }
    return sorted != TinySort::notTiny;
}

// A small dot (box at most kSmallDotColumns wide) whose pixels can be sorted
// on squared distances: pixels within `innerSq` take the full alpha, pixels
// at or beyond `outerSq` nothing (both moved by the span slack away from the
// edge, see kSpanSlack), rows y0..y1 of `box` only, into the band whose
// first row is `rowBase`.
//
// Each row is taken eight columns (one chunk) at a time, from the column
// that starts the box's first quad of four pixels. Only ring pixels, between
// the two radii, need a square root and a division: their squared
// distances are packed densely across the rows of a batch so that those run
// on full vectors. The blend then goes quad by quad, every dot on the same
// grid of quads, so that a quad read back after an earlier dot wrote it is
// the very quad written, which the processor hands on without waiting.
template <bool kScreen>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void drawSmallDotAvx512(
    float* band, int rowBase, int width, DotBox box, double px, double py,
    const DotShape& shape, double innerSq, double outerSq, const Rgb& color) {
    const int xa = box.x0 & ~3;
    const int chunks = (box.x1 - xa + 8) >> 3;
    __m512d dxSq[kMaxChunks];
    __mmask8 valid[kMaxChunks];
    {
        const __m512d half = _mm512_set1_pd(0.5);
        const __m512d vpx = _mm512_set1_pd(px);
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i first = _mm256_set1_epi32(box.x0 - 1);
        const __m256i last = _mm256_set1_epi32(box.x1 + 1);
        for (int c = 0; c < chunks; ++c) {
            const __m256i i = _mm256_add_epi32(_mm256_set1_epi32(xa + 8 * c), lanes);
            const __m512d dx = _mm512_sub_pd(_mm512_add_pd(_mm512_cvtepi32_pd(i), half), vpx);
            dxSq[c] = _mm512_mul_pd(dx, dx);
            valid[c] = _mm256_cmpgt_epi32_mask(i, first) & _mm256_cmpgt_epi32_mask(last, i);
        }
    }
    const __m512d innerSqV = _mm512_set1_pd(innerSq);
    const __m512d outerSqV = _mm512_set1_pd(outerSq);
    const __m256 uncovered = _mm256_set1_ps(kUncovered);
    const __m256 full = _mm256_set1_ps(static_cast<float>(shape.alpha));
    const __m512 c1 = _mm512_setr_ps(color[0], color[1], color[2], 1.0f, color[0], color[1],
                                     color[2], 1.0f, color[0], color[1], color[2], 1.0f, color[0],
                                     color[1], color[2], 1.0f);
    // Each pixel's coverage spread over its four lanes.
    const __m512i lowQuad = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m512i highQuad = _mm512_add_epi32(lowQuad, _mm512_set1_epi32(4));
    // The last quad may lie wholly past the box.
    const int quads = (box.x1 - xa + 4) >> 2;

    alignas(64) double ringSq[kRingBatch + 8];
    alignas(64) float ringCover[kRingBatch + 8];
    unsigned char insideLanes[kRingBatch / 8];
    unsigned char ringLanes[kRingBatch / 8];
    // Ring pixels in the batch's rows up to and including each row.
    int ringUpTo[kRingBatch / 8];
    const int batchRows = kRingBatch / (8 * chunks);
    const double inverseW = 1.0 / shape.w;
    for (int j0 = box.y0; j0 <= box.y1; j0 += batchRows) {
        const int j1 = std::min(box.y1, j0 + batchRows - 1);
        // Sorting: the ring's squared distances, packed in row order.
        double* ringEnd = ringSq;
        int e = 0;
        for (int j = j0; j <= j1; ++j) {
            const double dy = (j + 0.5) - py;
            const __m512d dy2 = _mm512_set1_pd(dy * dy);
            for (int c = 0; c < chunks; ++c, ++e) {
                const __m512d dSq = _mm512_add_pd(dxSq[c], dy2);
                const __mmask8 in = _mm512_mask_cmp_pd_mask(valid[c], dSq, innerSqV, _CMP_LE_OQ);
                // Not at or beyond the reach (NaN stays on the ring, where its
                // coverage test fails as the plain rule's does).
                const __mmask8 ring = _mm512_mask_cmp_pd_mask(
                    valid[c] & static_cast<__mmask8>(~in), dSq, outerSqV, _CMP_NGE_UQ);
                insideLanes[e] = in;
                ringLanes[e] = ring;
                _mm512_storeu_pd(ringEnd, _mm512_maskz_compress_pd(ring, dSq));
                ringEnd += __builtin_popcount(ring);
            }
            ringUpTo[j - j0] = static_cast<int>(ringEnd - ringSq);
        }
        // Blending, chunk by chunk, each taking its ring pixels' coverage
        // where the previous chunk's ended. The coverage is worked out
        // kCoverAhead rows ahead of the row blended: its square roots wait
        // on the divider, and so overlap the blending of the rows before
        // instead of holding up the whole dot first.
        const int lastRow = j1 - j0;
        int known = coverRingAvx512(ringSq, ringCover, 0,
                                    ringUpTo[std::min(kCoverAhead - 1, lastRow)], shape, inverseW);
        e = 0;
        int taken = 0;
        for (int j = j0; j <= j1; ++j) {
            known = coverRingAvx512(ringSq, ringCover, known,
                                    ringUpTo[std::min(j - j0 + kCoverAhead, lastRow)], shape, inverseW);
            float* row = band + static_cast<std::size_t>(j - rowBase) *
                                    static_cast<std::size_t>(width) * 4;
            for (int c = 0; c < chunks; ++c, ++e) {
                const __mmask8 in = insideLanes[e];
                const __mmask8 ring = ringLanes[e];
                if ((in | ring) == 0) continue;
                const __m512 cover = _mm512_castps256_ps512(_mm256_mask_expandloadu_ps(
                    _mm256_mask_blend_ps(in, uncovered, full), ring, ringCover + taken));
                taken += __builtin_popcount(ring);
                // Quads the dot does not reach are left alone.
                const int x = xa + 8 * c;
                if ((in | ring) & 0x0f) {
                    drawQuadAvx512<kScreen>(row, x, width,
                                            _mm512_permutexvar_ps(lowQuad, cover), c1);
                }
                if (((in | ring) & 0xf0) && 2 * c + 1 < quads) {
                    drawQuadAvx512<kScreen>(row, x + 4, width,
                                            _mm512_permutexvar_ps(highQuad, cover), c1);
                }
            }
        }
    }
}

VIREL_WIDE_INTRINSICS_END

// A dot of `shape` with 512-bit units, over `box` (at most kSmallDotColumns
// wide, its rows within the band whose first row is `first`), whose pixels
// are decided on distances to its slack-widened reach `outer`.
void drawDotAvx512(float* band, int width, int first, DotBox box, const DotPaint& dot,
                   const DotShape& shape, double outer) {
    const double px = dot.px, py = dot.py;
    const double innerSq = slackInnerSq(shape);
    const double outerSq = outer * outer;
    if (box.x1 - box.x0 < kTinyDotSide && box.y1 - box.y0 < kTinyDotSide) {
        const bool drawn = dot.screen ? drawTinyDotAvx512<true>(band, first, width, box, px, py,
                                                                shape, innerSq, outerSq, dot.color)
                                      : drawTinyDotAvx512<false>(band, first, width, box, px, py,
                                                                 shape, innerSq, outerSq, dot.color);
        if (drawn) return;
    }
    if (dot.screen) {
        drawSmallDotAvx512<true>(band, first, width, box, px, py, shape, innerSq, outerSq,
                                 dot.color);
    } else {
        drawSmallDotAvx512<false>(band, first, width, box, px, py, shape, innerSq, outerSq,
                                  dot.color);
    }
}

// The 256-bit kernels for dots whose pixels can be sorted on squared
// distances, as drawSmallDotAvx512() sorts them, on processors with AVX2
// but no lane masks: lane masks become bit masks from the comparisons, and
// compress and expand become permutations looked up from those bits. Four
// doubles or two pixels a vector.

// For each four-bit mask, the 32-bit lanes that pack its doubles to the
// front of a vector of four (the lanes after them repeat the first).
struct PackDoubles {
    alignas(8) std::uint8_t lanes[16][8];
};

constexpr PackDoubles kPackDoubles = [] {
    PackDoubles t{};
    for (int mask = 0; mask < 16; ++mask) {
        int k = 0;
        for (int l = 0; l < 4; ++l) {
            if (mask & (1 << l)) {
                t.lanes[mask][2 * k] = static_cast<std::uint8_t>(2 * l);
                t.lanes[mask][2 * k + 1] = static_cast<std::uint8_t>(2 * l + 1);
                ++k;
            }
        }
    }
    return t;
}();

// For each eight-bit mask, the lane of a packed run of floats that each set
// lane of the mask takes: the number of set lanes below it.
struct SpreadFloats {
    alignas(8) std::uint8_t lanes[256][8];
};

constexpr SpreadFloats kSpreadFloats = [] {
    SpreadFloats t{};
    for (int mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (int l = 0; l < 8; ++l) {
            t.lanes[mask][l] = static_cast<std::uint8_t>(k);
            if (mask & (1 << l)) ++k;
        }
    }
    return t;
}();

// The permutation in `table` for `mask`, as 32-bit lane indices.
__attribute__((target("avx2"))) inline __m256i lanesOf(const std::uint8_t (&table)[8]) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table)));
}

// Eight float lanes, all bits set where `mask` has its bit.
__attribute__((target("avx2"))) inline __m256 laneMaskOf(unsigned mask) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(mask)), bits), bits));
}

// The coverage of four ring pixels with squared distances `dSq`: the same
// double-precision distance, coverage and float conversion as the plain
// rule, lane by lane, and kUncovered where the coverage test fails. The
// division by the edge width `w` goes through its reciprocal `inverseW`
// and gives the same quotients.
__attribute__((target("avx2,fma"))) inline __m128 ringCoverAvx2(__m256d dSq, __m256d re,
                                                                 __m256d w, __m256d inverseW,
                                                                 __m256d alpha) {
    const __m256d d = _mm256_sqrt_pd(dSq);
    const __m256d k =
        _mm256_add_pd(divideWithReciprocal(_mm256_sub_pd(re, d), w, inverseW), _mm256_set1_pd(0.5));
    // k > 0, false for NaN; the all-ones double converts to a float with its
    // sign set, which is all the blend looks at.
    const __m128 covered = _mm256_cvtpd_ps(_mm256_cmp_pd(k, _mm256_setzero_pd(), _CMP_GT_OQ));
    // min(k, 1) as std::min gives it: k unless 1 < k.
    const __m128 a = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_min_pd(k, _mm256_set1_pd(1.0)), alpha));
    return _mm_blendv_ps(_mm_set1_ps(kUncovered), a, covered);
}

// Two pixels' blend at `p`, as blendPixel() gives each: coverage `a` in
// each pixel's four lanes (kUncovered where the pixel stays as it is) and
// `c1` the colour with 1 in the alpha lanes. A pair wholly inside the row is
// read and written whole; one reaching past the row's end is read and
// written only where covered, so nothing outside the buffer is touched.
template <bool kScreen>
__attribute__((target("avx2"))) inline void drawPairAvx2(float* p, bool inRow, __m256 a,
                                                         __m256 c1) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 covered = _mm256_cmp_ps(a, zero, _CMP_GE_OQ);
    const __m256i coveredLanes = _mm256_castps_si256(covered);
    const __m256 P = inRow ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, coveredLanes);
    // The target of each lane's blend: the dot's colour, or for screen the
    // screened colour m (see blendPixel()).
    __m256 target = c1;
    if constexpr (kScreen) {
        const __m256 A = _mm256_shuffle_ps(P, P, _MM_SHUFFLE(3, 3, 3, 3));
        const __m256 sc = _mm256_div_ps(P, A);
        const __m256 m = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(sc, c1), _mm256_mul_ps(sc, c1)), A),
            _mm256_mul_ps(_mm256_sub_ps(one, A), c1));
        // Screen needs something below it (A > 0); the alpha lanes always
        // take the plain "over".
        const __m256 alphaLanes = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
        const __m256 useOver = _mm256_or_ps(_mm256_cmp_ps(A, zero, _CMP_LE_OQ), alphaLanes);
        target = _mm256_blendv_ps(m, c1, useOver);
    }
    const __m256 out =
        _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, a), P), _mm256_mul_ps(a, target));
    if (inRow) {
        _mm256_storeu_ps(p, _mm256_blendv_ps(P, out, covered));
    } else {
        _mm256_maskstore_ps(p, coveredLanes, out);
    }
}

// Sorts a chunk of eight pixels with squared distances `dSq0` (lanes 0-3)
// and `dSq1` (lanes 4-7), lanes outside `valid` left out: `in` gets the
// lanes within `innerSq`, `ring` those between it and `outerSq`.
__attribute__((target("avx2"))) inline void sortChunkAvx2(__m256d dSq0, __m256d dSq1,
                                                          __m256d innerSq, __m256d outerSq,
                                                          unsigned valid, unsigned& in,
                                                          unsigned& ring) {
    in = valid & static_cast<unsigned>(
                     _mm256_movemask_pd(_mm256_cmp_pd(dSq0, innerSq, _CMP_LE_OQ)) |
                     (_mm256_movemask_pd(_mm256_cmp_pd(dSq1, innerSq, _CMP_LE_OQ)) << 4));
    // Not at or beyond the reach (NaN stays on the ring, where its coverage
    // test fails as the plain rule's does).
    const unsigned beyond =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(dSq0, outerSq, _CMP_GE_OQ)) |
                              (_mm256_movemask_pd(_mm256_cmp_pd(dSq1, outerSq, _CMP_GE_OQ)) << 4));
    ring = valid & ~in & ~beyond;
}

// The coverage of a chunk's eight pixels: `full` inside, the ring's
// coverage `spread` (spread over the ring's lanes) on the ring, and
// kUncovered beyond.
__attribute__((target("avx2"))) inline __m256 chunkCoverAvx2(unsigned in, unsigned ring,
                                                             __m256 full, __m256 spread) {
    return _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(kUncovered), full, laneMaskOf(in)),
                            spread, laneMaskOf(ring));
}

// The lanes that spread pixel `n` and `n + 1` of eight coverages over a pair's
// eight lanes.
__attribute__((target("avx2"))) inline __m256i pairLanes(int n) {
    return _mm256_setr_epi32(n, n, n, n, n + 1, n + 1, n + 1, n + 1);
}

// The quad of four pixels at column `x` of `row` (x a multiple of four),
// pixel l taking coverage `cover[first + l]`.
template <bool kScreen>
__attribute__((target("avx2"))) inline void drawQuadAvx2(float* row, int x, int width,
                                                         __m256 cover, __m256i low, __m256i high,
                                                         __m256 c1) {
    float* p = row + static_cast<std::size_t>(x) * 4;
    const __m256 a0 = _mm256_permutevar8x32_ps(cover, low);
    const __m256 a1 = _mm256_permutevar8x32_ps(cover, high);
    drawPairAvx2<kScreen>(p, x + 2 <= width, a0, c1);
    drawPairAvx2<kScreen>(p + 8, x + 4 <= width, a1, c1);
}

// The squared offsets from `centre` of the pixel centres first..first + 3.
__attribute__((target("avx2"))) inline __m256d squaredOffsets(int first, double centre) {
    const __m256d d = _mm256_sub_pd(
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(first),
                                                       _mm_setr_epi32(0, 1, 2, 3))),
                      _mm256_set1_pd(0.5)),
        _mm256_set1_pd(centre));
    return _mm256_mul_pd(d, d);
}

// drawSmallDotAvx512() with 256-bit units: the same sorting into pixels
// inside, on the ring and beyond, the ring's squared distances packed across
// the rows of a batch so that its square roots and divisions run on full
// vectors, and the same grid of quads for the blend.
template <bool kScreen>
__attribute__((target("avx2,fma"))) void drawSortedDotAvx2(float* band, int rowBase, int width,
                                                           DotBox box, double px, double py,
                                                           const DotShape& shape, double innerSq,
                                                           double outerSq, const Rgb& color) {
    const int xa = box.x0 & ~3;
    const int chunks = (box.x1 - xa + 8) >> 3;
    __m256d dxSq[2 * kMaxChunks];
    unsigned valid[kMaxChunks];
    for (int h = 0; h < 2 * chunks; ++h) dxSq[h] = squaredOffsets(xa + 4 * h, px);
    for (int c = 0; c < chunks; ++c) {
        const int lo = std::max(box.x0 - (xa + 8 * c), 0);
        const int hi = std::min(box.x1 - (xa + 8 * c), 7);
        valid[c] = (0xffu << lo) & (0xffu >> (7 - hi));
    }
    const __m256d innerSqV = _mm256_set1_pd(innerSq);
    const __m256d outerSqV = _mm256_set1_pd(outerSq);
    const __m256d re = _mm256_set1_pd(shape.re);
    const __m256d w = _mm256_set1_pd(shape.w);
    const __m256d inverseW = _mm256_set1_pd(1.0 / shape.w);
    const __m256d alpha = _mm256_set1_pd(shape.alpha);
    const __m256 full = _mm256_set1_ps(static_cast<float>(shape.alpha));
    const __m256 c1 = _mm256_setr_ps(color[0], color[1], color[2], 1.0f, color[0], color[1],
                                     color[2], 1.0f);
    const __m256i quad0 = pairLanes(0), quad1 = pairLanes(2);
    const __m256i quad2 = pairLanes(4), quad3 = pairLanes(6);

    alignas(32) double ringSq[kRingBatch + 8];
    alignas(32) float ringCover[kRingBatch + 8];
    unsigned char insideLanes[kRingBatch / 8];
    unsigned char ringLanes[kRingBatch / 8];
    const int batchRows = kRingBatch / (8 * chunks);
    for (int j0 = box.y0; j0 <= box.y1; j0 += batchRows) {
        const int j1 = std::min(box.y1, j0 + batchRows - 1);
        // Sorting: the ring's squared distances, packed in row order.
        double* ringEnd = ringSq;
        int e = 0;
        for (int j = j0; j <= j1; ++j) {
            const double dy = (j + 0.5) - py;
            const __m256d dy2 = _mm256_set1_pd(dy * dy);
            for (int c = 0; c < chunks; ++c, ++e) {
                const __m256d dSq0 = _mm256_add_pd(dxSq[2 * c], dy2);
                const __m256d dSq1 = _mm256_add_pd(dxSq[2 * c + 1], dy2);
                unsigned in = 0, ring = 0;
                sortChunkAvx2(dSq0, dSq1, innerSqV, outerSqV, valid[c], in, ring);
                insideLanes[e] = static_cast<unsigned char>(in);
                ringLanes[e] = static_cast<unsigned char>(ring);
                _mm256_storeu_pd(ringEnd, _mm256_castps_pd(_mm256_permutevar8x32_ps(
                                              _mm256_castpd_ps(dSq0),
                                              lanesOf(kPackDoubles.lanes[ring & 15]))));
                ringEnd += __builtin_popcount(ring & 15);
                _mm256_storeu_pd(ringEnd, _mm256_castps_pd(_mm256_permutevar8x32_ps(
                                              _mm256_castpd_ps(dSq1),
                                              lanesOf(kPackDoubles.lanes[ring >> 4]))));
                ringEnd += __builtin_popcount(ring >> 4);
            }
        }
        // Coverage of the ring, four pixels a step.
        const int steps = static_cast<int>(ringEnd - ringSq + 3) / 4;
        for (int g = 0; g < steps; ++g) {
            _mm_store_ps(ringCover + 4 * g,
                         ringCoverAvx2(_mm256_load_pd(ringSq + 4 * g), re, w, inverseW, alpha));
        }
        // Blending, chunk by chunk, each taking its ring pixels' coverage
        // where the previous chunk's ended.
        e = 0;
        int taken = 0;
        for (int j = j0; j <= j1; ++j) {
            float* row = band + static_cast<std::size_t>(j - rowBase) *
                                    static_cast<std::size_t>(width) * 4;
            for (int c = 0; c < chunks; ++c, ++e) {
                const unsigned in = insideLanes[e];
                const unsigned ring = ringLanes[e];
                if ((in | ring) == 0) continue;
                const __m256 cover = chunkCoverAvx2(
                    in, ring, full,
                    _mm256_permutevar8x32_ps(_mm256_loadu_ps(ringCover + taken),
                                             lanesOf(kSpreadFloats.lanes[ring])));
                taken += __builtin_popcount(ring);
                // Quads the dot does not reach are left alone.
                const int x = xa + 8 * c;
                if ((in | ring) & 0x0f) {
                    drawQuadAvx2<kScreen>(row, x, width, cover, quad0, quad1, c1);
                }
                if ((in | ring) & 0xf0) {
                    drawQuadAvx2<kScreen>(row, x + 4, width, cover, quad2, quad3, c1);
                }
            }
        }
    }
}

// For each eight-bit mask, the lanes of its set bits packed into the low
// bytes of a word, the rest zero.
struct PackColumns {
    std::uint64_t lanes[256];
};

constexpr PackColumns kPackColumns = [] {
    PackColumns t{};
    for (int mask = 0; mask < 256; ++mask) {
        int k = 0;
        for (int l = 0; l < 8; ++l) {
            if (mask & (1 << l)) t.lanes[mask] |= static_cast<std::uint64_t>(l) << (8 * k++);
        }
    }
    return t;
}();

// The doubles of `low` (lanes 0-3) and `high` (lanes 4-7) that `lane2`
// picks: in each 64-bit lane, 2 l in its low half and 2 l + 1 in its high
// half for lane l.
__attribute__((target("avx2"))) inline __m256d pickDoubles(__m256d low, __m256d high,
                                                           __m256i lane2) {
    const __m256 l = _mm256_permutevar8x32_ps(_mm256_castpd_ps(low), lane2);
    const __m256 h = _mm256_permutevar8x32_ps(_mm256_castpd_ps(high), lane2);
    // Bit 3 of 2 l + 1, moved to the sign of the 64-bit lane, picks `high`.
    return _mm256_blendv_pd(_mm256_castps_pd(l), _mm256_castps_pd(h),
                            _mm256_castsi256_pd(_mm256_slli_epi32(lane2, 28)));
}

// The coverage of the four ring pixels whose bytes (column in the low four
// bits, row in the high four) start `bytes`, their squared distances put
// together from the columns' squared offsets `dxSq0`, `dxSq1` and the rows'
// `dySq0`, `dySq1`.
__attribute__((target("avx2,fma"))) inline __m128 tinyRingCoverAvx2(
    __m128i bytes, __m256d dxSq0, __m256d dxSq1, __m256d dySq0, __m256d dySq1, __m256d re,
    __m256d w, __m256d inverseW, __m256d alpha) {
    const __m256i entry = _mm256_cvtepu8_epi64(bytes);
    const __m256i one = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
    const __m256i column2 = _mm256_add_epi32(
        _mm256_shuffle_epi32(_mm256_slli_epi32(_mm256_and_si256(entry, _mm256_set1_epi64x(15)), 1),
                             _MM_SHUFFLE(2, 2, 0, 0)),
        one);
    const __m256i row2 = _mm256_add_epi32(
        _mm256_shuffle_epi32(_mm256_srli_epi32(entry, 3), _MM_SHUFFLE(2, 2, 0, 0)), one);
    const __m256d dSq =
        _mm256_add_pd(pickDoubles(dxSq0, dxSq1, column2), pickDoubles(dySq0, dySq1, row2));
    return ringCoverAvx2(dSq, re, w, inverseW, alpha);
}

// A tiny dot (box within one chunk of eight columns from the start of its
// first quad, rows y0..y1 of the band whose first row is `rowBase`, at most
// kTinyDotSide of them) sorted as drawSortedDotAvx2() sorts it, with
// everything in registers: the ring is packed as a list of its pixels'
// columns and rows, one byte each, and its squared distances are put
// together again from the columns' and rows' squared offsets, the same sum
// the sorting made. False, before anything is drawn, when the ring holds
// more than kTinyRing pixels.
// The list holds sixteen bytes, and the rows' squared offsets two vectors.
static_assert(kTinyRing <= 16 && kTinyDotSide <= 8, "a tiny dot's ring list is 16 bytes");

template <bool kScreen>
__attribute__((target("avx2,fma"))) bool drawTinyDotAvx2(float* band, int rowBase, int width,
                                                         DotBox box, double px, double py,
                                                         const DotShape& shape, double innerSq,
                                                         double outerSq, const Rgb& color) {
    const int xa = box.x0 & ~3;
    const __m256d dxSq0 = squaredOffsets(xa, px), dxSq1 = squaredOffsets(xa + 4, px);
    const __m256d dySq0 = squaredOffsets(box.y0, py), dySq1 = squaredOffsets(box.y0 + 4, py);
    const unsigned valid = (0xffu << (box.x0 - xa)) & (0xffu >> (7 - (box.x1 - xa)));
    const __m256d innerSqV = _mm256_set1_pd(innerSq);
    const __m256d outerSqV = _mm256_set1_pd(outerSq);

    // Sorting, row by row: each ring pixel's column (low four bits) and row
    // (high four) appended to a list of bytes.
    unsigned __int128 ringList = 0;
    int filled = 0;
    unsigned insideLanes[kTinyDotSide];
    unsigned ringLanes[kTinyDotSide];
    unsigned touched = 0;  // columns the dot covers in some row
    const int rows = box.y1 - box.y0 + 1;
    for (int r = 0; r < rows; ++r) {
        const double dy = (box.y0 + r + 0.5) - py;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        unsigned in = 0, ring = 0;
        sortChunkAvx2(_mm256_add_pd(dxSq0, dy2), _mm256_add_pd(dxSq1, dy2), innerSqV, outerSqV,
                      valid, in, ring);
        insideLanes[r] = in;
        ringLanes[r] = ring;
        touched |= in | ring;
        const int n = __builtin_popcount(ring);
        if (filled + n > kTinyRing) return false;
        // The row in the high four bits of the bytes the row fills.
        const std::uint64_t rowBytes =
            (static_cast<std::uint64_t>(r) << 4) * 0x0101010101010101ull &
            (n == 8 ? ~0ull : (1ull << (8 * n)) - 1);
        // A row without ring pixels adds nothing, so a full list's shift
        // by its whole width never happens.
        ringList |= static_cast<unsigned __int128>(kPackColumns.lanes[ring] | rowBytes)
                    << ((8 * filled) & 127);
        filled += n;
    }
    if (touched == 0) return true;

    // Coverage of the ring, sixteen floats in two vectors; groups past the
    // ring's end are left out.
    const __m256d re = _mm256_set1_pd(shape.re);
    const __m256d w = _mm256_set1_pd(shape.w);
    const __m256d inverseW = _mm256_set1_pd(1.0 / shape.w);
    const __m256d alpha = _mm256_set1_pd(shape.alpha);
    const __m128i list = _mm_set_epi64x(static_cast<long long>(ringList >> 64),
                                        static_cast<long long>(ringList));
    const __m128 g0 = tinyRingCoverAvx2(list, dxSq0, dxSq1, dySq0, dySq1, re, w, inverseW, alpha);
    const __m128 g1 = filled > 4 ? tinyRingCoverAvx2(_mm_srli_si128(list, 4), dxSq0, dxSq1, dySq0, dySq1, re, w, inverseW, alpha) : g0;
    const __m256 ringLow = _mm256_set_m128(g1, g0);
    __m256 ringHigh = ringLow;
    if (filled > 8) {
        const __m128 g2 = tinyRingCoverAvx2(_mm_srli_si128(list, 8), dxSq0, dxSq1, dySq0, dySq1, re, w, inverseW, alpha);
        const __m128 g3 = filled > 12 ? tinyRingCoverAvx2(_mm_srli_si128(list, 12), dxSq0, dxSq1, dySq0, dySq1, re, w, inverseW, alpha) : g2;
        ringHigh = _mm256_set_m128(g3, g2);
    }

    // Blending, over the quads that hold the columns the dot covers.
    const __m256 full = _mm256_set1_ps(static_cast<float>(shape.alpha));
    const __m256 c1 = _mm256_setr_ps(color[0], color[1], color[2], 1.0f, color[0], color[1],
                                     color[2], 1.0f);
    const __m256i quad0 = pairLanes(0), quad1 = pairLanes(2);
    const __m256i quad2 = pairLanes(4), quad3 = pairLanes(6);
    int taken = 0;
    const std::size_t rowFloats = static_cast<std::size_t>(width) * 4;
    float* row = band + static_cast<std::size_t>(box.y0 - rowBase) * rowFloats;
    for (int r = 0; r < rows; ++r, row += rowFloats) {
        const unsigned in = insideLanes[r];
        const unsigned ring = ringLanes[r];
        if ((in | ring) == 0) continue;
        // This row's ring coverage starts at entry `taken`; entries 8 and up
        // lie in the second vector, which bit 3 of the lane picks.
        const __m256i entry = _mm256_add_epi32(_mm256_set1_epi32(taken),
                                               lanesOf(kSpreadFloats.lanes[ring]));
        const __m256 spread = _mm256_blendv_ps(
            _mm256_permutevar8x32_ps(ringLow, entry), _mm256_permutevar8x32_ps(ringHigh, entry),
            _mm256_castsi256_ps(_mm256_slli_epi32(entry, 28)));
        taken += __builtin_popcount(ring);
        const __m256 cover = chunkCoverAvx2(in, ring, full, spread);
        if (touched & 0x0f) drawQuadAvx2<kScreen>(row, xa, width, cover, quad0, quad1, c1);
        if (touched & 0xf0) drawQuadAvx2<kScreen>(row, xa + 4, width, cover, quad2, quad3, c1);
    }
    return true;
}

// Dots whose box is wider than this are drawn by drawSmallDotAvx2(): the
// wide glows of pulses are mostly ring, so sorting their pixels saves few
// square roots and costs more than it saves.
constexpr int kSortedDotColumns = 24;

// A dot of `shape` with 256-bit units, over `box` (at most kSmallDotColumns
// wide, its rows within the band whose first row is `first`), whose pixels
// are decided on distances to its slack-widened reach `outer`.
void drawDotAvx2(float* band, int width, int first, DotBox box, const DotPaint& dot,
                 const DotShape& shape, double outer) {
    const double innerSq = slackInnerSq(shape);
    const double outerSq = outer * outer;
    if (box.x1 - (box.x0 & ~3) < 8 && box.y1 - box.y0 < kTinyDotSide) {
        const bool drawn =
            dot.screen ? drawTinyDotAvx2<true>(band, first, width, box, dot.px, dot.py, shape,
                                               innerSq, outerSq, dot.color)
                       : drawTinyDotAvx2<false>(band, first, width, box, dot.px, dot.py, shape,
                                                innerSq, outerSq, dot.color);
        if (drawn) return;
    }
    if (box.x1 - box.x0 >= kSortedDotColumns) {
        if (dot.screen) {
            drawSmallDotAvx2<true>(band, first, width, box.y0, box.y1, box, dot.px, dot.py, shape,
                                   outerSq, true, dot.color);
        } else {
            drawSmallDotAvx2<false>(band, first, width, box.y0, box.y1, box, dot.px, dot.py, shape,
                                    outerSq, true, dot.color);
        }
    } else if (dot.screen) {
        drawSortedDotAvx2<true>(band, first, width, box, dot.px, dot.py, shape, innerSq, outerSq,
                                dot.color);
    } else {
        drawSortedDotAvx2<false>(band, first, width, box, dot.px, dot.py, shape, innerSq, outerSq,
                                 dot.color);
    }
}

#endif  // __GNUC__ && __x86_64__

#endif  // __SSE2__

}  // namespace

bool planArtworkDot(double px, double py, double radius, double blur, double alpha, int width,
                    int height, ArtworkDotPlan& plan, int& firstRow, int& lastRow) {
    if (!(alpha > kMinDotAlpha)) return false;
    const DotShape shape = dotShape(radius, blur, alpha);
    const double outer = slackReach(shape);
    const bool onReach = decidesOnReach(shape, outer, px, py);
    if (onReach && outer < kDirectReach) {
        // A usual dot: the columns and rows of pixel centres its reach
        // covers, clipped to the buffer. Its box holds them all (see
        // kDirectReach), so they are the box narrowed to the reach, found
        // without working the box out first.
        const DotBox reached{ceilWithin(px - 0.5 - outer, 0, width),
                             floorWithin(px - 0.5 + outer, -1, width - 1),
                             ceilWithin(py - 0.5 - outer, 0, height),
                             floorWithin(py - 0.5 + outer, -1, height - 1)};
        if (!reached.empty()) {
            plan = {shape.re, shape.w, shape.alpha, reached.x0, reached.x1};
            firstRow = reached.y0;
            lastRow = reached.y1;
            return true;
        }
    }
    DotBox box = dotBox(px, py, shape.w + shape.re, width, height);
    if (box.empty()) return false;
    if (onReach) {
        // A dot whose box touches the buffer only beyond its reach keeps its
        // box's rows, so that it is still recorded, but no columns: it draws
        // nothing.
        DotBox reached = box;
        narrowToReach(px, py, outer, reached);
        if (reached.empty()) {
            reached = {0, -1, box.y0, box.y1};
        }
        box = reached;
    }
    plan = {shape.re, shape.w, shape.alpha, box.x0, box.x1};
    firstRow = box.y0;
    lastRow = box.y1;
    return true;
}

void drawArtworkDot(float* buffer, int width, int height, double px, double py, double radius,
                    double blur, const Rgb& color, double alpha, bool screen) {
    drawArtworkDotRows(buffer, width, height, 0, height - 1,
                       {px, py, radius, blur, alpha, color, screen});
}

namespace {

// Draws `dot` restricted to rows first..last into `band`, which holds those
// rows of the width x height buffer (row `first` at its start).
void drawDotRows(float* band, int width, int height, int first, int last,
                 const ArtworkDotArgs& dot, DotUnits units);

// Draws `dot` with `shape` over the pixels of `box` (its rows within the
// band) into `band`, whose first row is row `first` of the buffer.
void drawShapedDot(float* band, int width, int first, DotBox box, const DotPaint& dot,
                   const DotShape& shape, DotUnits units);

// The widest units this processor has.
// Asked once: every dot asks again.
DotUnits bestDotUnits() {
    static const DotUnits units = [] {
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
        if (processorHasAvx512()) return DotUnits::wide512;
        // The 256-bit kernels divide with fused multiply-adds.
        if (processorHasAvx2() && processorHasFma()) return DotUnits::wide256;
#endif
        return DotUnits::baseline;
    }();
    return units;
}

}  // namespace

bool dotUnitsAvailable(DotUnits units) {
    switch (units) {
        case DotUnits::baseline:
            return true;
        case DotUnits::wide256:
            return bestDotUnits() != DotUnits::baseline;
        case DotUnits::wide512:
            return bestDotUnits() == DotUnits::wide512;
    }
    return false;
}

void drawArtworkDotRows(float* buffer, int width, int height, int first, int last,
                        const ArtworkDotArgs& dot) {
    first = std::clamp(first, 0, std::max(height, 0));
    drawDotRows(rowOf(buffer, width, first), width, height, first, last, dot, bestDotUnits());
}

namespace {

// The pixels of a planned dot within rows first..last of the buffer.
DotBox boxInRows(const ArtworkDotPlan& plan, const DotRows& rows, int first, int last) {
    return {plan.x0, plan.x1, std::max<int>(rows.firstRow, first), std::min<int>(rows.lastRow, last)};
}

}  // namespace

void drawPlannedArtworkDot(float* band, int width, int first, int last, const ArtworkDotDraw& draw,
                           const DotRows& rows) {
    const DotPaint& dot = draw.paint;
    const ArtworkDotPlan& plan = draw.plan;
    const DotBox box = boxInRows(plan, rows, first, last);
    if (box.empty()) return;
    const DotShape shape{plan.re, plan.w, plan.alpha};
    const DotUnits units = bestDotUnits();
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
    // Artwork dots at usual sizes go straight to the 512-bit kernels, or on
    // processors without them to the 256-bit ones.
    if (units != DotUnits::baseline && box.x1 - box.x0 < kSmallDotColumns) {
        const double outer = slackReach(shape);
        if (decidesOnReach(shape, outer, dot.px, dot.py)) {
            if (units == DotUnits::wide512) {
                drawDotAvx512(band, width, first, box, dot, shape, outer);
            } else {
                drawDotAvx2(band, width, first, box, dot, shape, outer);
            }
            return;
        }
    }
#endif
    drawShapedDot(band, width, first, box, dot, shape, units);
}

namespace {

// How many draws ahead a band's replay fetches the records it will draw.
constexpr std::size_t kDrawPrefetch = 8;

// The band's draws lie scattered over the list; fetching a few ahead keeps
// the drawing from waiting on each record.
inline void prefetchDraw(const ArtworkDotDraw* draws, const std::uint32_t* order,
                         std::size_t count, std::size_t k) {
    // A record fills one cache line: the list's blocks start on a line.
    if (k + kDrawPrefetch < count) __builtin_prefetch(&draws[order[k + kDrawPrefetch]]);
}

#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)

// Sorts `draw` into `cover` when, within rows first..last, it is a tiny dot
// that the 512-bit kernels decide on its reach.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) TinySort sortTinyDraw(
    const ArtworkDotDraw& draw, const DotRows& rows, int first, int last, TinyDotCover& cover) {
    const DotBox box = boxInRows(draw.plan, rows, first, last);
    if (box.empty()) return TinySort::nothing;
    if (box.x1 - box.x0 >= kTinyDotSide || box.y1 - box.y0 >= kTinyDotSide) {
        return TinySort::notTiny;
    }
    const DotShape shape{draw.plan.re, draw.plan.w, draw.plan.alpha};
    const double outer = slackReach(shape);
    if (!decidesOnReach(shape, outer, draw.paint.px, draw.paint.py)) return TinySort::notTiny;
    return sortTinyDotAvx512(box, draw.paint.px, draw.paint.py, shape, slackInnerSq(shape),
                             outer * outer, cover);
}

// Draws whose tiny dots are sorted together before any of them blends.
constexpr std::size_t kSortBatch = 32;

// drawPlannedArtworkDots() on 512-bit units. The tiny dots of a batch of
// draws are all sorted and their rings covered first, then the batch is
// blended in order: the square roots and divisions of the batch run back
// to back instead of each holding up the start of its dot's blend. Sorting
// reads only the draws, never the band, so the blends keep their order.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw"))) void drawPlannedDotsAvx512(
    float* band, int width, int first, int last, const ArtworkDotDraw* draws,
    const DotRows* rows, const std::uint32_t* order, std::size_t count) {
    TinyDotCover covers[kSortBatch];
    TinySort sorted[kSortBatch];
    for (std::size_t k0 = 0; k0 < count; k0 += kSortBatch) {
        const std::size_t n = std::min(kSortBatch, count - k0);
        for (std::size_t i = 0; i < n; ++i) {
            prefetchDraw(draws, order, count, k0 + i);
            const std::uint32_t k = order[k0 + i];
            sorted[i] = sortTinyDraw(draws[k], rows[k], first, last, covers[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t k = order[k0 + i];
            const ArtworkDotDraw& d = draws[k];
            if (sorted[i] == TinySort::blend) {
                if (d.paint.screen) {
                    blendTinyDotAvx512<true>(band, first, width, covers[i], d.plan.alpha,
                                             d.paint.color);
                } else {
                    blendTinyDotAvx512<false>(band, first, width, covers[i], d.plan.alpha,
                                              d.paint.color);
                }
            } else if (sorted[i] == TinySort::notTiny) {
                drawPlannedArtworkDot(band, width, first, last, d, rows[k]);
            }
        }
    }
}

#endif  // __SSE2__ && __GNUC__ && __x86_64__

}  // namespace

void drawPlannedArtworkDots(float* band, int width, int first, int last,
                            const ArtworkDotDraw* draws, const DotRows* rows,
                            const std::uint32_t* order, std::size_t count) {
    if (count == 0) return;
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
    if (bestDotUnits() == DotUnits::wide512) {
        drawPlannedDotsAvx512(band, width, first, last, draws, rows, order, count);
        return;
    }
#endif
    for (std::size_t k = 0; k < count; ++k) {
        prefetchDraw(draws, order, count, k);
        drawPlannedArtworkDot(band, width, first, last, draws[order[k]], rows[order[k]]);
    }
}

void drawArtworkDotInBandWith(DotUnits units, float* band, int width, int height, int first,
                              int last, const ArtworkDotArgs& dot) {
    // Units the processor lacks step down to the widest it has.
    if (!dotUnitsAvailable(units)) units = bestDotUnits();
    drawDotRows(band, width, height, first, last, dot, units);
}

void drawArtworkDotBaseline(float* buffer, int width, int height, double px, double py,
                            double radius, double blur, const Rgb& color, double alpha,
                            bool screen) {
    drawDotRows(buffer, width, height, 0, height - 1, {px, py, radius, blur, alpha, color, screen},
                DotUnits::baseline);
}

namespace {

void drawDotRows(float* buffer, int width, int height, int first, int last,
                 const ArtworkDotArgs& dot, DotUnits units) {
    DotShape shape;
    DotBox box;
    if (!shapeDot(dot.px, dot.py, dot.radius, dot.blur, dot.alpha, width, height, shape, box)) {
        return;
    }
    const double outer = slackReach(shape);
    if (decidesOnReach(shape, outer, dot.px, dot.py)) narrowToReach(dot.px, dot.py, outer, box);
    box.y0 = std::max(box.y0, first);
    box.y1 = std::min(box.y1, last);
    if (box.empty()) return;
    drawShapedDot(buffer, width, first, box, {dot.px, dot.py, dot.color, dot.screen}, shape, units);
}

void drawShapedDot(float* buffer, int width, int first, DotBox box, const DotPaint& dot,
                   const DotShape& shape, DotUnits units) {
    const double px = dot.px, py = dot.py;
    const Rgb& color = dot.color;
    const bool screen = dot.screen;

    // Pixels whose centre lies farther than re + w / 2 from the dot's centre
    // get no coverage, so each row only visits the columns of the disc.
    const double outer = slackReach(shape);
    // A finite squared reach also keeps the squared distances of the pixels
    // it decides finite; an infinite one decides nothing.
    const bool spans = decidesOnReach(shape, outer, px, py);
    const auto span = [&](double dy, int& i0, int& i1) {
        i0 = box.x0;
        i1 = box.x1;
        if (!spans) return true;
        const double h2 = outer * outer - dy * dy;
        if (!(h2 > 0.0)) return false;
        const double h = std::sqrt(h2);
        // Clamped on both sides before the conversion: a disc wholly left or
        // right of the box has ends far outside the int range.
        i0 = ceilWithin(px - 0.5 - h, box.x0, box.x1 + 1);
        i1 = floorWithin(px - 0.5 + h, box.x0 - 1, box.x1);
        return i0 <= i1;
    };
    // Pixels whose centre lies nearer than re - w / 2 get full coverage, so
    // their coverage is the dot's alpha without a distance. The same slack,
    // taken inwards, keeps every pixel of this inner span well inside: its
    // coverage exceeds 1 by far more than any rounding.
    const double inner = slackInner(shape);
    const auto innerSpan = [&](double dy, int& n0, int& n1) {
        n0 = 0;
        n1 = -1;
        if (!spans || !(inner > 0.0)) return;
        const double h2 = inner * inner - dy * dy;
        if (!(h2 > 0.0)) return;
        const double h = std::sqrt(h2);
        n0 = ceilWithin(px - 0.5 - h, box.x0, box.x1 + 1);
        n1 = floorWithin(px - 0.5 + h, box.x0 - 1, box.x1);
    };

#if defined(__SSE2__)
    const __m128 c1 = _mm_set_ps(1.0f, color[2], color[1], color[0]);
    if (box.x1 - box.x0 < kSmallDotColumns) {
#if defined(__GNUC__) && defined(__x86_64__)
        if (units == DotUnits::wide512 && spans) {
            drawDotAvx512(buffer, width, first, box, dot, shape, outer);
            return;
        }
        if (units != DotUnits::baseline && spans) {
            drawDotAvx2(buffer, width, first, box, dot, shape, outer);
            return;
        }
        if (units != DotUnits::baseline) {
            if (screen) {
                drawSmallDotAvx2<true>(buffer, first, width, box.y0, box.y1, box, px, py, shape,
                                       outer * outer, spans, color);
            } else {
                drawSmallDotAvx2<false>(buffer, first, width, box.y0, box.y1, box, px, py, shape,
                                        outer * outer, spans, color);
            }
            return;
        }
#endif
        if (screen) {
            drawSmallDotSse2<true>(buffer, first, width, box.y0, box.y1, box, px, py, shape, outer * outer,
                                   spans, c1);
        } else {
            drawSmallDotSse2<false>(buffer, first, width, box.y0, box.y1, box, px, py, shape,
                                    outer * outer, spans, c1);
        }
        return;
    }
    // Two entries of room past the batch: a run of edge coverage ending on
    // an odd column writes one entry beyond its row, which the next row
    // overwrites.
    alignas(16) float cover[kCoverBatch + 2];
    const float fullCover = static_cast<float>(shape.alpha);
    RowSpan rows[kCoverBatch / 2];
    int rowCount = 0;
    int used = 0;
    const auto flush = [&] {
        for (int r = 0; r < rowCount; ++r) {
            const RowSpan& s = rows[r];
            float* row = rowOf(buffer, width, s.j - first);
            if (screen) {
                blendRowSse2<true>(row, s.i0, s.i1, cover + s.offset, c1);
            } else {
                blendRowSse2<false>(row, s.i0, s.i1, cover + s.offset, c1);
            }
        }
        rowCount = 0;
        used = 0;
    };
    for (int j = box.y0; j <= box.y1; ++j) {
        const double dy = (j + 0.5) - py;
        int i0 = 0, i1 = 0;
        if (!span(dy, i0, i1)) continue;
        int n0 = 0, n1 = -1;
        innerSpan(dy, n0, n1);
        // Wide rows go through the batch in pieces.
        for (int c0 = i0; c0 <= i1; c0 += kCoverBatch) {
            const int c1End = std::min(i1, c0 + kCoverBatch - 1);
            const int n = (c1End - c0 + 2) & ~1;
            if (used + n > kCoverBatch) flush();
            float* const piece = cover + used;
            const int in0 = std::max(c0, n0), in1 = std::min(c1End, n1);
            if (in0 > in1) {
                rowCoverageSse2(piece, c0, c1End, px, dy, shape);
            } else {
                // Only the edges need distances. The left run may spill one
                // entry into the inner span, which the fill then rewrites
                // with the same value.
                if (c0 < in0) rowCoverageSse2(piece, c0, in0 - 1, px, dy, shape);
                if (in1 < c1End) rowCoverageSse2(piece + (in1 + 1 - c0), in1 + 1, c1End, px, dy, shape);
                std::fill(piece + (in0 - c0), piece + (in1 - c0 + 1), fullCover);
            }
            rows[rowCount++] = {j, c0, c1End, used};
            used += n;
        }
    }
    flush();
#else
    for (int j = box.y0; j <= box.y1; ++j) {
        const double dy = (j + 0.5) - py;
        int i0 = 0, i1 = 0;
        if (span(dy, i0, i1)) {
            blendRowPlain(rowOf(buffer, width, j - first), i0, i1, px, dy, shape, color, screen);
        }
    }
#endif
}

}  // namespace

void drawArtworkDotReference(float* buffer, int width, int height, double px, double py,
                             double radius, double blur, const Rgb& color, double alpha,
                             bool screen) {
    DotShape shape;
    DotBox box;
    if (!shapeDot(px, py, radius, blur, alpha, width, height, shape, box)) return;
    for (int j = box.y0; j <= box.y1; ++j) {
        blendRowPlain(rowOf(buffer, width, j), box.x0, box.x1, px, (j + 0.5) - py,
                      shape, color, screen);
    }
}
