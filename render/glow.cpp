#include "render/glow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/glow_blur.h"
#include "render/vector_units.h"
#include "render/wide_intrinsics.h"

namespace {

// The ways of adding the glow: channel by channel as the rule reads, on the
// baseline vector units, or on the widest units the processor has. Each
// gives the same bits.
enum class GlowPath { plain, baseline, widest };

// One glow cell covers 4 x 4 pixels; the bright pass averages their 16
// contributions.
constexpr int kCellSize = 4;
constexpr float kCellAverage = 0.0625f;
// Floor of the brightest channel in the bright pass's division.
constexpr float kMinBrightPeak = 0.0001f;
// Three box passes of radius r approximate a Gaussian of about 1.7 r cells.
constexpr double kBoxPerSigma = 1.7;
constexpr int kBoxRounds = 3;
// The glow's strength per unit of "Glow Amount".
constexpr double kGlowGain = 2.2;
// Box radius cap in cells. Beyond the buffer the clamped edge cells only
// repeat, so the cap changes nothing visible; it keeps the radius a valid
// integer when an expression drives "Glow Radius" to absurd values.
constexpr double kMaxBoxRadius = 1e9;

constexpr std::size_t kChannels = 4;

// Box radius in cells, at least 1.
std::int64_t boxRadius(const RenderSettings& s) {
    double r = std::round(s.resolutionScale * s.glowRadius * 0.25 / kBoxPerSigma);
    if (!(r >= 1.0)) r = 1.0;  // also NaN
    return static_cast<std::int64_t>(std::min(r, kMaxBoxRadius));
}

using Tap = GlowCells::Tap;

std::vector<Tap> upsampleTaps(int pixels, int cells) {
    std::vector<Tap> taps(static_cast<std::size_t>(pixels));
    for (int x = 0; x < pixels; ++x) {
        const double g = (x + 0.5) * 0.25 - 0.5;
        const int i0 = static_cast<int>(std::clamp(std::floor(g), 0.0, cells - 1.0));
        taps[x] = {i0, std::min(i0 + 1, cells - 1),
                   static_cast<float>(std::clamp(g - i0, 0.0, 1.0))};
    }
    return taps;
}

// Blends one row of cells to output columns: out[4x + c] is the column's
// two cells of `cells` mixed by its weight, per colour channel; the fourth
// float of each column stays 0.
void blendHorizontally(const float* cells, const std::vector<Tap>& xt, std::vector<float>& out,
                       [[maybe_unused]] bool plain) {
#if defined(__SSE2__)
    // The fourth float of every cell is 0, so the four lanes at once leave
    // it 0 and the colour lanes get the same float operations.
    for (std::size_t x = 0; !plain && x < xt.size(); ++x) {
        const Tap& t = xt[x];
        const __m128 c0 = _mm_loadu_ps(cells + static_cast<std::size_t>(t.i0) * kChannels);
        const __m128 c1 = _mm_loadu_ps(cells + static_cast<std::size_t>(t.i1) * kChannels);
        _mm_storeu_ps(out.data() + x * 4, _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(1.0f - t.f)),
                                                     _mm_mul_ps(c1, _mm_set1_ps(t.f))));
    }
    if (!plain) return;
#endif
    for (std::size_t x = 0; x < xt.size(); ++x) {
        const Tap& t = xt[x];
        const float* c0 = cells + static_cast<std::size_t>(t.i0) * kChannels;
        const float* c1 = cells + static_cast<std::size_t>(t.i1) * kChannels;
        for (int c = 0; c < 3; ++c) out[x * 4 + c] = c0[c] * (1.0f - t.f) + c1[c] * t.f;
    }
}

// Adds the glow to one output row of `width` pixels: per column the
// vertical blend of its `top` and `bottom` colours (4 floats a column) with
// weights wy0 and wy1, times `gain`, onto R, G, B, and its brightest channel
// (not below 0) onto alpha, which stops at 1.
void addGlowRowPlain(float* row, const float* top, const float* bottom, int width, float wy0,
                     float wy1, float gain) {
    for (int x = 0; x < width; ++x) {
        const float* t = top + static_cast<std::size_t>(x) * 4;
        const float* b = bottom + static_cast<std::size_t>(x) * 4;
        const float g0 = (t[0] * wy0 + b[0] * wy1) * gain;
        const float g1 = (t[1] * wy0 + b[1] * wy1) * gain;
        const float g2 = (t[2] * wy0 + b[2] * wy1) * gain;
        float* p = row + static_cast<std::size_t>(x) * 4;
        p[0] += g0;
        p[1] += g1;
        p[2] += g2;
        p[3] = std::min(1.0f, p[3] + std::max({0.0f, g0, g1, g2}));
    }
}

