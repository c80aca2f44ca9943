#include "render/glow_blur.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/vector_units.h"
#include "render/wide_intrinsics.h"

namespace {

constexpr std::size_t kChannels = 4;

// The running sum's start: the window of item 0, items beyond the edge
// repeating the edge items.
struct WindowStart {
    double inv;          // 1 / window size
    std::int64_t inside; // items of the window at or after item 1 that lie inside
    double firstCopies;  // copies of item 0
    double lastCopies;   // copies of item n - 1 beyond the edge
};

WindowStart windowStart(std::int64_t n, std::int64_t r) {
    const std::int64_t inside = std::min(r, n - 1);
    return {1.0 / static_cast<double>(2 * r + 1), inside, static_cast<double>(r + 1),
            static_cast<double>(r - inside)};
}

// Box blur of `n` items of `lanes` floats each, with radius r and the edge
// items repeated: the window of item x holds items x - r .. x + r, clamped.
// `in(k)` and `out(k)` point at the lanes of item k; `lanes` is a count or
// a std::integral_constant, which lets a row's four channels unroll. The
// sums are updated by one item in and one out per step; `sum` is scratch.
template <typename Lanes, typename In, typename Out>
void boxBlur(std::int64_t n, std::int64_t r, Lanes lanes, In in, Out out,
             std::vector<double>& sum) {
    const WindowStart w = windowStart(n, r);
    sum.assign(lanes, 0.0);
    for (std::size_t c = 0; c < lanes; ++c) sum[c] = w.firstCopies * in(0)[c];
    for (std::int64_t k = 1; k <= w.inside; ++k) {
        const float* item = in(k);
        for (std::size_t c = 0; c < lanes; ++c) sum[c] += item[c];
    }
    const float* last = in(n - 1);
    for (std::size_t c = 0; c < lanes; ++c) sum[c] += w.lastCopies * last[c];

    for (std::int64_t x = 0; x < n; ++x) {
        float* o = out(x);
        for (std::size_t c = 0; c < lanes; ++c) o[c] = static_cast<float>(sum[c] * w.inv);
        const float* add = in(std::min(x + r + 1, n - 1));
        const float* sub = in(std::max(x - r, std::int64_t{0}));
        for (std::size_t c = 0; c < lanes; ++c) sum[c] += static_cast<double>(add[c]) - sub[c];
    }
}

// Horizontal box blur of row y of `src` into `dst`.
void blurRow(const float* src, float* dst, int columns, int y, std::int64_t r,
             std::vector<double>& sum) {
    const float* in = src + static_cast<std::size_t>(y) * columns * kChannels;
    float* outRow = dst + static_cast<std::size_t>(y) * columns * kChannels;
    boxBlur(
        columns, r, std::integral_constant<std::size_t, kChannels>{},
        [&](std::int64_t k) { return in + k * kChannels; },
        [&](std::int64_t k) { return outRow + k * kChannels; }, sum);
}

// Vertical box blur of columns lanes first..first + count - 1 of every row
// of `src` into `dst`, all those lanes at once so that memory is read row by
// row whatever the radius.
void blurColumnLanes(const float* src, float* dst, int columns, int rows, std::size_t first,
                     std::size_t count, std::int64_t r, std::vector<double>& sum) {
    const std::size_t rowLen = static_cast<std::size_t>(columns) * kChannels;
    boxBlur(
        rows, r, count, [&](std::int64_t k) { return src + k * rowLen + first; },
        [&](std::int64_t k) { return dst + k * rowLen + first; }, sum);
}

void blurRoundBaseline(std::vector<float>& cells, std::vector<float>& temp, int columns, int rows,
                       std::int64_t r, std::vector<double>& sum) {
    for (int y = 0; y < rows; ++y) blurRow(cells.data(), temp.data(), columns, y, r, sum);
    blurColumnLanes(temp.data(), cells.data(), columns, rows, 0,
                    static_cast<std::size_t>(columns) * kChannels, r, sum);
}

#if defined(__GNUC__) && defined(__x86_64__)

VIREL_WIDE_INTRINSICS_BEGIN

// The four channels of one item of each of two rows, widened to doubles.
__attribute__((target("avx512f"))) inline __m512d itemPairAvx512(const float* row0,
                                                                 const float* row1,
                                                                 std::int64_t k) {
    const std::size_t at = static_cast<std::size_t>(k) * kChannels;
    return _mm512_cvtps_pd(_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row0 + at)),
                                                _mm_loadu_ps(row1 + at), 1));
}

// Eight floats at `p`, widened to doubles.
__attribute__((target("avx512f"))) inline __m512d lanesAvx512(const float* p) {
    return _mm512_cvtps_pd(_mm256_loadu_ps(p));
}

