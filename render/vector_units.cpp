/*
 * Each answer is kept in a function-local static, so the processor is asked on the first call
 * only, and C++ guarantees a single initialisation even when threads race.
 */
#include "render/vector_units.h"

bool processorHasAvx2() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

bool processorHasFma() {
#if defined(__GNUC__) && defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("fma");
    return have;
#else
    return false;
#endif
}

bool processorHasAvx512() {
#if defined(__GNUC__) && defined(__x86_64__)
    // One missing subset makes the whole answer false.
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    return have;
#else
    return false;
#endif
}
