#pragma once

// Exact Euclidean distance transform of a binary mask, as two passes of the
// one-dimensional lower envelope of parabolas (Felzenszwalb and
// Huttenlocher): linear in the number of cells.

#include <cstdint>
#include <span>
#include <vector>

// squaredDistanceTransform1d()
//
// Replaces f[0 * stride], f[1 * stride], ..., f[(n - 1) * stride] by
// min over q of (p - q)^2 + f[q], in 64-bit doubles. `scratch` is resized as
// needed and may be reused between calls. Integer-valued input up to about
// 1e15 gives exact integer results.
void squaredDistanceTransform1d(double* f, std::size_t n, std::size_t stride, std::vector<double>& scratch);

// distanceField()
//
// Returns, for each cell of the `columns` x `rows` row-major `inside` mask
// (non-zero = inside), the Euclidean distance in cells from its centre to the
// nearest outside cell centre, as 32-bit floats. The grid counts as padded by
// one outside cell on every side, so a cell next to the edge or to an outside
// cell has distance 1 and outside cells have 0.
std::vector<float> distanceField(std::span<const std::uint8_t> inside, std::int32_t columns, std::int32_t rows);
