#pragma once

// Walking a one-cell-wide skeleton mask into polylines of cells.

#include <cstdint>
#include <vector>

// A skeleton polyline: linear cell indices (row * columns + col) in walking order.
using CellPolyline = std::vector<std::int32_t>;

// traceSkeleton()
//
// Returns the polylines of the `columns` x `rows` row-major `skeleton` mask
// (non-zero = set). First every end or isolated cell (at most one set cell
// among its 8 neighbours), in row-major order, starts a walk; then every cell
// still unvisited starts one, which picks up closed loops. A walk steps to the
// first unvisited set neighbour, the four side neighbours first (right, down,
// left, up), then the diagonals (down-right, down-left, up-left, up-right),
// and ends when none is left. Every walk, even of one cell, is a polyline;
// every set cell lies on exactly one.
std::vector<CellPolyline> traceSkeleton(const std::vector<std::uint8_t>& skeleton, std::int32_t columns,
                                        std::int32_t rows);
