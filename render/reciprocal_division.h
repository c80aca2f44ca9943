#pragma once

// Many numbers divided by one divisor on the wide units, without the
// divider. The dot kernels divide every ring pixel's distance by the dot's
// edge width, and the divider takes as long for one vector of quotients as
// the multiply-add units take for a dozen steps.
//
// With y the correctly rounded reciprocal of the divisor d (1.0 / d):
//   - q0 = n * y lies within one and a half units in the last place of
//     n / d;
//   - one fused correction, q1 = q0 + (n - d * q0) * y, leaves an error far
//     below a hundredth of a unit before its rounding, so q1 is one of the
//     two doubles on either side of n / d;
//   - from such a q1 a second correction gives the correctly rounded n / d
//     itself (Markstein's theorem), with the remainder n - d * q1 exact in
//     the fused operation.
// So every lane holds the very double that n / d gives, provided nothing
// overflows or underflows on the way: d finite and positive with a normal
// reciprocal, n finite and the quotients far from the subnormal range.
// The dot kernels keep to that: their edge widths lie between 0.5 and the
// finite reach they decide on, their distances below that reach.

#if defined(__GNUC__) && defined(__x86_64__)

#include <immintrin.h>

__attribute__((target("avx512f"))) inline __m512d divideWithReciprocal(__m512d n, __m512d d,
                                                                        __m512d y) {
    const __m512d q0 = _mm512_mul_pd(n, y);
    const __m512d q1 = _mm512_fmadd_pd(_mm512_fnmadd_pd(d, q0, n), y, q0);
    return _mm512_fmadd_pd(_mm512_fnmadd_pd(d, q1, n), y, q1);
}

__attribute__((target("avx2,fma"))) inline __m256d divideWithReciprocal(__m256d n, __m256d d,
                                                                         __m256d y) {
    const __m256d q0 = _mm256_mul_pd(n, y);
    const __m256d q1 = _mm256_fmadd_pd(_mm256_fnmadd_pd(d, q0, n), y, q0);
    return _mm256_fmadd_pd(_mm256_fnmadd_pd(d, q1, n), y, q1);
}

#endif  // __GNUC__ && __x86_64__
