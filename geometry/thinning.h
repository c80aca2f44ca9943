#pragma once

// Zhang-Suen thinning of a binary mask to one-cell-wide lines.

#include <cstdint>
#include <vector>

// thinZhangSuen()
//
// Thins the `columns` x `rows` row-major mask in place (non-zero = set; set
// cells come back as 1) by alternating the two Zhang-Suen sub-passes until
// neither removes a cell; cells outside the grid count as 0. Each sub-pass
// decides on the mask as it stood at its start. Only cells next to a removed
// cell are looked at again, so the work grows with the number of cells, not
// with cells times passes; the result equals that of full scans.
void thinZhangSuen(std::vector<std::uint8_t>& mask, std::int32_t columns, std::int32_t rows);
