#include "geometry/thinning.h"

#include <array>
#include <cstddef>

namespace {

// Bits of the per-cell queue flags: waiting for a look in sub-pass 0 or 1.
constexpr std::uint8_t kQueued[2] = {1, 2};

struct PaddedMask {
    std::size_t stride = 0;  // columns + 2
    std::vector<std::uint8_t> cells;
    // Offsets of P2, P3, ..., P9 (clockwise from the cell above).
    std::array<std::ptrdiff_t, 8> around{};
};

// Whether a set cell with neighbourhood `code` (bit k set when neighbour
// P(k + 2) is set, P2 the cell above, clockwise) is removed by sub-pass
// `pass`: 2 to 6 set neighbours, exactly one unset-to-set change around the
// cycle, and the sub-pass's pair of products zero.
constexpr bool removableCode(unsigned code, int pass) {
    int set = 0;
    int rises = 0;
    for (int k = 0; k < 8; ++k) {
        const unsigned here = (code >> k) & 1u;
        const unsigned next = (code >> ((k + 1) % 8)) & 1u;
        set += static_cast<int>(here);
        rises += (here == 0 && next == 1);
    }
    if (set < 2 || set > 6 || rises != 1) return false;
    const bool p2 = code & 1u, p4 = code & 4u, p6 = code & 16u, p8 = code & 64u;
    if (pass == 0) return !(p2 && p4 && p6) && !(p4 && p6 && p8);
    return !(p2 && p4 && p8) && !(p2 && p6 && p8);
}

// The decision for all 256 neighbourhoods, per sub-pass.
constexpr std::array<std::array<bool, 256>, 2> kRemovable = [] {
    std::array<std::array<bool, 256>, 2> table{};
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned code = 0; code < 256; ++code) table[pass][code] = removableCode(code, pass);
    }
    return table;
}();

bool removable(const PaddedMask& m, std::size_t i, int pass) {
    unsigned code = 0;
    for (int k = 0; k < 8; ++k) {
        code |= static_cast<unsigned>(m.cells[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + m.around[k])])
                << k;
    }
    return kRemovable[pass][code];
}

}  // namespace

void thinZhangSuen(std::vector<std::uint8_t>& mask, std::int32_t columns, std::int32_t rows) {
    if (columns <= 0 || rows <= 0) return;
    const std::size_t c = static_cast<std::size_t>(columns);
    const std::size_t r = static_cast<std::size_t>(rows);
    PaddedMask m;
    m.stride = c + 2;
    m.cells.assign(m.stride * (r + 2), 0);
    const std::ptrdiff_t s = static_cast<std::ptrdiff_t>(m.stride);
    m.around = {-s, -s + 1, 1, s + 1, s, s - 1, -1, -s - 1};
    for (std::size_t row = 0; row < r; ++row) {
        for (std::size_t col = 0; col < c; ++col) {
            m.cells[(row + 1) * m.stride + col + 1] = mask[row * c + col] ? 1 : 0;
        }
    }

    // A cell whose eight neighbours are all set cannot be removed; it needs a
    // look only once one of them has gone. So the queues start with the set
    // cells that touch an unset one.
    std::vector<std::uint8_t> queued(m.cells.size(), 0);
    std::array<std::vector<std::uint32_t>, 2> queue;
    for (std::size_t row = 1; row <= r; ++row) {
        for (std::size_t col = 1; col <= c; ++col) {
            const std::size_t i = row * m.stride + col;
            if (!m.cells[i]) continue;
            bool border = false;
            for (std::ptrdiff_t d : m.around) border = border || !m.cells[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + d)];
            if (!border) continue;
            queued[i] = kQueued[0] | kQueued[1];
            queue[0].push_back(static_cast<std::uint32_t>(i));
            queue[1].push_back(static_cast<std::uint32_t>(i));
        }
    }

    std::vector<std::uint32_t> removed;
    bool changedLastPass = true;
    for (int pass = 0;; pass ^= 1) {
        removed.clear();
        for (std::uint32_t i : queue[pass]) {
            queued[i] &= static_cast<std::uint8_t>(~kQueued[pass]);
            if (m.cells[i] && removable(m, i, pass)) removed.push_back(i);
        }
        queue[pass].clear();
        for (std::uint32_t i : removed) m.cells[i] = 0;
        for (std::uint32_t i : removed) {
            for (std::ptrdiff_t d : m.around) {
                const std::size_t j = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + d);
                if (!m.cells[j]) continue;
                for (int q = 0; q < 2; ++q) {
                    if (!(queued[j] & kQueued[q])) {
                        queued[j] |= kQueued[q];
                        queue[q].push_back(static_cast<std::uint32_t>(j));
                    }
                }
            }
        }
        const bool changed = !removed.empty();
        // A full round ends after the second sub-pass; stop when neither of
        // its sub-passes removed a cell.
        if (pass == 1 && !changed && !changedLastPass) break;
        changedLastPass = changed;
    }

    for (std::size_t row = 0; row < r; ++row) {
        for (std::size_t col = 0; col < c; ++col) mask[row * c + col] = m.cells[(row + 1) * m.stride + col + 1];
    }
}