// The bright pass of columns x0..width-1 of one row: each pixel whose
// brightest channel m lies above `thr` adds its colour, weighted by how far
// above, to its cell of `cellRow`.
void brightRowPlain(const float* row, int x0, int width, float* cellRow, float thr) {
    for (int x = x0; x < width; ++x) {
        const float* p = row + static_cast<std::size_t>(x) * 4;
        const float m = std::max({p[0], p[1], p[2]});
        if (!(m > thr)) continue;
        const float k = (m - thr) / std::max(m, kMinBrightPeak) * kCellAverage;
        float* cell = cellRow + static_cast<std::size_t>(x / kCellSize) * kChannels;
        cell[0] += k * p[0];
        cell[1] += k * p[1];
        cell[2] += k * p[2];
    }
}

#if defined(__SSE2__)

// brightRowPlain() for one cell's four pixels at `p`, side by side: their
// brightest channels and weights (the same float operations, the maximum
// taken in the same order), then their colours added to `cell` one after
// another as the plain loop adds them; pixels at or below the threshold add
// nothing.
inline void brightCellSse2(const float* p, float* cell, float thr) {
    const __m128 vthr = _mm_set1_ps(thr);
    const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    __m128 p0 = _mm_loadu_ps(p), p1 = _mm_loadu_ps(p + 4);
    __m128 p2 = _mm_loadu_ps(p + 8), p3 = _mm_loadu_ps(p + 12);
    __m128 r = p0, g = p1, b = p2, a = p3;
    _MM_TRANSPOSE4_PS(r, g, b, a);  // the four pixels' reds, greens, blues
    // std::max({r, g, b}): r, replaced by g, then by b, when larger.
    const __m128 m = _mm_max_ps(b, _mm_max_ps(g, r));
    const __m128 bright = _mm_cmpgt_ps(m, vthr);
    const int any = _mm_movemask_ps(bright);
    if (any == 0) return;
    const __m128 k = _mm_mul_ps(
        _mm_div_ps(_mm_sub_ps(m, vthr), _mm_max_ps(_mm_set1_ps(kMinBrightPeak), m)),
        _mm_set1_ps(kCellAverage));
    const __m128 kept = _mm_and_ps(bright, k);
    __m128 sum = _mm_loadu_ps(cell);
    const __m128 pixels[4] = {p0, p1, p2, p3};
    alignas(16) float weights[4];
    _mm_store_ps(weights, kept);
    for (int j = 0; j < 4; ++j) {
        if (!(any & (1 << j))) continue;
        const __m128 added = _mm_mul_ps(_mm_set1_ps(weights[j]), pixels[j]);
        sum = _mm_add_ps(sum, _mm_and_ps(colourLanes, added));
    }
    _mm_storeu_ps(cell, sum);
}

// brightRowPlain() a cell at a time with brightCellSse2(). Returns the
// first column left for the plain loop.
int brightRowSse2(const float* row, int width, float* cellRow, float thr) {
    int x = 0;
    for (; x + kCellSize <= width; x += kCellSize) {
        brightCellSse2(row + static_cast<std::size_t>(x) * 4,
                       cellRow + static_cast<std::size_t>(x / kCellSize) * kChannels, thr);
    }
    return x;
}

// addGlowRowPlain() one pixel a step with the four channels side by side:
// the same float operations per channel, and the brightest channel taken
// in the same order (0, then R, G, B, each replacing it only when larger).
void addGlowRowSse2(float* row, const float* top, const float* bottom, int width, float wy0,
                    float wy1, float gain) {
    const __m128 vwy0 = _mm_set1_ps(wy0);
    const __m128 vwy1 = _mm_set1_ps(wy1);
    const __m128 vgain = _mm_set1_ps(gain);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int x = 0; x < width; ++x, top += 4, bottom += 4, row += 4) {
        const __m128 g = _mm_mul_ps(
            _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(top), vwy0), _mm_mul_ps(_mm_loadu_ps(bottom), vwy1)),
            vgain);
        const __m128 P = _mm_loadu_ps(row);
        __m128 peak = _mm_max_ss(g, _mm_setzero_ps());
        peak = _mm_max_ss(_mm_shuffle_ps(g, g, _MM_SHUFFLE(1, 1, 1, 1)), peak);
        peak = _mm_max_ss(_mm_shuffle_ps(g, g, _MM_SHUFFLE(2, 2, 2, 2)), peak);
        const __m128 alpha =
            _mm_min_ss(_mm_add_ss(_mm_shuffle_ps(P, P, _MM_SHUFFLE(3, 3, 3, 3)), peak), one);
        const __m128 alphaAll = _mm_shuffle_ps(alpha, alpha, _MM_SHUFFLE(0, 0, 0, 0));
        _mm_storeu_ps(row, _mm_or_ps(_mm_and_ps(colourLanes, _mm_add_ps(P, g)),
                                     _mm_andnot_ps(colourLanes, alphaAll)));
    }
}

