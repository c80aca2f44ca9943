#pragma once

// Brackets code that uses the 512-bit intrinsics. GCC 12 takes the
// undefined pass-through lanes inside those intrinsics for uninitialised
// reads and warns at every use; the brackets silence that warning there
// and nowhere else.
//
//   VIREL_WIDE_INTRINSICS_BEGIN
//   __attribute__((target("avx512f"))) void kernel(...) { ... }
//   VIREL_WIDE_INTRINSICS_END

#if defined(__GNUC__) && !defined(__clang__)
#define VIREL_WIDE_INTRINSICS_BEGIN                                  \
    _Pragma("GCC diagnostic push")                                   \
    _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")      \
    _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")
#define VIREL_WIDE_INTRINSICS_END _Pragma("GCC diagnostic pop")
#else
#define VIREL_WIDE_INTRINSICS_BEGIN
#define VIREL_WIDE_INTRINSICS_END
#endif
