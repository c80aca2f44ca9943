#include "host/smart_render.h"

#include "host/param_table.h"
#include "host/render_settings_builder.h"
#include "host/suites.h"
#include "render/frame_driver.h"
#include "render/vector_units.h"
#include "render/wide_intrinsics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// ---------------------------------------------------------------------------
// Check-out bookkeeping
// ---------------------------------------------------------------------------

// Every parameter and the input layer checked out for one smart render, and
// the means to check them in. The destructor checks in whatever is still
// out, so an exception leaving the command leaves nothing behind.
struct Checkouts {
    Checkouts(PF_InData* in_data, PF_SmartRenderExtra* extra) : in_data(in_data), extra(extra) {}
    ~Checkouts() { checkInAll(); }
    Checkouts(const Checkouts&) = delete;
    Checkouts& operator=(const Checkouts&) = delete;

    // Checks in every parameter still out (ascending index), then the input
    // layer; returns the layer check-in's error.
    PF_Err checkInAll()
    {
        for (int index = 0; index < param::count; ++index) {
            if (!paramOut[index]) continue;
            paramOut[index] = false;
            in_data->inter.checkin_param(in_data->effect_ref, &params[index]);
        }
        if (!layerOut) return PF_Err_NONE;
        layerOut = false;
        return extra->cb->checkin_layer_pixels(in_data->effect_ref, 0);
    }

    PF_InData* in_data;
    PF_SmartRenderExtra* extra;
    bool layerOut = false;
    std::array<PF_ParamDef, param::count> params{};
    std::array<bool, param::count> paramOut{};
};

// ---------------------------------------------------------------------------
// Pixel conversion
// ---------------------------------------------------------------------------

template <typename Channel>
Channel toChannel(double value, double scale)
{
    if constexpr (std::is_floating_point_v<Channel>) {
        return static_cast<Channel>(value);
    } else {
        return static_cast<Channel>(value * scale + 0.5);
    }
}