#if defined(__GNUC__) && defined(__x86_64__)

VIREL_WIDE_INTRINSICS_BEGIN

// addGlowRowSse2() four pixels at a time on 512-bit units: the same float
// steps in the same order, so the same bits.
__attribute__((target("avx512f"))) void addGlowRowAvx512(float* row, const float* top,
                                                        const float* bottom, int width, float wy0,
                                                        float wy1, float gain) {
    const __m512 vwy0 = _mm512_set1_ps(wy0);
    const __m512 vwy1 = _mm512_set1_ps(wy1);
    const __m512 vgain = _mm512_set1_ps(gain);
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 zero = _mm512_setzero_ps();
    constexpr __mmask16 kAlphaLanes = 0x8888;
    int x = 0;
    for (; x + 4 <= width; x += 4, top += 16, bottom += 16, row += 16) {
        const __m512 g = _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_loadu_ps(top), vwy0),
                                                     _mm512_mul_ps(_mm512_loadu_ps(bottom), vwy1)),
                                       vgain);
        const __m512 P = _mm512_loadu_ps(row);
        // The brightest of 0 and the three colour channels, in every lane of
        // each pixel, taken in the same order as the single-pixel steps.
        __m512 peak = _mm512_max_ps(_mm512_permute_ps(g, _MM_SHUFFLE(0, 0, 0, 0)), zero);
        peak = _mm512_max_ps(_mm512_permute_ps(g, _MM_SHUFFLE(1, 1, 1, 1)), peak);
        peak = _mm512_max_ps(_mm512_permute_ps(g, _MM_SHUFFLE(2, 2, 2, 2)), peak);
        const __m512 alpha =
            _mm512_min_ps(_mm512_add_ps(_mm512_permute_ps(P, _MM_SHUFFLE(3, 3, 3, 3)), peak), one);
        _mm512_storeu_ps(row, _mm512_mask_blend_ps(kAlphaLanes, _mm512_add_ps(P, g), alpha));
    }
    if (x < width) addGlowRowSse2(row, top, bottom, width - x, wy0, wy1, gain);
}

