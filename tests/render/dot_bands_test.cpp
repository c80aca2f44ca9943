#include "render/dot_bands.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/guarded_buffer.h"

namespace {

// A frame's worth of seeded random dots on a width x height buffer: small
// and large, blurred, screen and over, many crossing the buffer's edges and
// several bands, some too faint or too far off to draw anything.
std::vector<ArtworkDotArgs> randomDots(int width, int height, int count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    std::vector<ArtworkDotArgs> dots;
    for (int n = 0; n < count; ++n) {
        ArtworkDotArgs d;
        d.px = pick(-10.0, width + 10.0);
        d.py = pick(-10.0, height + 10.0);
        d.radius = unit(rng) < 0.8 ? pick(0.0, 4.0) : pick(0.0, 30.0);
        d.blur = unit(rng) < 0.6 ? 0.0 : pick(0.0, 12.0);
        d.alpha = unit(rng) < 0.05 ? 0.0004 : pick(0.0, 1.1);
        d.color = {static_cast<float>(pick(0.0, 1.4)), static_cast<float>(pick(0.0, 1.0)),
                   static_cast<float>(pick(0.0, 1.0))};
        d.screen = unit(rng) < 0.4;
        dots.push_back(d);
    }
    return dots;
}

void drawInOrder(float* buffer, int width, int height, const std::vector<ArtworkDotArgs>& dots) {
    for (const ArtworkDotArgs& d : dots) {
        drawArtworkDotReference(buffer, width, height, d.px, d.py, d.radius, d.blur, d.color,
                                d.alpha, d.screen);
    }
}

// Replaying band by band must give every pixel the same blends in the same
// order as drawing the dots one after another, whatever the band height:
// one row, a height that splits dots across bands, the default, and one
// band for the whole buffer. With clearing, the bands start from zero
// whatever the buffer held; without, the dots land on what it holds.
TEST(ReplayDotBands, EqualsDrawingEveryDotInOrder) {
    for (const auto& [width, height] : {std::pair{61, 47}, std::pair{5, 130}, std::pair{1, 1}}) {
        const std::vector<ArtworkDotArgs> dots = randomDots(width, height, 1500, 20261221);
        DotDrawList list = makeDotDrawList(width, height, dots.size());
        for (const ArtworkDotArgs& d : dots) addArtworkDot(list, d);

        std::mt19937_64 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.2f);
        std::vector<float> below(static_cast<std::size_t>(width) * height * 4);
        for (float& v : below) v = unit(rng) < 0.3f ? 0.0f : unit(rng);

        for (const bool clear : {true, false}) {
            GuardedBuffer expected(width, height);
            if (!clear) std::copy(below.begin(), below.end(), expected.data());
            drawInOrder(expected.data(), width, height, dots);
            for (const int bandRows : {1, 7, dotBandRows(width), height + 5}) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << ", clear " << clear
                                                << ", bands of " << bandRows << " rows");
                GuardedBuffer banded(width, height);
                std::copy(below.begin(), below.end(), banded.data());
                replayDotBandsWithRows(list, banded.data(), clear, bandRows);
                EXPECT_EQ(std::memcmp(banded.storage.data(), expected.storage.data(),
                                      banded.storage.size() * sizeof(float)),
                          0);
                EXPECT_TRUE(banded.guardsIntact());
                if (!clear) continue;

                // Band by band through one band's storage.
                const DotBandOrder bands = sortIntoBands(list.rows, height, bandRows);
                std::vector<float> band(static_cast<std::size_t>(bandRows) * width * 4);
                std::vector<float> joined(below.size(), -1.0f);
                for (std::size_t b = 0; b < bands.bandCount(); ++b) {
                    const int first = static_cast<int>(b) * bandRows;
                    const int rows = std::min(bandRows, height - first);
                    std::fill(band.begin(), band.end(), 0.0f);
                    drawDotBand(list, bands, b, band.data());
                    std::copy(band.begin(), band.begin() + rows * width * 4,
                              joined.begin() + first * width * 4);
                }
                EXPECT_EQ(std::memcmp(joined.data(), expected.data(), joined.size() * sizeof(float)),
                          0);
            }
        }
    }
}

// Dots that cannot draw are not recorded; the others keep the rows and
// columns whose pixel centres their disc reaches (radius 2 plus half the
// 0.75 edge). A dot whose box touches the buffer only beyond that reach is
// kept with its box's rows and no columns.
TEST(AddArtworkDot, RecordsOnlyDotsThatDraw) {
    struct Case {
        const char* name;
        ArtworkDotArgs dot;
        bool recorded;
        int firstRow, lastRow, firstColumn, lastColumn;
    };
    const Case cases[] = {
        {"inside", {10.5, 10.5, 2.0, 0.0, 1.0, {1, 1, 1}, false}, true, 8, 12, 8, 12},
        {"clipped at the top", {3.0, -1.0, 2.0, 0.0, 1.0, {1, 1, 1}, true}, true, 0, 0, 1, 4},
        {"box only beyond the reach", {10.5, -2.6, 2.0, 0.0, 1.0, {1, 1, 1}, false}, true, 0, 1,
         0, -1},
        {"too faint", {10.5, 10.5, 2.0, 0.0, 0.0005, {1, 1, 1}, false}, false, 0, 0, 0, 0},
        {"below the buffer", {10.5, 40.0, 2.0, 0.0, 1.0, {1, 1, 1}, false}, false, 0, 0, 0, 0},
        {"nan position", {std::nan(""), 5.0, 2.0, 0.0, 1.0, {1, 1, 1}, false}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DotDrawList list = makeDotDrawList(21, 21, 0);
        addArtworkDot(list, c.dot);
        ASSERT_EQ(list.draws.size(), c.recorded ? 1u : 0u);
        if (!c.recorded) continue;
        EXPECT_EQ(list.rows[0].firstRow, c.firstRow);
        EXPECT_EQ(list.draws[0].plan.x0, c.firstColumn);
        EXPECT_EQ(list.draws[0].plan.x1, c.lastColumn);
        EXPECT_EQ(list.rows[0].lastRow, c.lastRow);
    }
}

}  // namespace