// Clamps to 0..1; NaN gives 0.
double unitClamp(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// One output row of `width` pixels from one work buffer row; `inRow` is the
// input row under it (null: nothing to place under it) and `inColumn0` the
// input column under output column 0. The rule, one pixel at a time.
template <typename Channel>
void convertRowPlain(Channel* out, const float* work, int width, const PF_EffectWorld* input,
                     const Channel* inRow, long long inColumn0, double scale)
{
    constexpr bool kFloat = std::is_floating_point_v<Channel>;
    for (int x = 0; x < width; ++x, work += 4, out += 4) {
        double r = work[0], g = work[1], b = work[2];
        const double a = work[3];
        double m = a < 1.0 ? a : 1.0;
        if (a != a) m = 0.0;  // NaN alpha draws nothing
        if (inRow) {
            const long long inX = inColumn0 + x;
            if (inX >= 0 && inX < input->width) {
                const Channel* in = inRow + inX * 4;
                const double ia = in[0] / scale;
                const double k = 1.0 - m;
                m = m + ia * k;
                r = r + in[1] / scale * ia * k;
                g = g + in[2] / scale * ia * k;
                b = b + in[3] / scale * ia * k;
            }
        }
        if (!(m > 0.0)) {
            out[0] = out[1] = out[2] = out[3] = Channel(0);
            continue;
        }
        const double inv = 1.0 / m;
        if constexpr (kFloat) {
            out[0] = static_cast<Channel>(m);
            out[1] = static_cast<Channel>(inv * r);
            out[2] = static_cast<Channel>(inv * g);
            out[3] = static_cast<Channel>(inv * b);
        } else {
            out[0] = toChannel<Channel>(m, scale);
            out[1] = toChannel<Channel>(unitClamp(inv * r), scale);
            out[2] = toChannel<Channel>(unitClamp(inv * g), scale);
            out[3] = toChannel<Channel>(unitClamp(inv * b), scale);
        }
    }
}

#if defined(__SSE2__)

// The rule of convertRowPlain() without an input below, two pixels at a
// time in the same double-precision steps, lane by lane: alpha limited to 1
// (NaN and alpha <= 0 give all zeros), colour times 1 / alpha, clamped to
// 0..1 for integer channels, then value x scale + 0.5 truncated. Stretches
// of empty pixels are written as zeros without arithmetic.
template <typename Channel>
void convertRowSse2(Channel* out, const float* work, int width, double scale)
{
    constexpr bool kFloat = std::is_floating_point_v<Channel>;
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d vscale = _mm_set1_pd(scale);
    const __m128d half = _mm_set1_pd(0.5);
    int x = 0;
    for (; x + 2 <= width; x += 2, work += 8, out += 8) {
        const __m128 p0 = _mm_loadu_ps(work);
        const __m128 p1 = _mm_loadu_ps(work + 4);
        const __m128 rg = _mm_unpacklo_ps(p0, p1);  // r0 r1 g0 g1
        const __m128 ba = _mm_unpackhi_ps(p0, p1);  // b0 b1 a0 a1
        const __m128d a = _mm_cvtps_pd(_mm_movehl_ps(ba, ba));
        // Lanes whose alpha is not above 0 (NaN included) come out as zeros.
        const __m128d empty = _mm_cmpngt_pd(a, zero);
        if (_mm_movemask_pd(empty) == 3) {
            std::memset(out, 0, 8 * sizeof(Channel));
            continue;
        }
        const __m128d r = _mm_cvtps_pd(rg);
        const __m128d g = _mm_cvtps_pd(_mm_movehl_ps(rg, rg));
        const __m128d b = _mm_cvtps_pd(ba);
        const __m128d m = _mm_min_pd(a, one);  // a < 1 ? a : 1
        const __m128d inv = _mm_div_pd(one, m);
        __m128d cr = _mm_mul_pd(inv, r);
        __m128d cg = _mm_mul_pd(inv, g);
        __m128d cb = _mm_mul_pd(inv, b);
        const __m128i keep0 = _mm_shuffle_epi32(_mm_castpd_si128(empty), _MM_SHUFFLE(0, 0, 0, 0));
        const __m128i keep1 = _mm_shuffle_epi32(_mm_castpd_si128(empty), _MM_SHUFFLE(2, 2, 2, 2));
        if constexpr (kFloat) {
            // a r g b of each pixel as floats.
            const __m128 fa = _mm_cvtpd_ps(m), fr = _mm_cvtpd_ps(cr);
            const __m128 fg = _mm_cvtpd_ps(cg), fb = _mm_cvtpd_ps(cb);
            const __m128 ar = _mm_unpacklo_ps(fa, fr);  // a0 r0 a1 r1
            const __m128 gb = _mm_unpacklo_ps(fg, fb);  // g0 b0 g1 b1
            const __m128 q0 = _mm_movelh_ps(ar, gb);
            const __m128 q1 = _mm_movehl_ps(gb, ar);
            _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_andnot_ps(_mm_castsi128_ps(keep0), q0));
            _mm_storeu_ps(reinterpret_cast<float*>(out) + 4,
                          _mm_andnot_ps(_mm_castsi128_ps(keep1), q1));
        } else {
            // unitClamp(): v > 0 ? min(v, 1) : 0, NaN giving 0.
            cr = _mm_min_pd(_mm_max_pd(cr, zero), one);
            cg = _mm_min_pd(_mm_max_pd(cg, zero), one);
            cb = _mm_min_pd(_mm_max_pd(cb, zero), one);
            const auto channel = [&](__m128d v) {
                return _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v, vscale), half));
            };
            const __m128i ar = _mm_unpacklo_epi32(channel(m), channel(cr));  // a0 r0 a1 r1
            const __m128i gb = _mm_unpacklo_epi32(channel(cg), channel(cb));  // g0 b0 g1 b1
            const __m128i q0 = _mm_andnot_si128(keep0, _mm_unpacklo_epi64(ar, gb));
            const __m128i q1 = _mm_andnot_si128(keep1, _mm_unpackhi_epi64(ar, gb));
            if constexpr (sizeof(Channel) == 1) {
                const __m128i words = _mm_packs_epi32(q0, q1);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
            } else {
                // 0..32768 does not fit a signed 16-bit pack: shift by 32768
                // into range, pack, and flip the top bit back.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i words = _mm_packs_epi32(_mm_sub_epi32(q0, bias), _mm_sub_epi32(q1, bias));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_xor_si128(words, _mm_set1_epi16(static_cast<short>(0x8000))));
            }
        }
    }
    if (x < width) convertRowPlain<Channel>(out, work, width - x, nullptr, nullptr, 0, scale);
}

#if defined(__GNUC__) && defined(__x86_64__)

