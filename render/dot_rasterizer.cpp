#include "render/dot_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/dot_box.h"
#include "render/reciprocal_division.h"
#include "render/vector_units.h"

namespace {

// Only dots larger than this get an outline ring.
constexpr double kMinOutlinedRadius = 1.2;
// The ring is 22 % of the radius wide, at most 1.1 pixels.
constexpr double kOutlineWidthFactor = 0.22;
constexpr double kMaxOutlineWidth = 1.1;
// A blurred dot keeps at least this much extra of its alpha so that heavily
// blurred dots stay visible.
constexpr double kBlurAlphaFloor = 0.15;

// A dot ready to be rasterized: the outline width `ow` (0 without a ring),
// effective radius, edge width, alpha after fading and dimming, ring centre,
// the share of the outline its blur leaves, and the clipped pixel box.
struct DotShape {
    double ow = 0.0;
    double re = 0.0;
    double w = 0.0;
    double alpha = 0.0;
    double rc = 0.0;
    double blurKeep = 0.0;
    DotBox box;
};

// False when the dot draws nothing at all.
inline bool shapeDot(const DotCanvas& canvas, double x, double y, double radius, double blur,
                     double alpha, bool additive, DotShape& s) {
    s.ow = 0.0;
    if (canvas.outline > 0.0 && !additive && radius > kMinOutlinedRadius) {
        s.ow = std::min(kOutlineWidthFactor * radius, kMaxOutlineWidth);
    }
    if (!(alpha > kMinDotAlpha)) return false;

    s.w = blur + kDotEdgeWidth;
    s.re = radius + 0.5 * blur;
    if (s.re < kMinDotRadius) {
        const double f = s.re / kMinDotRadius;
        alpha *= f * f;
        s.re = kMinDotRadius;
    }
    if (blur > 0.0) alpha *= std::min(radius * radius / (s.re * s.re) + kBlurAlphaFloor, 1.0);
    s.alpha = alpha;

    s.box = dotBox(x, y, s.w + s.re, canvas.width, canvas.height);
    if (s.box.empty()) return false;
    s.rc = s.re - 0.5 * s.ow;
    s.blurKeep = 1.0 - std::min(blur, 1.0);
    return true;
}

// Row `r` of a buffer of rows `width` pixels wide.
inline float* rowOf(float* rows, int width, int r) {
    return rows + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
}

// The pixel rule: the pixel at `p`, whose centre is `d` pixels from the
// dot's centre, takes the dot's coverage, ring colour and blend.
inline void blendPixelRule(float* p, double d, const DotShape& s, const DotCanvas& canvas,
                           const Rgb& color, bool additive) {
    const double k = 0.5 + (s.re - d) / s.w;
    if (!(k > 0.0)) return;
    const float a = static_cast<float>(s.alpha * std::min(k, 1.0));
    if (additive) {
        p[0] += a * color[0];
        p[1] += a * color[1];
        p[2] += a * color[2];
        p[3] = std::min(1.0f, p[3] + 0.5f * a);
        return;
    }
    Rgb c = color;
    if (s.ow > 0.0) {
        const double ring = std::clamp(1.0 - std::abs(d - s.rc) / s.ow, 0.0, 1.0);
        const double m = ring * canvas.outline * s.blurKeep;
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

// Rows j0..j1 of the dot's box, every pixel of each row by the pixel rule;
// `rows` holds the buffer from row `rowBase` on.
void drawRowsPlain(float* rows, int rowBase, int j0, int j1, const DotCanvas& canvas, double x,
                   double y, const DotShape& s, const Rgb& color, bool additive) {
    for (int j = j0; j <= j1; ++j) {
        const double dy = (j + 0.5) - y;
        float* row = rowOf(rows, canvas.width, j - rowBase);
        for (int i = s.box.x0; i <= s.box.x1; ++i) {
            const double dx = (i + 0.5) - x;
            const double d = std::sqrt(dx * dx + dy * dy);
            blendPixelRule(row + static_cast<std::size_t>(i) * 4, d, s, canvas, color, additive);
        }
    }
}

// ---------------------------------------------------------------------------
// The fast path
// ---------------------------------------------------------------------------

// Columns of a row whose coverage is worked out before any is blended.
constexpr int kCoverChunk = 256;
// Coverage marker of a pixel left as it is; real coverage is never negative.
constexpr float kUncovered = -1.0f;

// Which pixels of a dot can be decided on their squared distance alone:
// beyond `outerSq` they get nothing, within `innerSq` the dot's full alpha
// and its own colour (-1 when no pixel is that deep inside).
struct DotReach {
    double outer = 0.0;
    double outerSq = 0.0;
    double innerSq = -1.0;
    bool decides = false;  // false: the pixel rule over the whole box
    bool ringed = false;   // an outline ring can colour the edge pixels
};

inline DotReach dotReach(double x, const DotShape& s) {
    DotReach r;
    const double reach = s.re + 0.5 * s.w;
    const double slack = kSpanSlack * (1.0 + reach);
    r.outer = reach + slack;
    r.outerSq = r.outer * r.outer;
    // A finite squared reach also keeps the squared distances of the pixels
    // it decides finite.
    r.decides = s.w >= kMinSpanEdge && std::isfinite(r.outerSq) && std::isfinite(x);
    // Once blurred by a pixel the ring colours nothing: its share is 0 and
    // ring times outline times 0 is 0, or NaN, never above 0.
    r.ringed = s.ow > 0.0 && s.blurKeep > 0.0;
    // Deeper than re - w / 2 the coverage is full; deeper than rc - ow the
    // ring is 0.
    double inner = s.re - 0.5 * s.w;
    if (r.ringed) inner = std::min(inner, s.rc - s.ow);
    inner -= slack;
    if (inner > 0.0) r.innerSq = inner * inner;
    return r;
}

// True when some pixel of the row at `dy` from the centre may be touched.
inline bool rowInReach(const DotReach& r, double dy) { return r.outerSq - dy * dy > 0.0; }

// The columns of the row at `dy` within the reach, clipped to the box; false
// when there are none. Pixels outside it lie beyond the reach by more than
// the slack.
inline bool rowSpan(const DotReach& r, const DotBox& box, double x, double dy, int& i0, int& i1) {
    const double h2 = r.outerSq - dy * dy;
    if (!(h2 > 0.0)) return false;
    const double h = std::sqrt(h2);
    // Clamped on both sides before the conversion: a disc wholly left or
    // right of the box has ends far outside the int range.
    i0 = ceilWithin(x - 0.5 - h, box.x0, box.x1 + 1);
    i1 = floorWithin(x - 0.5 + h, box.x0 - 1, box.x1);
    return i0 <= i1;
}

#if defined(__SSE2__)

// The coverage pass's results for one run of a row's columns: each pixel's
// coverage (kUncovered where it is left alone) and, for dots with a ring,
// its colour after the ring.
struct CoverRun {
    alignas(32) float cover[kCoverChunk + 4];
    alignas(32) float red[kCoverChunk + 4];
    alignas(32) float green[kCoverChunk + 4];
    alignas(32) float blue[kCoverChunk + 4];
};

// The dot's numbers as the vector lanes use them.
struct DotLanes {
    double innerSq, outerSq, re, w, alpha, rc, ow, outline, blurKeep;
    // The colour and its step towards the outline colour, each a float
    // (the step is a float difference) held in a double.
    double color[3], toOutline[3];
};

inline DotLanes dotLanes(const DotShape& s, const DotReach& r, const DotCanvas& canvas,
                         const Rgb& color) {
    DotLanes l{r.innerSq, r.outerSq, s.re, s.w, s.alpha, s.rc, s.ow, canvas.outline, s.blurKeep,
               {}, {}};
    for (int ch = 0; ch < 3; ++ch) {
        l.color[ch] = color[ch];
        l.toOutline[ch] = canvas.outlineColor[ch] - color[ch];
    }
    return l;
}

// One pixel's blend with its coverage `a` in all four lanes. `c1` is the
// colour with 1 in the alpha lane for "over", so the alpha lane computes
// A (1 - a) + a like the colour lanes; for additive dots it is the colour
// with 0.5 in the alpha lane, and the alpha lane is capped at 1.
template <bool kAdditive>
inline __m128 blendSse2(__m128 P, __m128 a, __m128 c1) {
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (kAdditive) {
        const __m128 sum = _mm_add_ps(P, _mm_mul_ps(a, c1));
        // min(1, v) as std::min gives it: v when v < 1, else 1 (NaN too).
        const __m128 capped = _mm_min_ps(sum, one);
        const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
        return _mm_or_ps(_mm_and_ps(alphaLane, capped), _mm_andnot_ps(alphaLane, sum));
    } else {
        return _mm_add_ps(_mm_mul_ps(P, _mm_sub_ps(one, a)), _mm_mul_ps(a, c1));
    }
}

// The colour of pixel `c` of `run` with `alpha` in the alpha lane.
template <bool kRinged>
inline __m128 pixelColorSse2(const CoverRun& run, int c, __m128 c1) {
    if constexpr (kRinged) {
        return _mm_set_ps(1.0f, run.blue[c], run.green[c], run.red[c]);
    } else {
        (void)run;
        (void)c;
        return c1;
    }
}

// Blends `n` pixels from `p` on with their coverage (and colour) from
// `run`, starting at entry `c`, leaving the uncovered ones alone.
template <bool kAdditive, bool kRinged>
void blendRunSse2(float* p, const CoverRun& run, int c, int n, __m128 c1) {
    for (; c < n; ++c, p += 4) {
        if (run.cover[c] < 0.0f) continue;
        _mm_storeu_ps(p, blendSse2<kAdditive>(_mm_loadu_ps(p), _mm_set1_ps(run.cover[c]),
                                               pixelColorSse2<kRinged>(run, c, c1)));
    }
}

// Float lane masks from double lane masks: an all-ones double turns into a
// NaN float.
inline __m128 floatMaskSse2(__m128d mask) {
    const __m128 f = _mm_cvtpd_ps(mask);
    return _mm_cmpunord_ps(f, f);
}
inline __m128 selectSse2(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// Coverage (and ring colour) of two pixels at squared distances `dSq` into
// entries c, c + 1 of `run`: the dot's full alpha (and own colour) within
// the inner radius, kUncovered beyond the reach, and between the two the
// pixel rule, lane by lane in the same double-precision steps.
template <bool kRinged>
inline void pairCoverageSse2(CoverRun& run, int c, __m128d dSq, const DotLanes& l) {
    const __m128d inside = _mm_cmple_pd(dSq, _mm_set1_pd(l.innerSq));
    const __m128d beyond = _mm_cmpge_pd(dSq, _mm_set1_pd(l.outerSq));
    const __m128 full = _mm_set1_ps(static_cast<float>(l.alpha));
    const __m128 uncovered = _mm_set1_ps(kUncovered);
    if ((_mm_movemask_pd(inside) | _mm_movemask_pd(beyond)) == 3) {
        _mm_storel_pi(reinterpret_cast<__m64*>(run.cover + c),
                      selectSse2(floatMaskSse2(inside), full, uncovered));
        if constexpr (kRinged) {
            float* channels[3] = {run.red, run.green, run.blue};
            for (int ch = 0; ch < 3; ++ch) {
                channels[ch][c] = channels[ch][c + 1] = static_cast<float>(l.color[ch]);
            }
        }
        return;
    }
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d d = _mm_sqrt_pd(dSq);
    const __m128d k =
        _mm_add_pd(_mm_set1_pd(0.5), _mm_div_pd(_mm_sub_pd(_mm_set1_pd(l.re), d), _mm_set1_pd(l.w)));
    // Lanes that fail k > 0 (NaN included) are not covered; min(k, 1) as
    // std::min gives it: k unless 1 < k.
    const __m128 failed = floatMaskSse2(_mm_cmpngt_pd(k, zero));
    const __m128 a = _mm_cvtpd_ps(_mm_mul_pd(_mm_set1_pd(l.alpha), _mm_min_pd(k, one)));
    _mm_storel_pi(reinterpret_cast<__m64*>(run.cover + c), selectSse2(failed, uncovered, a));
    if constexpr (kRinged) {
        // ring = clamp(1 - |d - rc| / ow, 0, 1), clamp as std::clamp gives it.
        const __m128d dist = _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_sub_pd(d, _mm_set1_pd(l.rc)));
        const __m128d t = _mm_sub_pd(one, _mm_div_pd(dist, _mm_set1_pd(l.ow)));
        const __m128d ring = _mm_min_pd(one, _mm_max_pd(zero, t));
        const __m128d m =
            _mm_mul_pd(_mm_mul_pd(ring, _mm_set1_pd(l.outline)), _mm_set1_pd(l.blurKeep));
        const __m128 ringed = floatMaskSse2(_mm_cmpgt_pd(m, zero));
        float* channels[3] = {run.red, run.green, run.blue};
        for (int ch = 0; ch < 3; ++ch) {
            const __m128d base = _mm_set1_pd(l.color[ch]);
            const __m128 toward = _mm_cvtpd_ps(
                _mm_add_pd(base, _mm_mul_pd(_mm_set1_pd(l.toOutline[ch]), m)));
            _mm_storel_pi(reinterpret_cast<__m64*>(channels[ch] + c),
                          selectSse2(ringed, toward, _mm_cvtpd_ps(base)));
        }
    }
}

// Rows j0..j1 of a dot whose reach decides its pixels, two pixels'
// coverage and one pixel's blend a step.
template <bool kAdditive, bool kRinged>
void drawRowsSse2(float* rows, int rowBase, int j0, int j1, const DotCanvas& canvas, double x,
                  double y, const DotShape& s, const DotReach& r, const Rgb& color) {
    CoverRun run;
    const DotLanes l = dotLanes(s, r, canvas, color);
    const __m128 c1 = _mm_set_ps(kAdditive ? 0.5f : 1.0f, color[2], color[1], color[0]);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d vx = _mm_set1_pd(x);
    for (int j = j0; j <= j1; ++j) {
        const double dy = (j + 0.5) - y;
        int i0 = 0, i1 = 0;
        if (!rowSpan(r, s.box, x, dy, i0, i1)) continue;
        const __m128d dy2 = _mm_set1_pd(dy * dy);
        float* row = rowOf(rows, canvas.width, j - rowBase);
        for (int c0 = i0; c0 <= i1; c0 += kCoverChunk) {
            const int n = std::min(i1 - c0 + 1, kCoverChunk);
            for (int c = 0; c < n; c += 2) {
                const int i = c0 + c;
                const __m128d col = _mm_set_pd(static_cast<double>(i + 1), static_cast<double>(i));
                const __m128d dx = _mm_sub_pd(_mm_add_pd(col, half), vx);
                pairCoverageSse2<kRinged>(run, c, _mm_add_pd(_mm_mul_pd(dx, dx), dy2), l);
            }
            blendRunSse2<kAdditive, kRinged>(row + static_cast<std::size_t>(c0) * 4, run, 0, n, c1);
        }
    }
}

#if defined(__GNUC__) && defined(__x86_64__)

// drawRowsSse2() with 256-bit units: four pixels' coverage and two pixels'
// blend a step, every lane doing the same correctly rounded double and
// float operations in the same order, fused multiply-adds only where a
// division goes through its divisor's reciprocal to the same quotient, so
// the buffer is bit for bit the one the SSE2 version gives.

__attribute__((target("avx2"))) inline __m128 floatMaskAvx2(__m256d mask) {
    const __m128 f = _mm256_cvtpd_ps(mask);
    return _mm_cmpunord_ps(f, f);
}

// Blends the pixels of a quad at `p` whose coverage `a` is not negative,
// the first `n` of them only (n from 1 to 4), two pixels a step with `cc01`
// and `cc23` the colours of pixels 0, 1 and 2, 3 (alpha lanes as
// blendSse2() has them). A pair with one pixel uncovered writes that one
// back as it was.
template <bool kAdditive>
__attribute__((target("avx2"))) inline void blendQuadAvx2(float* p, __m128 a, int n, __m256 cc01,
                                                          __m256 cc23) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 alphaLane = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    // Coverage is never -0, so the sign tells the uncovered pixels; lanes
    // past the row's end are left out.
    const int covered = ~_mm_movemask_ps(a) & ((1 << n) - 1);
    const __m256 wide = _mm256_castps128_ps256(a);
    for (int pair = 0; pair < 2; ++pair) {
        const int first = 2 * pair;
        if (first >= n) return;
        if (((covered >> first) & 3) == 0) continue;
        const __m256i spread = pair == 0 ? _mm256_set_epi32(1, 1, 1, 1, 0, 0, 0, 0)
                                         : _mm256_set_epi32(3, 3, 3, 3, 2, 2, 2, 2);
        const __m256 ap = _mm256_permutevar8x32_ps(wide, spread);
        const __m256 cc = pair == 0 ? cc01 : cc23;
        float* q = p + 4 * first;
        if (first + 1 >= n) {
            // The quad's last pixel in the row: one pixel, 128 bits wide.
            const __m128 P = _mm_loadu_ps(q);
            const __m128 a1 = _mm256_castps256_ps128(ap);
            const __m128 c = _mm256_castps256_ps128(cc);
            __m128 o;
            if constexpr (kAdditive) {
                const __m128 sum = _mm_add_ps(P, _mm_mul_ps(a1, c));
                o = _mm_blendv_ps(sum, _mm_min_ps(sum, _mm_set1_ps(1.0f)),
                                  _mm256_castps256_ps128(alphaLane));
            } else {
                o = _mm_add_ps(_mm_mul_ps(P, _mm_sub_ps(_mm_set1_ps(1.0f), a1)), _mm_mul_ps(a1, c));
            }
            _mm_storeu_ps(q, o);
            return;
        }
        const __m256 keep = _mm256_cmp_ps(ap, _mm256_setzero_ps(), _CMP_LT_OQ);
        const __m256 P = _mm256_loadu_ps(q);
        __m256 o;
        if constexpr (kAdditive) {
            const __m256 sum = _mm256_add_ps(P, _mm256_mul_ps(ap, cc));
            o = _mm256_blendv_ps(sum, _mm256_min_ps(sum, one), alphaLane);
        } else {
            o = _mm256_add_ps(_mm256_mul_ps(P, _mm256_sub_ps(one, ap)), _mm256_mul_ps(ap, cc));
        }
        _mm256_storeu_ps(q, _mm256_blendv_ps(o, P, keep));
    }
}

// Rows j0..j1 of a dot whose reach decides its pixels, four pixels'
// coverage (and ring colour) and then their blend a step.
template <bool kAdditive, bool kRinged>
__attribute__((target("avx2,fma"))) void drawRowsAvx2(float* rows, int rowBase, int j0, int j1,
                                                      const DotCanvas& canvas, double x, double y,
                                                      const DotShape& s, const DotReach& r,
                                                      const Rgb& color) {
    const DotLanes l = dotLanes(s, r, canvas, color);
    const float cAlpha = kAdditive ? 0.5f : 1.0f;
    const __m256 c1 = _mm256_set_ps(cAlpha, color[2], color[1], color[0], cAlpha, color[2],
                                    color[1], color[0]);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d steps = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d vx = _mm256_set1_pd(x);
    const __m256d innerSq = _mm256_set1_pd(l.innerSq);
    const __m256d outerSq = _mm256_set1_pd(l.outerSq);
    const __m256d re = _mm256_set1_pd(l.re);
    const __m256d w = _mm256_set1_pd(l.w);
    // The divisions by the edge and outline widths go through their
    // reciprocals and give the same quotients: a dot decided on its reach
    // has both within the range divideWithReciprocal() divides exactly.
    const __m256d inverseW = _mm256_set1_pd(1.0 / l.w);
    const __m256d alpha = _mm256_set1_pd(l.alpha);
    const __m256d rc = _mm256_set1_pd(l.rc);
    const __m256d ow = _mm256_set1_pd(l.ow);
    const __m256d inverseOw = _mm256_set1_pd(kRinged ? 1.0 / l.ow : 0.0);
    const __m256d outline = _mm256_set1_pd(l.outline);
    const __m256d blurKeep = _mm256_set1_pd(l.blurKeep);
    const __m128 full = _mm_set1_ps(static_cast<float>(l.alpha));
    const __m128 uncovered = _mm_set1_ps(kUncovered);
    const __m128 onePs = _mm_set1_ps(1.0f);
    for (int j = j0; j <= j1; ++j) {
        const double dy = (j + 0.5) - y;
        int i0 = 0, i1 = 0;
        if (!rowSpan(r, s.box, x, dy, i0, i1)) continue;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        float* p = rowOf(rows, canvas.width, j - rowBase) + static_cast<std::size_t>(i0) * 4;
        // Columns as doubles: whole numbers, so adding the lane steps is exact.
        __m256d col = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i0)), steps);
        for (int i = i0; i <= i1; i += 4, p += 16, col = _mm256_add_pd(col, _mm256_set1_pd(4.0))) {
            const int n = std::min(4, i1 - i + 1);
            const __m256d dx = _mm256_sub_pd(_mm256_add_pd(col, half), vx);
            const __m256d dSq = _mm256_add_pd(_mm256_mul_pd(dx, dx), dy2);
            const __m256d inside = _mm256_cmp_pd(dSq, innerSq, _CMP_LE_OQ);
            const int in = _mm256_movemask_pd(inside);
            const int out = _mm256_movemask_pd(_mm256_cmp_pd(dSq, outerSq, _CMP_GE_OQ));
            if (out == 15) continue;
            if ((in | out) == 15) {
                blendQuadAvx2<kAdditive>(p, _mm_blendv_ps(uncovered, full, floatMaskAvx2(inside)),
                                         n, c1, c1);
                continue;
            }
            // The pixel rule, lane by lane in the same double-precision steps:
            // lanes that fail k > 0 (NaN included) are not covered, and
            // min(k, 1) is k unless 1 < k, as std::min gives it.
            const __m256d d = _mm256_sqrt_pd(dSq);
            const __m256d k =
                _mm256_add_pd(half, divideWithReciprocal(_mm256_sub_pd(re, d), w, inverseW));
            const __m128 failed = floatMaskAvx2(_mm256_cmp_pd(k, zero, _CMP_NGT_UQ));
            const __m128 a = _mm_blendv_ps(
                _mm256_cvtpd_ps(_mm256_mul_pd(alpha, _mm256_min_pd(k, one))), uncovered, failed);
            if constexpr (kRinged) {
                // ring = clamp(1 - |d - rc| / ow, 0, 1), clamped as std::clamp
                // does; the colour moves towards the outline where m > 0.
                const __m256d dist = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(d, rc));
                const __m256d t = _mm256_sub_pd(one, divideWithReciprocal(dist, ow, inverseOw));
                const __m256d ring = _mm256_min_pd(one, _mm256_max_pd(zero, t));
                const __m256d m = _mm256_mul_pd(_mm256_mul_pd(ring, outline), blurKeep);
                const __m128 ringed = floatMaskAvx2(_mm256_cmp_pd(m, zero, _CMP_GT_OQ));
                __m128 ch[3];
                for (int c = 0; c < 3; ++c) {
                    const __m256d base = _mm256_set1_pd(l.color[c]);
                    const __m128 toward = _mm256_cvtpd_ps(
                        _mm256_add_pd(base, _mm256_mul_pd(_mm256_set1_pd(l.toOutline[c]), m)));
                    ch[c] = _mm_blendv_ps(_mm_set1_ps(color[c]), toward, ringed);
                }
                // Four pixels' colours (r, g, b, 1) from the three channels.
                const __m128 rgLo = _mm_unpacklo_ps(ch[0], ch[1]);
                const __m128 b1Lo = _mm_unpacklo_ps(ch[2], onePs);
                const __m128 rgHi = _mm_unpackhi_ps(ch[0], ch[1]);
                const __m128 b1Hi = _mm_unpackhi_ps(ch[2], onePs);
                const __m256 cc01 = _mm256_set_m128(_mm_movehl_ps(b1Lo, rgLo), _mm_movelh_ps(rgLo, b1Lo));
                const __m256 cc23 = _mm256_set_m128(_mm_movehl_ps(b1Hi, rgHi), _mm_movelh_ps(rgHi, b1Hi));
                blendQuadAvx2<false>(p, a, n, cc01, cc23);
            } else {
                blendQuadAvx2<kAdditive>(p, a, n, c1, c1);
            }
        }
    }
}

