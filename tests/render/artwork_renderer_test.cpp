#include "render/artwork_renderer.h"

#include <cmath>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/render/renderer_fixtures.h"

namespace {

// Three lines of eleven dots each (line fractions 0, 0.1, ... 1) on a
// 240 x 60 buffer at sizePixels 240: dot i of line l is centred on pixel
// (20 + 20 i, 10 + 20 l). One halo dot on line 0 at pixel (230, 20) and one
// dot on no line at (230, 40). The artwork has no line tables.
constexpr int kWidth = 240;
constexpr int kHeight = 60;
constexpr int kLines = 3;
constexpr int kDotsPerLine = 11;

double toArt(double pixel) { return pixel / kWidth; }

Artwork gridArtwork() {
    Artwork art;
    art.aspect = 0.25f;
    for (int l = 0; l < kLines; ++l) {
        art.lines.push_back({0, 0, 0.0f, 1.0f});
        for (int i = 0; i < kDotsPerLine; ++i) {
            ArtDot d;
            d.x = static_cast<float>(toArt(20.5 + 20 * i));
            d.y = static_cast<float>(toArt(10.5 + 20 * l));
            d.radius = static_cast<float>(toArt(2.0));
            d.color = {0.2f, 0.4f, 0.9f, 1.0f};
            d.lineFraction = static_cast<float>(i) / 10.0f;
            d.arcPos = static_cast<float>(i) * 0.1f;
            d.line = l;
            art.dots.push_back(d);
        }
    }
    ArtDot halo = art.dots.front();
    halo.x = static_cast<float>(toArt(230.5));
    halo.y = static_cast<float>(toArt(20.5));
    halo.halo = true;
    halo.lineFraction = 1.0f;  // keeps line 0's visible range whole wherever the layer is
    art.dots.push_back(halo);
    ArtDot loose = halo;
    loose.y = static_cast<float>(toArt(40.5));
    loose.halo = false;
    loose.line = -1;
    art.dots.push_back(loose);
    return art;
}

TestFrame render(const RenderSettings& s) {
    TestFrame frame(kWidth, kHeight);
    renderArtwork(s, frame.data(), kWidth, kHeight, nullptr);
    return frame;
}

bool dotDrawn(const TestFrame& f, int line, int i) {
    return f.alphaAt(20.5 + 20 * i, 10.5 + 20 * line) > 0.0f;
}

// The dots drawn on each line, as indices 0..10.
std::vector<std::set<int>> drawnDots(const TestFrame& f) {
    std::vector<std::set<int>> drawn(kLines);
    for (int l = 0; l < kLines; ++l)
        for (int i = 0; i < kDotsPerLine; ++i)
            if (dotDrawn(f, l, i)) drawn[l].insert(i);
    return drawn;
}

std::set<int> upTo(int last) {
    std::set<int> s;
    for (int i = 0; i <= last; ++i) s.insert(i);
    return s;
}

std::set<int> from(int first) {
    std::set<int> s;
    for (int i = first; i < kDotsPerLine; ++i) s.insert(i);
    return s;
}

TEST(RenderArtwork, StaticDrawsEveryDotOnALine) {
    const Artwork art = gridArtwork();
    for (double progress : {0.0, 0.4, 1.0}) {
        SCOPED_TRACE(progress);
        RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
        s.mode = 0;
        s.progress = progress;
        s.visiblePartOnly = true;
        const TestFrame f = render(s);
        for (const std::set<int>& line : drawnDots(f)) EXPECT_EQ(line, upTo(10));
        // Every dot at full alpha: Static has no fade.
        EXPECT_FLOAT_EQ(f.alphaAt(20.5, 10.5), 1.0f);
        EXPECT_GT(f.alphaAt(230.5, 20.5), 0.0f);   // the halo
        EXPECT_EQ(f.alphaAt(230.5, 40.5), 0.0f);   // the dot on no line
    }
}

TEST(RenderArtwork, DepthBlurSetsTheHalo) {
    const Artwork art = gridArtwork();
    RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
    s.mode = 0;
    s.depthBlur = 0.0;
    EXPECT_EQ(render(s).alphaAt(230.5, 20.5), 0.0f);
    s.depthBlur = 0.5;
    EXPECT_FLOAT_EQ(render(s).alphaAt(230.5, 20.5), 0.5f);
}

TEST(RenderArtwork, RevealWindows) {
    struct Case {
        const char* name;
        int mode;
        double progress;
        int rightToLeft;
        double layerLeft;
        double layerTop;
        std::vector<std::set<int>> drawn;
    };
    const std::set<int> none;
    const Case cases[] = {
        {"draw on, half", 1, 0.5, 0, 0, 0, {upTo(5), upTo(5), upTo(5)}},
        {"draw on, whole: fraction 1 is drawn", 1, 1.0, 0, 0, 0, {upTo(10), upTo(10), upTo(10)}},
        {"draw on, not started", 1, 0.0, 0, 0, 0, {none, none, none}},
        {"draw on right to left, a quarter", 1, 0.25, 1, 0, 0, {from(8), from(8), from(8)}},
        {"draw off, half", 2, 0.5, 0, 0, 0, {from(5), from(5), from(5)}},
        {"draw off, done", 2, 1.0, 0, 0, 0, {none, none, none}},
        // Layer from x = 100: dots 4 to 10 are on screen, so the visible
        // range is (0.4, 1) and half of it reaches 0.7.
        {"visible part only", 1, 0.5, 0, 100, 0, {upTo(7), upTo(7), upTo(7)}},
        // Layer from y = 40: only the last line has dots on screen.
        {"line off screen", 1, 0.5, 0, 0, 40, {none, none, upTo(5)}},
    };
    const Artwork art = gridArtwork();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
        s.mode = c.mode;
        s.progress = c.progress;
        s.rightToLeft = c.rightToLeft;
        s.visiblePartOnly = c.layerLeft > 0 || c.layerTop > 0;
        s.layerLeft = c.layerLeft;
        s.layerTop = c.layerTop;
        EXPECT_EQ(drawnDots(render(s)), c.drawn);
    }
}