// Four channel values as integers, value x scale + 0.5 truncated, each in
// a 32-bit lane.
__attribute__((target("avx2"))) inline __m128 scaledChannels(__m256d v, __m256d scale,
                                                             __m256d half)
{
    return _mm_castsi128_ps(_mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(v, scale), half)));
}

// convertRowSse2() four pixels at a time on 256-bit units: the same
// double-precision steps lane by lane, so the bytes are the same. Four
// empty pixels in a row are written as zeros without arithmetic.
template <typename Channel>
__attribute__((target("avx2"))) void convertRowAvx2(Channel* out, const float* work, int width,
                                                    double scale)
{
    constexpr bool kFloat = std::is_floating_point_v<Channel>;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d vscale = _mm256_set1_pd(scale);
    const __m256d half = _mm256_set1_pd(0.5);
    int x = 0;
    for (; x + 4 <= width; x += 4, work += 16, out += 16) {
        __m128 p0 = _mm_loadu_ps(work);
        __m128 p1 = _mm_loadu_ps(work + 4);
        __m128 p2 = _mm_loadu_ps(work + 8);
        __m128 p3 = _mm_loadu_ps(work + 12);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // now r, g, b, a of the four pixels
        const __m256d a = _mm256_cvtps_pd(p3);
        // Lanes whose alpha is not above 0 (NaN included) come out as zeros.
        const __m256d empty = _mm256_cmp_pd(a, zero, _CMP_NGT_UQ);
        if (_mm256_movemask_pd(empty) == 15) {
            std::memset(out, 0, 16 * sizeof(Channel));
            continue;
        }
        const __m256d m = _mm256_min_pd(a, one);  // a < 1 ? a : 1
        const __m256d inv = _mm256_div_pd(one, m);
        __m256d cr = _mm256_mul_pd(inv, _mm256_cvtps_pd(p0));
        __m256d cg = _mm256_mul_pd(inv, _mm256_cvtps_pd(p1));
        __m256d cb = _mm256_mul_pd(inv, _mm256_cvtps_pd(p2));
        // One all-ones 32-bit lane per empty pixel.
        const __m128i keep = _mm256_cvtpd_epi32(_mm256_and_pd(empty, _mm256_set1_pd(-1.0)));
        __m128 q0, q1, q2, q3;
        if constexpr (kFloat) {
            q0 = _mm256_cvtpd_ps(m);
            q1 = _mm256_cvtpd_ps(cr);
            q2 = _mm256_cvtpd_ps(cg);
            q3 = _mm256_cvtpd_ps(cb);
        } else {
            // unitClamp(): v > 0 ? min(v, 1) : 0, NaN giving 0.
            cr = _mm256_min_pd(_mm256_max_pd(cr, zero), one);
            cg = _mm256_min_pd(_mm256_max_pd(cg, zero), one);
            cb = _mm256_min_pd(_mm256_max_pd(cb, zero), one);
            q0 = scaledChannels(m, vscale, half);
            q1 = scaledChannels(cr, vscale, half);
            q2 = scaledChannels(cg, vscale, half);
            q3 = scaledChannels(cb, vscale, half);
        }
        // Empty pixels are all zeros.
        const __m128 gone = _mm_castsi128_ps(keep);
        q0 = _mm_andnot_ps(gone, q0);
        q1 = _mm_andnot_ps(gone, q1);
        q2 = _mm_andnot_ps(gone, q2);
        q3 = _mm_andnot_ps(gone, q3);
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);  // now pixels 0 to 3, each a r g b
        if constexpr (kFloat) {
            float* o = reinterpret_cast<float*>(out);
            _mm_storeu_ps(o, q0);
            _mm_storeu_ps(o + 4, q1);
            _mm_storeu_ps(o + 8, q2);
            _mm_storeu_ps(o + 12, q3);
        } else {
            const __m128i i0 = _mm_castps_si128(q0), i1 = _mm_castps_si128(q1);
            const __m128i i2 = _mm_castps_si128(q2), i3 = _mm_castps_si128(q3);
            if constexpr (sizeof(Channel) == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                 _mm_packus_epi16(_mm_packs_epi32(i0, i1), _mm_packs_epi32(i2, i3)));
            } else {
                // 0..32768 does not fit a signed 16-bit pack: shift by 32768
                // into range, pack, and flip the top bit back.
                const __m128i bias = _mm_set1_epi32(32768);
                const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
                const __m128i w0 = _mm_packs_epi32(_mm_sub_epi32(i0, bias), _mm_sub_epi32(i1, bias));
                const __m128i w1 = _mm_packs_epi32(_mm_sub_epi32(i2, bias), _mm_sub_epi32(i3, bias));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(w0, flip));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + 1, _mm_xor_si128(w1, flip));
            }
        }
    }
    if (x < width) convertRowSse2<Channel>(out, work, width - x, scale);
}