#endif  // __GNUC__ && __x86_64__

#endif  // __SSE2__

// Which units the fast path may use.
enum class Units { baseline, best };

// The dot restricted to rows first..last, into `rows` holding the buffer
// from row `first` on.
void drawDotRows(const DotCanvas& canvas, float* rows, int first, int last, double x, double y,
                 double radius, double blur, const Rgb& color, double alpha, bool additive,
                 Units units) {
    DotShape s;
    if (!shapeDot(canvas, x, y, radius, blur, alpha, additive, s)) return;
    const int j0 = std::max(s.box.y0, first), j1 = std::min(s.box.y1, last);
    if (j0 > j1) return;
    const DotReach r = dotReach(x, s);
    if (!r.decides) {
        drawRowsPlain(rows, first, j0, j1, canvas, x, y, s, color, additive);
        return;
    }
#if defined(__SSE2__)
#if defined(__GNUC__) && defined(__x86_64__)
    if (units == Units::best && processorHasAvx2() && processorHasFma()) {
        if (additive) {
            drawRowsAvx2<true, false>(rows, first, j0, j1, canvas, x, y, s, r, color);
        } else if (r.ringed) {
            drawRowsAvx2<false, true>(rows, first, j0, j1, canvas, x, y, s, r, color);
        } else {
            drawRowsAvx2<false, false>(rows, first, j0, j1, canvas, x, y, s, r, color);
        }
        return;
    }
#endif
    if (additive) {
        drawRowsSse2<true, false>(rows, first, j0, j1, canvas, x, y, s, r, color);
    } else if (r.ringed) {
        drawRowsSse2<false, true>(rows, first, j0, j1, canvas, x, y, s, r, color);
    } else {
        drawRowsSse2<false, false>(rows, first, j0, j1, canvas, x, y, s, r, color);
    }
#else
    (void)units;
    for (int j = j0; j <= j1; ++j) {
        const double dy = (j + 0.5) - y;
        int i0 = 0, i1 = 0;
        if (!rowSpan(r, s.box, x, dy, i0, i1)) continue;
        float* row = rowOf(rows, canvas.width, j - first);
        for (int i = i0; i <= i1; ++i) {
            const double dx = (i + 0.5) - x;
            blendPixelRule(row + static_cast<std::size_t>(i) * 4, std::sqrt(dx * dx + dy * dy), s,
                           canvas, color, additive);
        }
    }
#endif
}

}  // namespace

