#pragma once

// The glow's box blurs: rounds of a horizontal and a vertical running-sum
// box blur over its quarter-resolution cells, each cell 4 floats.

#include <cstdint>
#include <vector>

// Which units blur the cells. Both give the same bits: every lane does the
// same double-precision steps in the same order.
enum class BlurUnits {
    baseline,  // the baseline instruction set, as the compiler vectorises it
    widest,    // 512-bit units where the processor has them
};

// blurCells()
//
// `rounds` rounds of box blurs of radius `radius` (at least 1) over the
// `columns` x `rows` cells of `cells`, each round horizontal then
// vertical. Every window holds the 2 radius + 1 cells around its centre,
// cells beyond the edge repeating the edge cell; its sum runs in doubles,
// one cell in and one out per step, so the cost does not depend on the
// radius. The result is rounded to float after each pass.
void blurCells(std::vector<float>& cells, int columns, int rows, std::int64_t radius, int rounds,
               BlurUnits units);