// brightRowSse2() four cells, 16 pixels, at a time on 512-bit units: the
// same float operations on every pixel, the colours of a cell's pixels
// added to it one after another in the same order, the four cells side by
// side. Cells none of whose colour channels lies above the threshold are
// passed over at once: no pixel there can add anything, as the brightest
// channel is one of them, and most of a frame is dark. Returns the first
// column left for the plain loop.
__attribute__((target("avx512f"))) int brightRowAvx512(const float* row, int width,
                                                       float* cellRow, float thr) {
    const __m512 vthr = _mm512_set1_ps(thr);
    const __m512 minPeak = _mm512_set1_ps(kMinBrightPeak);
    const __m512 average = _mm512_set1_ps(kCellAverage);
    constexpr __mmask16 kColourLanes = 0x7777;
    constexpr int kStep = 4 * kCellSize;
    int x = 0;
    for (; x + kStep <= width; x += kStep) {
        const float* p = row + static_cast<std::size_t>(x) * 4;
        // Vector c holds the four pixels of cell c.
        const __m512 p0 = _mm512_loadu_ps(p), p1 = _mm512_loadu_ps(p + 16);
        const __m512 p2 = _mm512_loadu_ps(p + 32), p3 = _mm512_loadu_ps(p + 48);
        const __mmask16 anyAbove = _mm512_mask_cmp_ps_mask(kColourLanes, p0, vthr, _CMP_GT_OQ) |
                                   _mm512_mask_cmp_ps_mask(kColourLanes, p1, vthr, _CMP_GT_OQ) |
                                   _mm512_mask_cmp_ps_mask(kColourLanes, p2, vthr, _CMP_GT_OQ) |
                                   _mm512_mask_cmp_ps_mask(kColourLanes, p3, vthr, _CMP_GT_OQ);
        if (anyAbove == 0) continue;
        // Vector j holds pixel j of each of the four cells.
        const __m512 t0 = _mm512_shuffle_f32x4(p0, p1, 0x44), t1 = _mm512_shuffle_f32x4(p0, p1, 0xee);
        const __m512 t2 = _mm512_shuffle_f32x4(p2, p3, 0x44), t3 = _mm512_shuffle_f32x4(p2, p3, 0xee);
        const __m512 q[4] = {_mm512_shuffle_f32x4(t0, t2, 0x88), _mm512_shuffle_f32x4(t0, t2, 0xdd),
                             _mm512_shuffle_f32x4(t1, t3, 0x88), _mm512_shuffle_f32x4(t1, t3, 0xdd)};
        // Each pixel's brightest channel in its four lanes, r, then g, then
        // b taken when larger, as brightCellSse2() takes it.
        __m512 m[4];
        for (int j = 0; j < 4; ++j) {
            m[j] = _mm512_max_ps(_mm512_permute_ps(q[j], _MM_SHUFFLE(2, 2, 2, 2)),
                                 _mm512_max_ps(_mm512_permute_ps(q[j], _MM_SHUFFLE(1, 1, 1, 1)),
                                               _mm512_permute_ps(q[j], _MM_SHUFFLE(0, 0, 0, 0))));
        }
        // All 16 peaks in one vector, pixel j of cell c in lane 4c + j, for
        // one division.
        const __m512 peaks = _mm512_mask_blend_ps(
            0x8888, _mm512_mask_blend_ps(0x4444, _mm512_mask_blend_ps(0x2222, m[0], m[1]), m[2]),
            m[3]);
        if (_mm512_cmp_ps_mask(peaks, vthr, _CMP_GT_OQ) == 0) continue;
        const __m512 k = _mm512_mul_ps(
            _mm512_div_ps(_mm512_sub_ps(peaks, vthr), _mm512_max_ps(minPeak, peaks)), average);
        float* cells = cellRow + static_cast<std::size_t>(x / kCellSize) * kChannels;
        __m512 sum = _mm512_loadu_ps(cells);
        const __m512 weights[4] = {
            _mm512_permute_ps(k, _MM_SHUFFLE(0, 0, 0, 0)), _mm512_permute_ps(k, _MM_SHUFFLE(1, 1, 1, 1)),
            _mm512_permute_ps(k, _MM_SHUFFLE(2, 2, 2, 2)), _mm512_permute_ps(k, _MM_SHUFFLE(3, 3, 3, 3))};
        for (int j = 0; j < 4; ++j) {
            const __mmask16 bright = _mm512_cmp_ps_mask(m[j], vthr, _CMP_GT_OQ);
            const __m512 added = _mm512_mul_ps(weights[j], q[j]);
            // The alpha lanes add +0, as the colour mask leaves them.
            sum = _mm512_mask_add_ps(sum, bright, sum, _mm512_maskz_mov_ps(kColourLanes, added));
        }
        _mm512_storeu_ps(cells, sum);
    }
    return x + brightRowSse2(row + static_cast<std::size_t>(x) * 4, width - x,
                             cellRow + static_cast<std::size_t>(x / kCellSize) * kChannels, thr);
}

VIREL_WIDE_INTRINSICS_END

#endif  // __GNUC__ && __x86_64__

#endif  // __SSE2__

// The bright pass of rows first..last, held in `rows` (row `first` at its
// start), into the glow's cells.
void addBrightRowsWith(const RenderSettings& s, GlowCells& glow, const float* rows, int first,
                       int last, GlowPath path) {
    if (glow.cells.empty()) return;
    [[maybe_unused]] const bool plain = path == GlowPath::plain;
    [[maybe_unused]] const bool wide = path == GlowPath::widest && processorHasAvx512();
    const float thr = static_cast<float>(s.glowThreshold);
    const int width = glow.width;
    for (int y = first; y <= last; ++y) {
        const float* row = rows + static_cast<std::size_t>(y - first) * width * 4;
        float* cellRow =
            glow.cells.data() + static_cast<std::size_t>(y / kCellSize) * glow.columns * kChannels;
        int x = 0;
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
        if (wide) {
            x = brightRowAvx512(row, width, cellRow, thr);
        } else if (!plain) {
            x = brightRowSse2(row, width, cellRow, thr);
        }
#elif defined(__SSE2__)
        if (!plain) x = brightRowSse2(row, width, cellRow, thr);
#endif
        brightRowPlain(row, x, width, cellRow, thr);
    }
}