// Margin within which an 8-bit channel worked out in single precision may
// round differently from the double-precision rule: the float steps (one
// division, one product, one sum) stray from the double ones by less than
// 5e-5 of a channel step, so a value farther than this from a whole number
// truncates the same way in both.
constexpr float kByteRoundingMargin = 1.0f / 4096.0f;

// Lanes (all bits set) where `v` lies within `margin` of a whole number.
__attribute__((target("avx2"))) inline __m256 nearWhole(__m256 v, __m256 margin)
{
    const __m256 whole = _mm256_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 distance = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), _mm256_sub_ps(v, whole));
    return _mm256_cmp_ps(distance, margin, _CMP_LT_OQ);
}

// The 8-bit conversion eight pixels at a time, colour in single precision,
// each eight checked against kByteRoundingMargin: where any channel lies so
// near a whole number that the float steps could truncate differently,
// those eight pixels take the double-precision path, so the bytes are
// always the rule's. Alpha is found in single precision too, exactly (see
// below), and each pixel's four bytes are put together in a word by shifts.
// Eight empty pixels are written as zeros after one test. Needs FMA, which
// every processor with AVX2 also has.
__attribute__((target("avx2,fma"))) void convertRowBytesAvx2(std::uint8_t* out, const float* work,
                                                             int width)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 full = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 margin = _mm256_set1_ps(kByteRoundingMargin);
    const __m256 alphaLanes = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    // Pixels come out of the lane-wise transposes as 0 2 4 6 | 1 3 5 7.
    const __m256i order = _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0);
    int x = 0;
    for (; x + 8 <= width; x += 8, work += 32, out += 32) {
        __m256 v0 = _mm256_loadu_ps(work);  // pixels 0 and 1
        __m256 v1 = _mm256_loadu_ps(work + 8);
        __m256 v2 = _mm256_loadu_ps(work + 16);
        __m256 v3 = _mm256_loadu_ps(work + 24);
        const __m256 anyAlpha = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(v0, zero, _CMP_GT_OQ), _mm256_cmp_ps(v1, zero, _CMP_GT_OQ)),
            _mm256_or_ps(_mm256_cmp_ps(v2, zero, _CMP_GT_OQ), _mm256_cmp_ps(v3, zero, _CMP_GT_OQ)));
        if (_mm256_testz_ps(anyAlpha, alphaLanes)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_setzero_si256());
            continue;
        }
        // Per 128-bit lane: r, g, b, a of pixels 0 2 4 6 (low) and 1 3 5 7 (high).
        const __m256 t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpacklo_ps(v2, v3);
        const __m256 t2 = _mm256_unpackhi_ps(v0, v1), t3 = _mm256_unpackhi_ps(v2, v3);
        const __m256 r = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 g = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 b = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 a = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 drawn = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        const __m256 m = _mm256_min_ps(a, one);
        const __m256 vr = _mm256_add_ps(
            _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_div_ps(r, m), zero), one), full), half);
        const __m256 vg = _mm256_add_ps(
            _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_div_ps(g, m), zero), one), full), half);
        const __m256 vb = _mm256_add_ps(
            _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_div_ps(b, m), zero), one), full), half);
        // A drawn channel whose value lies within the margin of a whole
        // number sends the eight pixels to the double-precision path.
        const __m256 unsure = _mm256_or_ps(nearWhole(vr, margin),
                                           _mm256_or_ps(nearWhole(vg, margin), nearWhole(vb, margin)));
        if (!_mm256_testz_ps(unsure, drawn)) {
            convertRowAvx2<std::uint8_t>(out, work, 8, 255.0);
            continue;
        }
        // Alpha: the rule's alpha x 255 + 0.5 is exact in double precision,
        // and one fused step rounds that exact value to float once. The
        // rounding crosses a whole number only upwards onto it, which shows
        // as a whole float lying above the exact value: the fused
        // difference, exact in sign, tells those lanes, which take one less
        // (an all-ones lane is -1).
        const __m256 fa = _mm256_fmadd_ps(m, full, half);
        const __m256 whole = _mm256_cmp_ps(
            fa, _mm256_round_ps(fa, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _CMP_EQ_OQ);
        const __m256 above = _mm256_and_ps(
            whole, _mm256_cmp_ps(_mm256_fmsub_ps(m, full, _mm256_sub_ps(fa, half)), zero, _CMP_LT_OQ));
        const __m256i ia = _mm256_add_epi32(_mm256_cvttps_epi32(fa), _mm256_castps_si256(above));
        const __m256i ir = _mm256_cvttps_epi32(vr);
        const __m256i ig = _mm256_cvttps_epi32(vg), ib = _mm256_cvttps_epi32(vb);
        // Each pixel's four bytes in one word, A first in memory; empty
        // pixels all zeros.
        const __m256i words = _mm256_and_si256(
            _mm256_castps_si256(drawn),
            _mm256_or_si256(_mm256_or_si256(ia, _mm256_slli_epi32(ir, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(ig, 16), _mm256_slli_epi32(ib, 24))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutevar8x32_epi32(words, order));
    }
    if (x < width) convertRowAvx2<std::uint8_t>(out, work, width - x, 255.0);
}

VIREL_WIDE_INTRINSICS_BEGIN

// The lanes where `v` lies within `margin` of a whole number.
__attribute__((target("avx512f"))) inline __mmask16 nearWhole512(__m512 v, __m512 margin)
{
    const __m512 whole = _mm512_roundscale_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(v, whole)), margin, _CMP_LT_OQ);
}