TEST(RenderArtwork, HeadGlowSitsOnTheGreatestDrawnFraction) {
    const Artwork art = gridArtwork();
    struct Case {
        int rightToLeft;
        double progress;
        int head;  // dot index of the head on every line
    };
    // Left to right at 0.35 the head is dot 3; right to left at 0.25 the
    // window is (0.75, 1) and the head is still the greatest fraction, dot 10.
    const Case cases[] = {{0, 0.35, 3}, {1, 0.25, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rightToLeft);
        RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
        s.mode = 1;
        s.progress = c.progress;
        s.rightToLeft = c.rightToLeft;
        s.headGlow = 1.0;
        const TestFrame f = render(s);
        // The glow (radius 6 px, blur 4 px) shows 5 px beside the head dot,
        // and nowhere beside the other drawn dots.
        for (int i = 0; i < kDotsPerLine; ++i) {
            if (!dotDrawn(f, 0, i)) continue;
            EXPECT_EQ(f.alphaAt(25.5 + 20 * i, 10.5) > 0.0f, i == c.head) << i;
        }
        // No glow once the line is fully revealed (c = 1).
        s.progress = 1.0;
        EXPECT_EQ(render(s).alphaAt(25.5 + 20 * 10, 10.5), 0.0f);
    }
}

TEST(RenderArtwork, PulsesLightDotsOnTheirLines) {
    Artwork art = gridArtwork();
    for (ArtLine& line : art.lines) line.pointCount = 11;
    art.spacing = 0.1f;
    RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
    s.mode = 0;
    const TestFrame plain = render(s);
    s.dataFlowEnabled = true;
    s.lineCoverage = 1.0;
    s.pulseLength = 0.5;
    EXPECT_NE(render(s).pixels, plain.pixels);
}

TEST(RenderArtwork, BadTablesRenderWithoutCrashing) {
    // Lines without points, tables shorter than the line list or empty, dots
    // on lines that have no table and past the last line: every mode draws
    // what it can and never reads outside the artwork.
    Artwork art = gridArtwork();
    art.lines.push_back({5, 1000, 0.0f, 2.0f});
    art.dots.back().line = 99;
    art.lineTables.resize(1);
    art.lineTables[0].pointCount = 5;
    art.lineTables[0].positions = {0.1f, 0.2f};
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        RenderSettings s = plainArtworkSettings(art, kWidth, kHeight);
        s.mode = mode;
        s.dataFlowEnabled = true;
        s.lineCoverage = 1.0;
        s.headGlow = 1.0;
        s.progress = 0.5;
        for (float v : render(s).pixels) ASSERT_TRUE(std::isfinite(v));
    }
}

}  // namespace