// Adds the blurred glow to rows first..last, held in `rows`.
void addGlowRowsWith(const RenderSettings& s, const GlowCells& glow, float* rows, int first,
                     int last, GlowPath path) {
    const bool plain = path == GlowPath::plain;
    if (glow.cells.empty()) return;
    const int width = glow.width;
    const int bw = glow.columns;
    // Horizontal blends of a pair of cell rows are shared by the (about
    // four) output rows between them.
    const float gain = static_cast<float>(s.glowAmount * kGlowGain);
    const std::vector<Tap>& xt = glow.columnTaps;
    const std::vector<Tap>& yt = glow.rowTaps;
    std::vector<float> top(static_cast<std::size_t>(width) * 4, 0.0f);
    std::vector<float> bottom(static_cast<std::size_t>(width) * 4, 0.0f);
    int blendedI0 = -1, blendedI1 = -1;
    [[maybe_unused]] const bool wide = path == GlowPath::widest && processorHasAvx512();
    for (int y = first; y <= last; ++y) {
        const Tap ty = yt[static_cast<std::size_t>(y)];
        // `top` holds cell row blendedI0 blended, `bottom` blendedI1. The
        // next pair of cell rows starts where the last one ended, so its
        // top is the old bottom.
        if (ty.i0 != blendedI0 && ty.i0 == blendedI1) {
            std::swap(top, bottom);
            std::swap(blendedI0, blendedI1);
        }
        if (ty.i0 != blendedI0) {
            blendHorizontally(glow.cells.data() + static_cast<std::size_t>(ty.i0) * bw * kChannels,
                              xt, top, plain);
            blendedI0 = ty.i0;
        }
        if (ty.i1 != blendedI1) {
            blendHorizontally(glow.cells.data() + static_cast<std::size_t>(ty.i1) * bw * kChannels,
                              xt, bottom, plain);
            blendedI1 = ty.i1;
        }
        const float wy0 = 1.0f - ty.f;
        const float wy1 = ty.f;
        float* row = rows + static_cast<std::size_t>(y - first) * width * 4;
#if defined(__SSE2__)
        if (!plain) {
#if defined(__GNUC__) && defined(__x86_64__)
            if (wide) {
                addGlowRowAvx512(row, top.data(), bottom.data(), width, wy0, wy1, gain);
                continue;
            }
#endif
            addGlowRowSse2(row, top.data(), bottom.data(), width, wy0, wy1, gain);
            continue;
        }
#endif
        addGlowRowPlain(row, top.data(), bottom.data(), width, wy0, wy1, gain);
    }
}

void blurGlowCellsWith(const RenderSettings& s, GlowCells& glow, GlowPath path) {
    blurCells(glow.cells, glow.columns, glow.rows, boxRadius(s), kBoxRounds,
              path == GlowPath::widest ? BlurUnits::widest : BlurUnits::baseline);
}

void glowWith(const RenderSettings& s, float* buffer, int width, int height, GlowPath path) {
    GlowCells glow = makeGlowCells(s, width, height);
    if (glow.cells.empty()) return;
    addBrightRowsWith(s, glow, buffer, 0, height - 1, path);
    blurGlowCellsWith(s, glow, path);
    addGlowRowsWith(s, glow, buffer, 0, height - 1, path);
}

}  // namespace

GlowCells makeGlowCells(const RenderSettings& s, int width, int height) {
    GlowCells glow;
    if (!(s.glowAmount > 0.0) || width <= 0 || height <= 0) return glow;
    glow.width = width;
    glow.height = height;
    glow.columns = std::max(1, (width + kCellSize - 1) / kCellSize);
    glow.rows = std::max(1, (height + kCellSize - 1) / kCellSize);
    glow.cells.assign(
        static_cast<std::size_t>(glow.columns) * static_cast<std::size_t>(glow.rows) * kChannels,
        0.0f);
    glow.columnTaps = upsampleTaps(width, glow.columns);
    glow.rowTaps = upsampleTaps(height, glow.rows);
    return glow;
}

void addBrightRows(const RenderSettings& s, GlowCells& glow, const float* rows, int first,
                   int last) {
    addBrightRowsWith(s, glow, rows, first, last, GlowPath::widest);
}

void blurGlowCells(const RenderSettings& s, GlowCells& glow) {
    blurGlowCellsWith(s, glow, GlowPath::widest);
}

void addGlowRows(const RenderSettings& s, const GlowCells& glow, float* rows, int first,
                 int last) {
    addGlowRowsWith(s, glow, rows, first, last, GlowPath::widest);
}

void applyGlow(const RenderSettings& s, float* buffer, int width, int height) {
    glowWith(s, buffer, width, height, GlowPath::widest);
}

void applyGlowBaseline(const RenderSettings& s, float* buffer, int width, int height) {
    glowWith(s, buffer, width, height, GlowPath::baseline);
}

void applyGlowReference(const RenderSettings& s, float* buffer, int width, int height) {
    glowWith(s, buffer, width, height, GlowPath::plain);
}