// convertRowBytesAvx2() sixteen pixels at a time on 512-bit units, with the
// same single-precision colour and alpha steps, the same check and the same
// double-precision fallback, so the bytes are the same.
__attribute__((target("avx512f,avx512bw"))) void convertRowBytesAvx512(std::uint8_t* out,
                                                                      const float* work,
                                                                      int width)
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 full = _mm512_set1_ps(255.0f);
    const __m512 half = _mm512_set1_ps(0.5f);
    const __m512 margin = _mm512_set1_ps(kByteRoundingMargin);
    constexpr __mmask16 kAlphaLanes = 0x8888;
    // After the lane-wise transposes, lane k of each 128-bit quarter q holds
    // pixel 4q + k; output pixel j comes from lane (j % 4) * 4 + j / 4.
    const __m512i order =
        _mm512_set_epi32(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
    int x = 0;
    for (; x + 16 <= width; x += 16, work += 64, out += 64) {
        const __m512 v0 = _mm512_loadu_ps(work);  // pixels 0 to 3
        const __m512 v1 = _mm512_loadu_ps(work + 16);
        const __m512 v2 = _mm512_loadu_ps(work + 32);
        const __m512 v3 = _mm512_loadu_ps(work + 48);
        const __mmask16 anyAlpha =
            (_mm512_cmp_ps_mask(v0, zero, _CMP_GT_OQ) | _mm512_cmp_ps_mask(v1, zero, _CMP_GT_OQ) |
             _mm512_cmp_ps_mask(v2, zero, _CMP_GT_OQ) | _mm512_cmp_ps_mask(v3, zero, _CMP_GT_OQ)) &
            kAlphaLanes;
        if (anyAlpha == 0) {
            _mm512_storeu_si512(out, _mm512_setzero_si512());
            continue;
        }
        const __m512 t0 = _mm512_unpacklo_ps(v0, v1), t1 = _mm512_unpacklo_ps(v2, v3);
        const __m512 t2 = _mm512_unpackhi_ps(v0, v1), t3 = _mm512_unpackhi_ps(v2, v3);
        const __m512 r = _mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 g = _mm512_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        const __m512 b = _mm512_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m512 a = _mm512_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __mmask16 drawn = _mm512_cmp_ps_mask(a, zero, _CMP_GT_OQ);
        const __m512 m = _mm512_min_ps(a, one);
        const __m512 vr = _mm512_add_ps(
            _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(_mm512_div_ps(r, m), zero), one), full), half);
        const __m512 vg = _mm512_add_ps(
            _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(_mm512_div_ps(g, m), zero), one), full), half);
        const __m512 vb = _mm512_add_ps(
            _mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(_mm512_div_ps(b, m), zero), one), full), half);
        if ((nearWhole512(vr, margin) | nearWhole512(vg, margin) | nearWhole512(vb, margin)) &
            drawn) {
            convertRowAvx2<std::uint8_t>(out, work, 16, 255.0);
            continue;
        }
        // Alpha: the rule's alpha x 255 + 0.5 is exact in double precision,
        // and one fused step rounds that exact value to float once. The
        // rounding crosses a whole number only upwards onto it, which shows
        // as a whole float lying above the exact value: the fused
        // difference, exact in sign, tells those lanes, which take one less.
        const __m512 fa = _mm512_fmadd_ps(m, full, half);
        const __mmask16 whole = _mm512_cmp_ps_mask(
            fa, _mm512_roundscale_ps(fa, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _CMP_EQ_OQ);
        const __mmask16 above = _mm512_mask_cmp_ps_mask(
            whole, _mm512_fmsub_ps(m, full, _mm512_sub_ps(fa, half)), zero, _CMP_LT_OQ);
        const __m512i ta = _mm512_cvttps_epi32(fa);
        const __m512i qa =
            _mm512_maskz_mov_epi32(drawn, _mm512_mask_sub_epi32(ta, above, ta, _mm512_set1_epi32(1)));
        const __m512i qr = _mm512_maskz_mov_epi32(drawn, _mm512_cvttps_epi32(vr));
        const __m512i qg = _mm512_maskz_mov_epi32(drawn, _mm512_cvttps_epi32(vg));
        const __m512i qb = _mm512_maskz_mov_epi32(drawn, _mm512_cvttps_epi32(vb));
        // Each pixel's four bytes in one word, A first in memory.
        const __m512i words = _mm512_or_si512(
            _mm512_or_si512(qa, _mm512_slli_epi32(qr, 8)),
            _mm512_or_si512(_mm512_slli_epi32(qg, 16), _mm512_slli_epi32(qb, 24)));
        _mm512_storeu_si512(out, _mm512_permutexvar_epi32(order, words));
    }
    if (x < width) convertRowBytesAvx2(out, work, width - x);
}

