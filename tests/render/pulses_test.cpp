/*
 * Checks how pulses are laid out along artwork lines and how they are stamped into a pixel buffer.
 * The layout tests pass pulseSettings and pulseArtwork to buildPulseSet and compare the resulting
 * intervals, positions and directions with worked values or with a replay of the random stream.
 * That replay starts from pulseRandomState and must take its draws in the same order as
 * buildPulseSet. The stamping tests write a PulseSet by hand, so they don't depend on random
 * phases, and read back pixels that stampPulse wrote into a TestFrame.
 */
#include "render/pulses.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/line_random.h"
#include "tests/render/renderer_fixtures.h"

namespace {

// Three lines of 101 path points at spacing 0.01 (1 artwork unit of path),
// their dots spanning arc 0.2 to 0.8; the third has no path.
Artwork pulseArtwork() {
    // pathPoints stays empty, so the length of a line can come only from pointCount and spacing:
    // 101 points make 100 steps of 0.01, an arc of 1.0.
    Artwork art;
    art.spacing = 0.01f;
    for (int i = 0; i < 3; ++i) {
        ArtLine line;
        line.firstPoint = 0;
        // The third line keeps its visible range of 0.2 to 0.8, so it is the missing path, not an
        // empty range, that must leave it without pulses.
        line.pointCount = i == 2 ? 0 : 101;
        line.visibleStart = 0.2f;
        line.visibleEnd = 0.8f;
        art.lines.push_back(line);
    }
    return art;
}

// Baseline for the tests: full coverage and no motion, so a pulse's position follows from its
// random phase alone. Tests change the fields they examine and rely on the rest staying as set
// here.
RenderSettings pulseSettings() {
    RenderSettings s = defaultRenderSettings(0.0);
    s.mode = 0;
    s.lineCoverage = 1.0;
    s.pulseSpeed = 0.0;
    s.pulseSpeedVariation = 0.0;
    s.pulseLength = 0.1;
    s.pulsesPerLine = 2;
    return s;
}

TEST(PulseRandomState, MixesSeedAndLineIndex) {
    EXPECT_EQ(pulseRandomState(0, 0), 0x7A41463B56294C82ull);
    // The seed is read as unsigned 32 bits: -1 is 0xFFFFFFFF.
    EXPECT_EQ(pulseRandomState(-1, 0),
              0xFFFFFFFFull * 0x6E3F7F81C1CF3FC3ull + 0x7A41463B56294C82ull);
    // Seed and line index have separate multipliers, and the unsigned arithmetic wraps modulo
    // 2^64. The expected value has to be computed in 64-bit unsigned too.
    EXPECT_EQ(pulseRandomState(7, 3), 7ull * 0x6E3F7F81C1CF3FC3ull +
                                          3ull * 0x9D65098A25AFD701ull + 0x7A41463B56294C82ull);
}

// Each case turns off one condition and leaves the other two on, so every one of them must empty
// the set by itself.
TEST(BuildPulseSet, EmptyWhenDataFlowIsOff) {
    struct Case {
        const char* name;
        bool enabled;
        int perLine;
        double intensity;
    };
    const Case cases[] = {
        {"disabled", false, 2, 1.0}, {"no pulses", true, 0, 1.0}, {"no intensity", true, 2, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = pulseSettings();
        s.dataFlowEnabled = c.enabled;
        s.pulsesPerLine = c.perLine;
        s.pulseIntensity = c.intensity;
        EXPECT_TRUE(buildPulseSet(s, pulseArtwork(), 100).lines.empty());
    }
}

TEST(BuildPulseSet, CoverageDecidesWhichLinesCarryPulses) {
    RenderSettings s = pulseSettings();
    s.lineCoverage = 0.0;
    const PulseSet none = buildPulseSet(s, pulseArtwork(), 100);
    // An uncovered line keeps its entry, so an index into the set still matches the artwork's line
    // index. This differs from data flow being off, where the set has no lines at all.
    ASSERT_EQ(none.lines.size(), 3u);
    for (const LinePulses& line : none.lines) EXPECT_TRUE(line.pulses.empty());

    s.lineCoverage = 1.0;
    const PulseSet all = buildPulseSet(s, pulseArtwork(), 100);
    EXPECT_EQ(all.lines[0].pulses.size(), 2u);
    EXPECT_EQ(all.lines[1].pulses.size(), 2u);
    // A line without a path has an empty interval and no pulses.
    EXPECT_TRUE(all.lines[2].pulses.empty());
}

TEST(BuildPulseSet, StillPulsesSitAtTheirPhases) {
    RenderSettings s = pulseSettings();
    // The float literals are widened on purpose: 0.2f as a double differs from 0.2 by about 3e-9,
    // which the comparisons below would reject.
    const double lo = 0.2f;
    const double hi = 0.8f;
    // The period is the interval plus one pulse length, about 0.6 + 0.1 = 0.7, so two pulses get
    // slots of 0.35.
    const double period = (hi - lo) + 0.1;

    std::uint64_t state = pulseRandomState(s.pulseSeed, 1);
    nextRandom(state);  // coverage
    // The speed draw is consumed even though the speed is zero; skipping it here would shift the
    // phases that follow.
    nextRandom(state);  // speed of pulse 0
    const double rp0 = nextRandom(state);
    nextRandom(state);  // speed of pulse 1
    const double rp1 = nextRandom(state);

    for (double time : {0.0, 4.5}) {
        s.timeSeconds = time;
        const PulseSet set = buildPulseSet(s, pulseArtwork(), 100);
        const LinePulses& line = set.lines[1];
        EXPECT_DOUBLE_EQ(line.lo, lo);
        EXPECT_DOUBLE_EQ(line.hi, hi);
        ASSERT_EQ(line.pulses.size(), 2u);
        // Pulse k sits at lo + (k + 0.6 * phase) * slot. With both phases at 0.5 the heads would
        // lie near 0.305 and 0.655.
        EXPECT_NEAR(line.pulses[0].position, lo + (0.6 * rp0) * period / 2, 1e-12);
        EXPECT_NEAR(line.pulses[1].position, lo + (0.6 * rp1 + 1) * period / 2, 1e-12);
    }
}

TEST(BuildPulseSet, MovingPulsesWrapRoundTheirPeriod) {
    RenderSettings s = pulseSettings();
    s.pulseSpeed = 0.5;
    const PulseSet start = buildPulseSet(s, pulseArtwork(), 100);
    s.timeSeconds = 0.3;  // 0.15 further along
    const PulseSet later = buildPulseSet(s, pulseArtwork(), 100);
    const double period = (0.8f - 0.2f) + 0.1;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        double expected = start.lines[0].pulses[k].position + 0.15;
        // One subtraction is enough, because the step of 0.15 is shorter than the period. A head
        // at 0.8 would reach 0.95, pass 0.9 and come back in at 0.25.
        if (expected >= 0.2f + period) expected -= period;
        EXPECT_NEAR(later.lines[0].pulses[k].position, expected, 1e-12);
    }
}

TEST(BuildPulseSet, DirectionFlags) {
    struct Case {
        const char* name;
        int direction;
        int rightToLeft;
        bool reversed;
    };
    const Case cases[] = {
        {"along line", 0, 0, false},
        {"along line, right to left", 0, 1, true},
        {"reverse", 1, 0, true},
        {"reverse, right to left", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s = pulseSettings();
        s.pulseDirection = c.direction;
        s.rightToLeft = c.rightToLeft;
        s.pulsesPerLine = 5;
        // The loop binds to a member of the returned temporary, which keeps the whole set alive
        // until the loop ends.
        for (const LinePulses& line : buildPulseSet(s, pulseArtwork(), 100).lines)
            for (const Pulse& p : line.pulses) EXPECT_EQ(p.reversed, c.reversed);
    }

    // Both: a direction draw per pulse after its speed and phase.
    RenderSettings s = pulseSettings();
    s.pulseDirection = 2;
    const PulseSet set = buildPulseSet(s, pulseArtwork(), 100);
    std::uint64_t state = pulseRandomState(s.pulseSeed, 0);
    nextRandom(state);
    for (int k = 0; k < 2; ++k) {
        nextRandom(state);
        nextRandom(state);
        EXPECT_EQ(set.lines[0].pulses[k].reversed, nextRandom(state) < 0.5);
    }
}

TEST(BuildPulseSet, ContinueWidensTheIntervalUpToThePathEnd) {
    RenderSettings s = pulseSettings();
    s.mode = 3;
    s.continueFullScreen = 1;
    s.continueReach = 0.1;
    s.layerLeft = 0.0;
    s.layerRight = 1000.0;
    s.sizePixels = 500.0;  // reach 0.1 * 1000 / 500 = 0.2 artwork units
    const PulseSet set = buildPulseSet(s, pulseArtwork(), 100);
    // The tolerance leaves room for the float rounding of 0.2f, 0.8f and 0.01f.
    EXPECT_NEAR(set.lines[0].lo, 0.0, 1e-7);  // 0.2 - 0.2, not below 0
    EXPECT_NEAR(set.lines[0].hi, 1.0, 1e-7);  // 0.8 + 0.2, cut at the path's end (100 * 0.01)

    // continueFullScreen is still 1 here, so the mode alone must bring the interval back to its
    // visible start.
    s.mode = 1;  // only Flow Through continues
    EXPECT_DOUBLE_EQ(buildPulseSet(s, pulseArtwork(), 100).lines[0].lo, 0.2f);
}

// Stamps one pulse with its head at arc 0.5 of a line spanning [0.2, 0.8]
// onto a dot of radius 3 at the centre of an empty 21 x 21 buffer, without
// glow, and returns the centre pixel.
struct Stamp {
    double arcPos = 0.5;
    double alpha = 1.0;
    double opacity = 1.0;
    Rgb colour{0.0f, 0.0f, 0.2f};
    int line = 0;
};

std::array<float, 4> stampCentre(const Stamp& st) {
    RenderSettings s = pulseSettings();
    s.pulseGlowSize = 0.0;
    s.opacity = st.opacity;
    PulseSet set;
    // The set holds a single line, which makes 0 the one valid index. The head lies 0.3 from both
    // ends, far outside the end fade.
    set.lines.push_back({0.2, 0.8, {{0.5, false}}});
    TestFrame frame(21, 21);
    stampPulse(s, set, frame.data(), 21, 21, st.line, st.arcPos, 10.5, 10.5, 3.0, st.colour[0],
               st.colour[1], st.colour[2], st.alpha, 100.0);
    const float* p = frame.at(10, 10);
    return {p[0], p[1], p[2], p[3]};
}

TEST(StampPulse, StrengthFallsOverThePulseLength) {
    struct Case {
        const char* name;
        Stamp stamp;
        double alpha;
    };
    // With a pulse length of 0.1, a dot 0.05 behind the head gets 0.25, the square of the half
    // that remains. A dot just ahead gets nothing, as this pulse trails toward lower arc
    // positions.
    const Case cases[] = {
        {"at the head", {.arcPos = 0.5}, 1.0},
        {"half a length behind", {.arcPos = 0.45}, 0.25},
        {"one length behind", {.arcPos = 0.4}, 0.0},
        {"ahead of the head", {.arcPos = 0.51}, 0.0},
        {"drawn alpha without opacity", {.alpha = 0.3, .opacity = 0.5}, 0.3},
        {"too faint a dot", {.alpha = 0.01}, 0.0},
        {"line outside the set", {.line = 1}, 0.0},
        {"no line", {.line = -1}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(stampCentre(c.stamp)[3], c.alpha, 1e-6);
    }
}

TEST(StampPulse, EndsOfTheIntervalFadeThePulse) {
    RenderSettings s = pulseSettings();
    s.pulseGlowSize = 0.0;
    struct Case {
        double head;
        double alpha;
    };
    // The interval is [0.2, 0.8]; the fade runs over 0.03 from each end.
    const Case cases[] = {{0.2, 0.0}, {0.215, 0.5}, {0.23, 1.0}, {0.785, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        PulseSet set;
        set.lines.push_back({0.2, 0.8, {{c.head, false}}});
        TestFrame frame(21, 21);
        // The dot sits exactly at the head, where the strength is full, so the alpha shows the end
        // fade alone: a head at 0.215 is 0.015 into the 0.03 fade and gives 0.5.
        stampPulse(s, set, frame.data(), 21, 21, 0, c.head, 10.5, 10.5, 3.0, 1.0f, 1.0f, 1.0f,
                   1.0, 100.0);
        EXPECT_NEAR(frame.at(10, 10)[3], c.alpha, 1e-6);
    }
}

TEST(StampPulse, LineColourTakesTheHueAndWhitens) {
    // A dark blue dot lit at full strength: (0, 0, 0.2) / 0.2 * 0.2 + 0.8.
    const std::array<float, 4> p = stampCentre({});
    // Dividing by 0.2 lifts blue to 1 and leaves red and green at 0, so a fifth of that hue plus
    // 0.8 of white gives 0.8, 0.8 and 1.0.
    EXPECT_NEAR(p[0], 0.8, 1e-6);
    EXPECT_NEAR(p[1], 0.8, 1e-6);
    EXPECT_NEAR(p[2], 1.0, 1e-6);
}

TEST(StampPulse, GlowThinsWhereNeighboursAreClose) {
    RenderSettings s = pulseSettings();
    s.pulseUsesLineColor = false;
    s.pulseCustomColor = {1.0f, 1.0f, 1.0f};
    PulseSet set;
    set.lines.push_back({0.2, 0.8, {{0.5, false}}});
    // Glow radius 2.2 * 3 = 6.6 px: a pixel 8 px from the dot sees only glow.
    const auto glowAt8 = [&](double gap) {
        TestFrame frame(41, 21);
        stampPulse(s, set, frame.data(), 41, 21, 0, 0.5, 10.5, 10.5, 3.0, 1.0f, 1.0f, 1.0f, 1.0,
                   gap);
        return frame.at(18, 10)[3];
    };
    const float wide = glowAt8(100.0);
    // Without this check, a glow that drew nothing would pass the ratio test below as 0 = 0.25 *
    // 0.
    EXPECT_GT(wide, 0.0f);
    // A gap of a quarter of the glow's diameter leaves a quarter of its alpha.
    EXPECT_NEAR(glowAt8(0.25 * 2 * 6.6), 0.25 * wide, 1e-6);
}

}  // namespace
