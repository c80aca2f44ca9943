#pragma once

// Small numeric helpers shared by the artwork preparation passes.

#include <cmath>
#include <cstdint>
#include <limits>

// toInt32()
//
// Converts an integral-valued float (the result of trunc, floor, ceil or
// round) to a 32-bit integer. A value outside the 32-bit range, or NaN, gives
// the smallest 32-bit integer, as the x86 conversion instruction does, so the
// result never depends on undefined behaviour.
inline std::int32_t toInt32(float value)
{
    constexpr float kLimit = 2147483648.0f;  // 2^31, exactly representable
    if (!(value >= -kLimit && value < kLimit)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// floatLess()
//
// A strict weak order on floats for sorting and selection: the usual order,
// with every NaN after every number. Sorting stored values with plain `<`
// would be undefined behaviour as soon as a blob carries a NaN.
inline bool floatLess(float a, float b)
{
    if (std::isnan(a)) {
        return false;
    }
    return std::isnan(b) || a < b;
}