void drawDot(const DotCanvas& canvas, double x, double y, double radius, double blur,
             const Rgb& color, double alpha, bool additive) {
    drawDotRows(canvas, canvas.buffer, 0, canvas.height - 1, x, y, radius, blur, color, alpha,
                additive, Units::best);
}

void drawDotInBand(const DotCanvas& band, int first, int last, double x, double y, double radius,
                   double blur, const Rgb& color, double alpha, bool additive) {
    drawDotRows(band, band.buffer, first, last, x, y, radius, blur, color, alpha, additive,
                Units::best);
}

void drawDotBaseline(const DotCanvas& canvas, double x, double y, double radius, double blur,
                     const Rgb& color, double alpha, bool additive) {
    drawDotRows(canvas, canvas.buffer, 0, canvas.height - 1, x, y, radius, blur, color, alpha,
                additive, Units::baseline);
}

bool dotRows(const DotCanvas& canvas, double x, double y, double radius, double blur,
             double alpha, bool additive, int& first, int& last) {
    DotShape s;
    if (!shapeDot(canvas, x, y, radius, blur, alpha, additive, s)) return false;
    int j0 = s.box.y0, j1 = s.box.y1;
    const DotReach r = dotReach(x, s);
    if (r.decides) {
        // The rows the fast path skips, from either end of the box.
        while (j0 <= j1 && !rowInReach(r, (j0 + 0.5) - y)) ++j0;
        while (j1 >= j0 && !rowInReach(r, (j1 + 0.5) - y)) --j1;
        if (j0 > j1) return false;
    }
    first = j0;
    last = j1;
    return true;
}

void drawDotReference(const DotCanvas& canvas, double x, double y, double radius, double blur,
                      const Rgb& color, double alpha, bool additive) {
    DotShape s;
    if (!shapeDot(canvas, x, y, radius, blur, alpha, additive, s)) return;
    drawRowsPlain(canvas.buffer, 0, s.box.y0, s.box.y1, canvas, x, y, s, color, additive);
}
