/*
 * Turns a thinned cell mask into chains of neighbouring cells by greedy walks that share one
 * visited mask. Two row-major scans pick the starting cells: line ends and isolated cells first,
 * then whatever is left. A walk marks each cell as it takes it, so a later branch ends beside the
 * line already walked instead of joining it.
 */
#include "geometry/skeleton_trace.h"

#include <array>

namespace {

struct Step {
    std::int32_t dc;
    std::int32_t dr;
};

// The order in which a walk tries its neighbours: sides first, so that a
// staircase is walked cell by cell rather than cut across its corners.
constexpr std::array<Step, 8> kStepOrder = {{
    {1, 0}, {0, 1}, {-1, 0}, {0, -1},
    {1, 1}, {-1, 1}, {-1, -1}, {1, -1},
}};

}  // namespace

std::vector<CellPolyline> traceSkeleton(const std::vector<std::uint8_t>& skeleton, std::int32_t columns,
                                        std::int32_t rows) {
    std::vector<CellPolyline> polylines;
    if (columns <= 0 || rows <= 0) return polylines;
    const std::size_t cellCount = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    std::vector<std::uint8_t> visited(cellCount, 0);

    // The range test lets neighbour lookups step off the grid: with 5 columns, column -1 of row 1
    // would otherwise read index 4, the end of row 0.
    auto isSet = [&](std::int32_t col, std::int32_t row) {
        return col >= 0 && col < columns && row >= 0 && row < rows &&
               skeleton[static_cast<std::size_t>(row) * columns + col] != 0;
    };
    auto neighbourCount = [&](std::int32_t col, std::int32_t row) {
        int count = 0;
        for (const Step& s : kStepOrder) count += isSet(col + s.dc, row + s.dr);
        return count;
    };
    auto walk = [&](std::int32_t col, std::int32_t row) {
        CellPolyline line;
        std::size_t index = static_cast<std::size_t>(row) * columns + col;
        visited[index] = 1;
        line.push_back(static_cast<std::int32_t>(index));
        for (;;) {
            bool stepped = false;
            for (const Step& s : kStepOrder) {
                const std::int32_t c = col + s.dc;
                const std::int32_t r = row + s.dr;
                if (!isSet(c, r)) continue;
                index = static_cast<std::size_t>(r) * columns + c;
                if (visited[index]) continue;
                visited[index] = 1;
                line.push_back(static_cast<std::int32_t>(index));
                col = c;
                row = r;
                stepped = true;
                break;
            }
            if (!stepped) break;
        }
        polylines.push_back(std::move(line));
    };

    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t row = 0; row < rows; ++row) {
            for (std::int32_t col = 0; col < columns; ++col) {
                const std::size_t index = static_cast<std::size_t>(row) * columns + col;
                if (!skeleton[index] || visited[index]) continue;
                // The count ignores visited marks. In a lone row of three cells the ends count 1
                // and the middle 2, so the left end starts the walk, which also takes the right
                // end. A closed ring has no such start and waits for the second pass.
                if (pass == 0 && neighbourCount(col, row) > 1) continue;
                walk(col, row);
            }
        }
    }
    return polylines;
}
