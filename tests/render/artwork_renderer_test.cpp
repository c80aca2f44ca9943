#include "render/artwork_renderer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "artwork/artwork_cache.h"
#include "render/dot_bands.h"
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

// ---------------------------------------------------------------------------
// Recorded draw lists of whole frames, held to the hashes the straightforward
// renderer gave, so that speed work on the recording loops can never move a
// single draw.
// ---------------------------------------------------------------------------

// FNV-1a over the bits of every argument of every recorded dot, in order, as
// the list keeps them when asked (not the plan or rows the list derives from
// a dot, which are the dot kernel's business).
std::uint64_t drawListHash(const DotDrawList& list) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    const auto mix = [&h](std::uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xFFu;
            h *= 0x100000001B3ull;
        }
    };
    mix(list.args.size());
    for (const ArtworkDotArgs& d : list.args) {
        for (double v : {d.px, d.py, d.radius, d.blur, d.alpha})
            mix(std::bit_cast<std::uint64_t>(v));
        for (float v : d.color) mix(std::bit_cast<std::uint32_t>(v));
        mix(d.screen ? 1u : 0u);
    }
    return h;
}

// Five wavy lines of unevenly spaced dots with varied radii, colours and
// alphas, some additive and one line crossing the others, prepared as an
// import is; it runs past the frame's right edge at the default framing.
Artwork wavyArtwork() {
    Artwork art;
    art.aspect = 0.5f;
    art.spacing = 0.004f;
    constexpr int kPoints = 320;
    std::uint32_t r = 12345;
    const auto next = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>(r >> 8) / 16777216.0f;
    };
    for (int l = 0; l < 5; ++l) {
        ArtLine line;
        line.firstPoint = static_cast<std::int32_t>(art.pathPoints.size());
        line.pointCount = kPoints;
        const float y0 = 0.08f + 0.08f * static_cast<float>(l);
        const float tilt = l == 4 ? 0.9f : 0.0f;
        for (int k = 0; k < kPoints; ++k) {
            const float t = static_cast<float>(k) * art.spacing;
            PathPoint p;
            p.x = 0.02f + t * (1.0f - 0.5f * tilt);
            p.y = y0 + 0.03f * std::sin(9.0f * t + static_cast<float>(l)) + tilt * 0.3f * t;
            p.normalZ = 0.5f + 0.4f * std::sin(5.0f * t);
            p.pitch = art.spacing * (1.6f + 0.8f * std::sin(3.0f * t + static_cast<float>(l)));
            const bool nearEnd = k < 30 || k > kPoints - 30;
            p.continueWeight = nearEnd ? static_cast<float>(k % 30) / 30.0f : 1.0f;
            p.junctionMask = l == 4 && k % 40 < 6 ? 0.0f : 1.0f;
            art.pathPoints.push_back(p);
        }
        float arc = 0.05f;
        const float last = 1.1f;
        line.visibleStart = arc;
        int count = 0;
        while (arc < last) {
            const std::size_t k = static_cast<std::size_t>(arc / art.spacing);
            const PathPoint& p = art.pathPoints[static_cast<std::size_t>(line.firstPoint) + k];
            ArtDot d;
            d.x = p.x;
            d.y = p.y;
            d.radius = 0.0015f + 0.002f * next();
            d.color = {next(), next(), next(), 0.4f + 0.6f * next()};
            d.normal = {0.3f * next(), 0.3f * next(), 0.9f};
            d.arcPos = arc;
            d.line = l;
            d.additive = next() < 0.2f;
            d.halo = next() < 0.05f;
            art.dots.push_back(d);
            line.visibleEnd = arc;
            ++count;
            // Mostly even steps with a few real gaps in the pattern.
            arc += next() < 0.04f ? 0.03f : p.pitch * (0.8f + 0.4f * next());
        }
        const std::size_t firstDot = art.dots.size() - static_cast<std::size_t>(count);
        for (std::size_t d = firstDot; d < art.dots.size(); ++d)
            art.dots[d].lineFraction = (art.dots[d].arcPos - line.visibleStart) /
                                       (line.visibleEnd - line.visibleStart);
        art.lines.push_back(line);
    }
    prepareArtwork(art);
    return art;
}