VIREL_WIDE_INTRINSICS_END

#endif  // __GNUC__ && __x86_64__

#endif  // __SSE2__

// Converts output rows first..last from `rows`, which holds those rows of
// the work buffer (row `first` at its start).
template <typename Channel>
void convertRows(PF_EffectWorld& output, const PF_EffectWorld* input, const float* rows,
                 int width, int first, int last, double scale, bool composite, ConvertUnits units)
{
    const bool underlay = composite && input != nullptr && input->data != nullptr;
    for (int y = first; y <= last; ++y) {
        auto* out = reinterpret_cast<Channel*>(static_cast<std::uint8_t*>(output.data)
                                               + static_cast<std::ptrdiff_t>(y) * output.rowbytes);
        const float* work =
            rows + static_cast<std::size_t>(y - first) * static_cast<std::size_t>(width) * 4;

        const Channel* inRow = nullptr;
        long long inColumn0 = 0;
        if (underlay) {
            const long long inY = static_cast<long long>(output.origin_y) + y - input->origin_y;
            if (inY >= 0 && inY < input->height) {
                inRow = reinterpret_cast<const Channel*>(
                    static_cast<const std::uint8_t*>(input->data)
                    + static_cast<std::ptrdiff_t>(inY) * input->rowbytes);
                inColumn0 = static_cast<long long>(output.origin_x) - input->origin_x;
            }
        }

#if defined(__GNUC__) && defined(__x86_64__)
        const bool wide = units == ConvertUnits::avx2 || units == ConvertUnits::widest;
        if (!inRow && wide && processorHasAvx2()) {
            if constexpr (sizeof(Channel) == 1) {
                if (units == ConvertUnits::widest && processorHasAvx512()) {
                    convertRowBytesAvx512(out, work, width);
                } else if (processorHasFma()) {
                    convertRowBytesAvx2(out, work, width);
                } else {
                    convertRowAvx2<std::uint8_t>(out, work, width, 255.0);
                }
            } else {
                convertRowAvx2<Channel>(out, work, width, scale);
            }
            continue;
        }
#endif
#if defined(__SSE2__)
        if (!inRow && units != ConvertUnits::rule) {
            convertRowSse2<Channel>(out, work, width, scale);
            continue;
        }
#endif
        convertRowPlain<Channel>(out, work, width, input, inRow, inColumn0, scale);
    }
}

// The work buffer's float count, refusing sizes the allocator cannot hold.
std::size_t workBufferFloats(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t limit = std::vector<float>().max_size();
    if (h > limit / 4 / w) throw std::length_error("work buffer too large");
    return w * h * 4;
}

