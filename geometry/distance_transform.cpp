#include "geometry/distance_transform.h"

#include <algorithm>
#include <cmath>

namespace {

// Squared distance given to inside cells before the transform: larger than
// any squared distance a grid can hold, small enough that sums stay finite.
constexpr double kInsideSeed = 1e20;
// Envelope boundaries before the first and after the last parabola.
constexpr double kEnvelopeLow = -1e30;
constexpr double kEnvelopeHigh = 1e30;
// Columns are transformed in blocks of this many, copied out side by side, so
// that the column pass reads whole cache lines of the row-major buffer.
constexpr std::size_t kColumnBlock = 16;

}  // namespace

void squaredDistanceTransform1d(double* f, std::size_t n, std::size_t stride, std::vector<double>& scratch) {
    if (n == 0) return;
    // scratch holds: values (n), vertices (n), boundaries (n + 1).
    scratch.resize(3 * n + 1);
    double* values = scratch.data();
    double* vertex = values + n;
    double* boundary = vertex + n;
    for (std::size_t q = 0; q < n; ++q) values[q] = f[q * stride];

    std::size_t k = 0;
    vertex[0] = 0.0;
    boundary[0] = kEnvelopeLow;
    boundary[1] = kEnvelopeHigh;
    for (std::size_t q = 1; q < n; ++q) {
        const double dq = static_cast<double>(q);
        double s;
        for (;;) {
            const double v = vertex[k];
            const std::size_t vi = static_cast<std::size_t>(v);
            s = ((values[q] + dq * dq) - (values[vi] + v * v)) / (2.0 * dq - 2.0 * v);
            if (s > boundary[k] || k == 0) break;
            --k;
        }
        // With k == 0 and s <= boundary[0] the new parabola replaces the first.
        if (s <= boundary[k]) {
            vertex[0] = dq;
            boundary[0] = kEnvelopeLow;
            boundary[1] = kEnvelopeHigh;
            continue;
        }
        ++k;
        vertex[k] = dq;
        boundary[k] = s;
        boundary[k + 1] = kEnvelopeHigh;
    }

    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        const double dq = static_cast<double>(q);
        while (boundary[k + 1] < dq) ++k;
        const double d = dq - vertex[k];
        f[q * stride] = d * d + values[static_cast<std::size_t>(vertex[k])];
    }
}

std::vector<float> distanceField(std::span<const std::uint8_t> inside, std::int32_t columns, std::int32_t rows) {
    std::vector<float> field;
    if (columns <= 0 || rows <= 0) return field;
    const std::size_t c = static_cast<std::size_t>(columns);
    const std::size_t r = static_cast<std::size_t>(rows);
    const std::size_t pc = c + 2;
    const std::size_t pr = r + 2;

    std::vector<double> grid(pc * pr, 0.0);
    for (std::size_t row = 0; row < r; ++row) {
        for (std::size_t col = 0; col < c; ++col) {
            if (inside[row * c + col]) grid[(row + 1) * pc + col + 1] = kInsideSeed;
        }
    }

    std::vector<double> scratch;
    // A grid narrower than a block (a path of no width, gridded as one column
    // of tall rows) needs only its own columns of scratch.
    std::vector<double> block(std::min(kColumnBlock, pc) * pr);
    for (std::size_t col0 = 0; col0 < pc; col0 += kColumnBlock) {
        const std::size_t width = std::min(kColumnBlock, pc - col0);
        for (std::size_t row = 0; row < pr; ++row) {
            for (std::size_t j = 0; j < width; ++j) block[j * pr + row] = grid[row * pc + col0 + j];
        }
        for (std::size_t j = 0; j < width; ++j) squaredDistanceTransform1d(&block[j * pr], pr, 1, scratch);
        for (std::size_t row = 0; row < pr; ++row) {
            for (std::size_t j = 0; j < width; ++j) grid[row * pc + col0 + j] = block[j * pr + row];
        }
    }
    // The padding rows and columns stay outside, so only the inner rows need
    // the row pass, and only their inner cells are read back.
    for (std::size_t row = 1; row <= r; ++row) squaredDistanceTransform1d(&grid[row * pc], pc, 1, scratch);

    field.resize(c * r);
    for (std::size_t row = 0; row < r; ++row) {
        for (std::size_t col = 0; col < c; ++col) {
            field[row * c + col] = static_cast<float>(std::sqrt(grid[(row + 1) * pc + col + 1]));
        }
    }
    return field;
}