TEST(RecordArtworkFrame, DrawListsStayBitForBit) {
    using Edit = void (*)(RenderSettings&);
    struct Case {
        const char* name;
        double time;
        bool wavy;  // the wavy import instead of the built-in wave
        Edit edit;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"flow through, default", 4.0, false, [](RenderSettings&) {}, 0x67cd799b3def25eull},
        {"flow through, revealing", 1.5, false, [](RenderSettings&) {}, 0x62e031b306c39b2cull},
        {"flow through, repeat", 4.0, false, [](RenderSettings& s) { s.flowPattern = 1; },
         0xd1640bc3ba5acc7ull},
        {"flow through, single", 6.0, false, [](RenderSettings& s) { s.flowPattern = 2; },
         0x8c6df26af9c044e1ull},
        {"flow through, continue", 2.0, false, [](RenderSettings& s) { s.continueFullScreen = 1; },
         0xd29e4d98f289e36full},
        {"flow through, right to left", 2.0, false,
         [](RenderSettings& s) {
             s.rightToLeft = 1;
             s.flowPattern = 1;
         },
         0x5ab605d50aa54c53ull},
        {"flow through, flow out", 4.0, false, [](RenderSettings& s) { s.flowOut = 0.45; },
         0xcf59bc7349ed3c3cull},
        {"flow through, continue and flow out right to left", 4.0, false,
         [](RenderSettings& s) {
             s.continueFullScreen = 1;
             s.flowOut = 0.3;
             s.rightToLeft = 1;
         },
         0xb6c2d563ccadc89full},
        {"flow through, pulses both ways in a custom colour, lit", 4.0, false,
         [](RenderSettings& s) {
             s.pulseDirection = 2;
             s.pulsesPerLine = 5;
             s.pulseUsesLineColor = false;
             s.lightOn = true;
             s.lineCoverage = 1.0;
         },
         0x1e8a8df6ab620ae9ull},
        {"flow through, pulses against the line, no glow", 4.0, false,
         [](RenderSettings& s) {
             s.pulseDirection = 1;
             s.pulseGlowSize = 0.0;
         },
         0x9401cabd85e56490ull},
        // So far into time that slots are no longer whole numbers apart, and
        // with a gap that is not a number: the pattern's repeat is divided
        // out slot by slot there.
        {"flow through, repeat far into time", 4.0, false,
         [](RenderSettings& s) {
             s.flowPattern = 1;
             s.timeSeconds = 1e15;
         },
         0xf4a58079d1646f8aull},
        {"flow through, repeat with a gap that is not a number", 4.0, false,
         [](RenderSettings& s) {
             s.flowPattern = 1;
             s.patternGap = std::nan("");
         },
         0xea185745297a6f0aull},
        {"flow through, zoomed and turned", 3.5, false,
         [](RenderSettings& s) {
             s.sizePixels *= 2.5;
             s.rotation = 0.4;
             s.centerX += 300.0;
         },
         0xe0776a338d1771caull},
        {"static, pulses", 4.0, false, [](RenderSettings& s) { s.mode = 0; },
         0x16fa54aab4f48066ull},
        {"static, no pulses", 4.0, false,
         [](RenderSettings& s) {
             s.mode = 0;
             s.dataFlowEnabled = false;
         },
         0x8aa0732f67a6d493ull},
        {"static, lit and zoomed", 4.0, false,
         [](RenderSettings& s) {
             s.mode = 0;
             s.lightOn = true;
             s.sizePixels *= 3.0;
             s.verticalScale = 1.4;
         },
         0xa95835e2ef93f3c8ull},
        {"static, faint: dots without pulse light, halos gone", 4.0, false,
         [](RenderSettings& s) {
             s.mode = 0;
             s.opacity = 0.012;
             s.depthBlur = 0.0;
         },
         0xce5f0fca3ae74fddull},
        {"flow through, faint", 4.0, false, [](RenderSettings& s) { s.opacity = 0.012; },
         0x3be83aa15e52c872ull},
        {"draw on, head glow", 1.2, false,
         [](RenderSettings& s) {
             s.mode = 1;
             s.headGlow = 0.7;
         },
         0x245dae4628b74848ull},
        {"draw off, right to left, whole lines", 1.8, false,
         [](RenderSettings& s) {
             s.mode = 2;
             s.rightToLeft = 1;
             s.visiblePartOnly = false;
         },
         0xfd0bfc58cc9d326cull},
        {"wavy, flow through", 4.0, true, [](RenderSettings&) {}, 0x6a1e9c277f347a3aull},
        {"wavy, flow through repeat with continue", 2.5, true,
         [](RenderSettings& s) {
             s.flowPattern = 1;
             s.patternGap = 3.0;
             s.continueFullScreen = 1;
             s.lightOn = true;
         },
         0x665978c61a847e4aull},
        {"wavy, flow through single, flow out", 4.0, true,
         [](RenderSettings& s) {
             s.flowPattern = 2;
             s.flowOut = 0.2;
         },
         0x96440e4e554941e6ull},
        {"wavy, static", 4.0, true, [](RenderSettings& s) { s.mode = 0; }, 0xa50ffdcca39b54c8ull},
        {"wavy, draw on", 2.2, true,
         [](RenderSettings& s) {
             s.mode = 1;
             s.headGlow = 1.0;
         },
         0xa2ea17972b342211ull},
    };
    const Artwork wavy = wavyArtwork();
    const SharedArtwork builtIn = builtInArtwork();
    ASSERT_NE(builtIn, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = defaultRenderSettings(c.time);
        if (c.wavy) s.importedArtwork = &wavy;
        c.edit(s);
        DotDrawList list = makeDotDrawList(kDefaultLayerWidth, kDefaultLayerHeight, 0);
        list.keepArgs = true;
        recordArtworkFrame(s, c.wavy ? wavy : *builtIn, list);
        ASSERT_EQ(list.args.size(), list.draws.size());
        EXPECT_GT(list.draws.size(), 100u);
        EXPECT_EQ(drawListHash(list), c.hash) << std::hex << "0x" << drawListHash(list);
    }
}

}  // namespace