// The frame's work buffer. A frame step that is handed it zero-filled gets
// it from calloc. The effect's own frame driver clears every band just
// before it draws into it, so its buffer needs no clearing of its own: it
// comes from malloc, which after the first frames hands back the block the
// previous frame freed, without faulting in or zeroing a frame's worth of
// fresh pages (33 MB at 1920x1080 for frames with glow).
class WorkBuffer {
public:
    enum class Fill { zeroed, clearedByDriver };
    WorkBuffer(std::size_t floats, Fill fill)
    {
        const std::size_t count = floats == 0 ? 1 : floats;
        data_ = static_cast<float*>(fill == Fill::zeroed ? std::calloc(count, sizeof(float))
                                                         : std::malloc(count * sizeof(float)));
        if (!data_) throw std::bad_alloc();
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer() { std::free(data_); }
    float* get() const { return data_; }

private:
    float* data_ = nullptr;
};

bool isSupportedFormat(PF_PixelFormat format)
{
    return format == PF_PixelFormat_ARGB32 || format == PF_PixelFormat_ARGB64
           || format == PF_PixelFormat_ARGB128;
}

double ratio(const PF_RationalScale& scale)
{
    return static_cast<double>(scale.num) / static_cast<double>(scale.den);
}

}  // namespace

bool isValueCarryingParam(int index)
{
    if (index < 1 || index >= param::count) return false;
    const ParamKind kind = paramSpecs()[static_cast<std::size_t>(index - 1)].kind;
    return kind != ParamKind::groupStart && kind != ParamKind::groupEnd
           && kind != ParamKind::button;
}

namespace {

// Converts output rows first..last from `rows` (see convertRows()).
bool convertWith(PF_PixelFormat format, PF_EffectWorld& output, const PF_EffectWorld* input,
                 const float* rows, int width, int first, int last, bool composite,
                 ConvertUnits units)
{
    switch (format) {
    case PF_PixelFormat_ARGB32:
        convertRows<std::uint8_t>(output, input, rows, width, first, last, 255.0, composite, units);
        return true;
    case PF_PixelFormat_ARGB64:
        convertRows<std::uint16_t>(output, input, rows, width, first, last, 32768.0, composite,
                                   units);
        return true;
    case PF_PixelFormat_ARGB128:
        convertRows<float>(output, input, rows, width, first, last, 1.0, composite, units);
        return true;
    default:
        return false;
    }
}

}  // namespace

bool convertWorkBuffer(PF_PixelFormat format, PF_EffectWorld& output, const PF_EffectWorld* input,
                       const float* buffer, int width, int height, bool composite)
{
    return convertWith(format, output, input, buffer, width, 0, height - 1, composite,
                       ConvertUnits::widest);
}

bool convertWorkBufferReference(PF_PixelFormat format, PF_EffectWorld& output,
                                const PF_EffectWorld* input, const float* buffer, int width,
                                int height, bool composite)
{
    return convertWith(format, output, input, buffer, width, 0, height - 1, composite,
                       ConvertUnits::rule);
}

bool convertWorkBufferOn(ConvertUnits units, PF_PixelFormat format, PF_EffectWorld& output,
                         const PF_EffectWorld* input, const float* buffer, int width, int height,
                         bool composite)
{
    return convertWith(format, output, input, buffer, width, 0, height - 1, composite, units);
}

void drawEffectFrame(const SmartFrame& frame, float* buffer, int width, int height)
{
    BuiltRenderSettings built =
        buildRenderSettings(frame.in_data, frame.params, frame.output, frame.timeSeconds,
                            frame.scaledLayerWidth, frame.downsampleX, frame.downsampleY);
    renderFrame(built.settings, buffer, width, height);
}