// boxBlur() of two rows at once, the four channels of row y in the low
// half of each vector and those of row y + 1 in the high half.
__attribute__((target("avx512f"))) void blurRowPairAvx512(const float* src, float* dst,
                                                          int columns, int y, std::int64_t r) {
    const std::size_t rowLen = static_cast<std::size_t>(columns) * kChannels;
    const float* in0 = src + static_cast<std::size_t>(y) * rowLen;
    const float* in1 = in0 + rowLen;
    float* out0 = dst + static_cast<std::size_t>(y) * rowLen;
    float* out1 = out0 + rowLen;
    const std::int64_t n = columns;
    const WindowStart w = windowStart(n, r);
    __m512d sum = _mm512_mul_pd(_mm512_set1_pd(w.firstCopies), itemPairAvx512(in0, in1, 0));
    for (std::int64_t k = 1; k <= w.inside; ++k) sum = _mm512_add_pd(sum, itemPairAvx512(in0, in1, k));
    sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_set1_pd(w.lastCopies), itemPairAvx512(in0, in1, n - 1)));
    const __m512d inv = _mm512_set1_pd(w.inv);
    for (std::int64_t x = 0; x < n; ++x) {
        const __m256 o = _mm512_cvtpd_ps(_mm512_mul_pd(sum, inv));
        const std::size_t at = static_cast<std::size_t>(x) * kChannels;
        _mm_storeu_ps(out0 + at, _mm256_castps256_ps128(o));
        _mm_storeu_ps(out1 + at, _mm256_extractf128_ps(o, 1));
        const __m512d add = itemPairAvx512(in0, in1, std::min(x + r + 1, n - 1));
        const __m512d sub = itemPairAvx512(in0, in1, std::max(x - r, std::int64_t{0}));
        sum = _mm512_add_pd(sum, _mm512_sub_pd(add, sub));
    }
}

// boxBlur() down 16 lanes of every row, first..first + 15, their running
// sums held in two vectors.
__attribute__((target("avx512f"))) void blurColumnStripAvx512(const float* src, float* dst,
                                                              int columns, int rows,
                                                              std::size_t first, std::int64_t r) {
    const std::size_t rowLen = static_cast<std::size_t>(columns) * kChannels;
    const float* strip = src + first;
    const auto at = [&](std::int64_t k) { return strip + static_cast<std::size_t>(k) * rowLen; };
    const std::int64_t n = rows;
    const WindowStart w = windowStart(n, r);
    const __m512d firstCopies = _mm512_set1_pd(w.firstCopies);
    const __m512d lastCopies = _mm512_set1_pd(w.lastCopies);
    __m512d sumLo = _mm512_mul_pd(firstCopies, lanesAvx512(at(0)));
    __m512d sumHi = _mm512_mul_pd(firstCopies, lanesAvx512(at(0) + 8));
    for (std::int64_t k = 1; k <= w.inside; ++k) {
        sumLo = _mm512_add_pd(sumLo, lanesAvx512(at(k)));
        sumHi = _mm512_add_pd(sumHi, lanesAvx512(at(k) + 8));
    }
    sumLo = _mm512_add_pd(sumLo, _mm512_mul_pd(lastCopies, lanesAvx512(at(n - 1))));
    sumHi = _mm512_add_pd(sumHi, _mm512_mul_pd(lastCopies, lanesAvx512(at(n - 1) + 8)));
    const __m512d inv = _mm512_set1_pd(w.inv);
    for (std::int64_t x = 0; x < n; ++x) {
        float* o = dst + static_cast<std::size_t>(x) * rowLen + first;
        _mm256_storeu_ps(o, _mm512_cvtpd_ps(_mm512_mul_pd(sumLo, inv)));
        _mm256_storeu_ps(o + 8, _mm512_cvtpd_ps(_mm512_mul_pd(sumHi, inv)));
        const std::int64_t a = std::min(x + r + 1, n - 1);
        const std::int64_t s = std::max(x - r, std::int64_t{0});
        sumLo = _mm512_add_pd(sumLo, _mm512_sub_pd(lanesAvx512(at(a)), lanesAvx512(at(s))));
        sumHi = _mm512_add_pd(sumHi, _mm512_sub_pd(lanesAvx512(at(a) + 8), lanesAvx512(at(s) + 8)));
    }
}

VIREL_WIDE_INTRINSICS_END

void blurRoundAvx512(std::vector<float>& cells, std::vector<float>& temp, int columns, int rows,
                     std::int64_t r, std::vector<double>& sum) {
    int y = 0;
    for (; y + 2 <= rows; y += 2) blurRowPairAvx512(cells.data(), temp.data(), columns, y, r);
    if (y < rows) blurRow(cells.data(), temp.data(), columns, y, r, sum);
    const std::size_t rowLen = static_cast<std::size_t>(columns) * kChannels;
    std::size_t c = 0;
    for (; c + 16 <= rowLen; c += 16) {
        blurColumnStripAvx512(temp.data(), cells.data(), columns, rows, c, r);
    }
    if (c < rowLen) blurColumnLanes(temp.data(), cells.data(), columns, rows, c, rowLen - c, r, sum);
}

#endif  // __GNUC__ && __x86_64__

}  // namespace

void blurCells(std::vector<float>& cells, int columns, int rows, std::int64_t radius, int rounds,
               BlurUnits units) {
    if (cells.empty()) return;
    std::vector<float> temp(cells.size(), 0.0f);
    std::vector<double> sum;
#if defined(__GNUC__) && defined(__x86_64__)
    if (units == BlurUnits::widest && processorHasAvx512()) {
        for (int round = 0; round < rounds; ++round) {
            blurRoundAvx512(cells, temp, columns, rows, radius, sum);
        }
        return;
    }
#endif
    (void)units;
    for (int round = 0; round < rounds; ++round) {
        blurRoundBaseline(cells, temp, columns, rows, radius, sum);
    }
}