namespace {

// Where a frame's pixels go: the output world in its format, and the input
// layer placed under it when `composite` is set.
struct FrameTarget {
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    PF_EffectWorld* output = nullptr;
    const PF_EffectWorld* input = nullptr;
    bool composite = false;
};

// Draws the frame with `draw` into a work buffer of the frame's size, then
// converts the whole buffer.
void drawAndConvert(const SmartFrame& frame, const FrameTarget& target, FrameDrawer draw)
{
    const int width = target.output->width;
    const int height = target.output->height;
    const WorkBuffer workBuffer(workBufferFloats(width, height), WorkBuffer::Fill::zeroed);
    draw(frame, workBuffer.get(), width, height);
    convertWorkBuffer(target.format, *target.output, target.input, workBuffer.get(), width, height,
                      target.composite);
}

// The effect's frame, converted into the output band by band as the frame
// driver finishes each band. Frames without glow need a work buffer of one
// band, which stays in cache, so they neither allocate nor stream through a
// buffer of the frame's size; the others use one of the frame's size. The
// output is the same as from converting the whole buffer at the end.
void renderEffectFrame(const SmartFrame& frame, const FrameTarget& target)
{
    BuiltRenderSettings built =
        buildRenderSettings(frame.in_data, frame.params, frame.output, frame.timeSeconds,
                            frame.scaledLayerWidth, frame.downsampleX, frame.downsampleY);
    const int width = target.output->width;
    const int height = target.output->height;
    // A frame whose whole buffer would be too large is refused whatever
    // part of it is held at once.
    workBufferFloats(width, height);
    const WorkBuffer workBuffer(
        workBufferFloats(width, frameBufferRows(built.settings, width, height)),
        WorkBuffer::Fill::clearedByDriver);
    renderFrameInBands(built.settings, workBuffer.get(), width, height,
                       [&](float* rows, int first, int last) {
                           convertWith(target.format, *target.output, target.input, rows, width,
                                       first, last, target.composite, ConvertUnits::widest);
                       });
}

// The command with `step` drawing the checked-out frame into its target.
template <typename Step>
PF_Err smartRenderSteps(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                        Step step)
{
    if (!in_data || !extra || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;
    Checkouts checkouts(in_data, extra);

    PF_EffectWorld* input = nullptr;
    checkouts.layerOut = true;  // checked in again even when the check-out fails
    if (PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input)) {
        checkouts.checkInAll();
        return err;
    }
    PF_EffectWorld* output = nullptr;
    if (PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output)) {
        checkouts.checkInAll();
        return err;
    }
    if (!output) {
        checkouts.checkInAll();
        return PF_Err_NONE;
    }

    PF_Err result = PF_Err_NONE;
    for (int index = 1; index < param::count; ++index) {
        if (!isValueCarryingParam(index)) continue;
        const PF_Err err = in_data->inter.checkout_param(
            in_data->effect_ref, index, in_data->current_time, in_data->time_step,
            in_data->time_scale, &checkouts.params[index]);
        if (err) {
            result = PF_Err_INTERNAL_STRUCT_DAMAGED;
        } else {
            checkouts.paramOut[index] = true;
        }
    }

    {
        ScopedWorldSuite worldSuite(in_data, out_data, kPFWorldSuite, kPFWorldSuiteVersion2);
        PF_PixelFormat format = PF_PixelFormat_INVALID;
        if (result == PF_Err_NONE) result = worldSuite->PF_GetPixelFormat(output, &format);
        // A format the conversion cannot write is refused before any work;
        // the output stays untouched.
        if (result == PF_Err_NONE && !isSupportedFormat(format)) result = PF_Err_BAD_CALLBACK_PARAM;
        if (result == PF_Err_NONE) {
            SmartFrame frame;
            std::array<PF_ParamDef*, param::count> params{};
            for (int index = 1; index < param::count; ++index) {
                if (checkouts.paramOut[index]) params[index] = &checkouts.params[index];
            }
            frame.in_data = in_data;
            frame.params = params.data();
            frame.output = output;
            frame.downsampleX = ratio(in_data->downsample_x);
            frame.downsampleY = ratio(in_data->downsample_y);
            frame.scaledLayerWidth = in_data->width * frame.downsampleX;
            frame.timeSeconds =
                static_cast<double>(in_data->current_time) / static_cast<double>(in_data->time_scale);

            FrameTarget target;
            target.format = format;
            target.output = output;
            target.input = input;
            target.composite = checkouts.params[param::showBackground].u.bd.value == 0
                               && checkouts.params[param::compositeOnOriginal].u.bd.value != 0
                               && input != nullptr;
            step(frame, target);
        }
    }

    const PF_Err checkin = checkouts.checkInAll();
    return result != PF_Err_NONE ? result : checkin;
}

}  // namespace

PF_Err smartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra)
{
    return smartRenderSteps(in_data, out_data, extra, renderEffectFrame);
}

PF_Err smartRenderWith(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                       FrameDrawer draw)
{
    return smartRenderSteps(in_data, out_data, extra,
                            [draw](const SmartFrame& frame, const FrameTarget& target) {
                                drawAndConvert(frame, target, draw);
                            });
}
