/*
 * Checks the procedural lines from the shape table up to the finished set. interpolateProfile
 * blends table rows by fan position, buildLineGeometry turns a profile into evenly spaced points,
 * sampleLineProfile gives the dot size, spacing, brightness and blur along a line, and
 * buildProceduralLines adds colour, timing, cuts and normals. The random state is shared along the
 * way, so several tests check that a setting changes only its own part and leaves the later draws
 * alone.
 */
#include "render/procedural_lines.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "render/line_random.h"

namespace {

// A frame's settings as the effect's defaults deliver them, in working
// units, with a distinct palette so that picks can be told apart.
RenderSettings lineSettings() {
    RenderSettings s;
    s.lineCount = 84;
    s.staggerSeed = 7;
    s.randomStagger = 0.6;
    s.speedVariation = 0.4;
    s.darkLines = 0.3;
    s.endVariation = 0.5;
    s.brokenLines = 0.3;
    s.wobble = 0.4;
    s.wobbleEvolution = 0.5;
    s.dottedSpread = 1.0;
    s.riseLength = 1.0;
    s.verticalScale = 1.0;
    s.surfaceRelief = 0.5;
    for (int i = 0; i < kPaletteSize; ++i) {
        // Multiples of 1/8 are exact in a float and red differs in each entry, so a picked colour
        // can be recognised by plain equality.
        s.palette[i] = {i / 8.0f, 0.5f, 1.0f - i / 8.0f};
    }
    return s;
}

// Finds the entry a line's colour was taken from. A darkened colour equals no entry and gives -1,
// which the tests use to recognise darkened lines.
int paletteIndex(const RenderSettings& s, const Rgb& c) {
    for (int i = 0; i < kPaletteSize; ++i)
        if (s.palette[i] == c) return i;
    return -1;  // darkened
}

void expectProfileNear(const LineProfile& a, const LineProfile& b, double tol) {
    EXPECT_NEAR(a.position, b.position, tol);
    EXPECT_NEAR(a.startX, b.startX, tol);
    EXPECT_NEAR(a.startY, b.startY, tol);
    EXPECT_NEAR(a.startDirY, b.startDirY, tol);
    EXPECT_NEAR(a.startHandle, b.startHandle, tol);
    EXPECT_NEAR(a.junctionX, b.junctionX, tol);
    EXPECT_NEAR(a.junctionY, b.junctionY, tol);
    EXPECT_NEAR(a.junctionDirY, b.junctionDirY, tol);
    EXPECT_NEAR(a.junctionHandle, b.junctionHandle, tol);
    EXPECT_NEAR(a.tailDirY, b.tailDirY, tol);
    EXPECT_NEAR(a.tailExtent, b.tailExtent, tol);
    EXPECT_NEAR(a.riseSizeStart, b.riseSizeStart, tol);
    EXPECT_NEAR(a.junctionSize, b.junctionSize, tol);
    EXPECT_NEAR(a.tailSizeEnd, b.tailSizeEnd, tol);
    EXPECT_NEAR(a.spacingTighten, b.spacingTighten, tol);
    EXPECT_NEAR(a.tailBlur, b.tailBlur, tol);
}

TEST(InterpolateProfile, KeysGiveTheirRowsAndMidpointsBlend) {
    // Rows 0, 1 and 4 of the shape table (only the varying columns matter).
    LineProfile row0{0.0, -0.06, 0.06, 1.0, -0.14, 0.42, 0.64, 0.3, 1.0, 1.5, 0.38,
                     1.0, -0.78, 0.17, 0.00095, 0.00125, 0.00135, 0.56, 0.0026};
    LineProfile row1{0.3, -0.06, 0.42, 1.0, -0.6, 0.4, 0.705, 0.385, 1.0, 1.3, 0.34,
                     1.0, -1.1, 0.2, 0.00125, 0.0013, 0.0014, 0.66, 0.0022};
    LineProfile row4{1.0, 0.52, 1.35, 1.0, -1.1, 0.25, 0.9, 0.72, 1.0, 0.05, 0.06,
                     1.0, -2.3, 0.09, 0.0026, 0.0014, 0.00145, 0.97, 0.0};
    // Position 0.15 is halfway between the keys 0 and 0.3, so each field is the mean of rows 0 and
    // 1: startY is (0.06 + 0.42) / 2 = 0.24. Fields not set here, such as startX, are equal in
    // both rows.
    LineProfile mid01 = row0;
    mid01.position = 0.15;
    mid01.startY = 0.24;
    mid01.startDirY = -0.37;
    mid01.startHandle = 0.41;
    mid01.junctionX = 0.6725;
    mid01.junctionY = 0.3425;
    mid01.junctionDirY = 1.4;
    mid01.junctionHandle = 0.36;
    mid01.tailDirY = -0.94;
    mid01.tailExtent = 0.185;
    mid01.riseSizeStart = 0.0011;
    mid01.junctionSize = 0.001275;
    mid01.tailSizeEnd = 0.001375;
    mid01.spacingTighten = 0.61;
    mid01.tailBlur = 0.0024;
    LineProfile row0At = row0;
    row0At.position = 0.0;  // position is the clamped input

    struct Case {
        const char* name;
        double position;
        const LineProfile* expected;
    };
    const Case cases[] = {
        {"key 0.3 is row 1", 0.3, &row1},
        {"key 1 is row 4", 1.0, &row4},
        {"below 0 clamps to row 0", -0.2, &row0At},
        {"0.15 is the midpoint of rows 0 and 1", 0.15, &mid01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectProfileNear(interpolateProfile(c.position), *c.expected, 1e-12);
    }
    // The stored position is the clamped one, so code that reads it later never sees a value
    // beyond the table.
    EXPECT_EQ(interpolateProfile(7.0).position, 1.0);
}

TEST(SampleLineProfile, RiseClosesUpAndTailBlurs) {
    ProceduralLine line;
    // The rise ends at 0.6 of the line's length. Setting it by hand lets the sampling be tested
    // without building any points.
    line.riseFraction = 0.6;
    line.profile = interpolateProfile(0.3);
    const LineProfile& P = line.profile;

    const DotSample start = sampleLineProfile(line, 0.0);
    EXPECT_DOUBLE_EQ(start.size, P.riseSizeStart);
    EXPECT_DOUBLE_EQ(start.spacing, 1.95);
    EXPECT_DOUBLE_EQ(start.brightness, 0.9);
    EXPECT_EQ(start.blur, 0.0);

    const DotSample junction = sampleLineProfile(line, 0.6);
    EXPECT_DOUBLE_EQ(junction.size, P.junctionSize);
    // The junction itself already belongs to the tail, whose spacing starts at 0.28, while the
    // rise closes to 0.3 just before it. The small step between the two is expected.
    EXPECT_DOUBLE_EQ(junction.spacing, 0.28);
    EXPECT_DOUBLE_EQ(junction.brightness, 1.0);

    // Just before the junction the rise has closed to 0.3 diameters.
    EXPECT_NEAR(sampleLineProfile(line, 0.6 - 1e-9).spacing, 0.3, 1e-6);

    const DotSample end = sampleLineProfile(line, 1.0);
    EXPECT_DOUBLE_EQ(end.size, P.tailSizeEnd);
    EXPECT_DOUBLE_EQ(end.blur, P.tailBlur);
    EXPECT_DOUBLE_EQ(end.brightness, 0.9);
}

TEST(BuildLineGeometry, RunsFromTheDottedStartThroughTheJunctionToTheTail) {
    RenderSettings s = lineSettings();
    // With wobble and end variation off, the random draws have no effect on the shape, and the end
    // points follow from the profile alone.
    s.wobble = 0.0;
    s.endVariation = 0.0;
    const LineProfile P = interpolateProfile(0.3);
    std::uint64_t state = 99;
    ProceduralLine line;
    buildLineGeometry(s, P, state, line);

    // Exactly four random values are used up even though both variations are off. If the number
    // depended on the settings, everything drawn after the geometry would shift.
    std::uint64_t expectedState = 99;
    for (int i = 0; i < 4; ++i) nextRandom(expectedState);
    EXPECT_EQ(state, expectedState);

    ASSERT_EQ(line.points.size(), static_cast<std::size_t>(kLineSampleCount));
    EXPECT_NEAR(line.points.front().x, P.startX, 1e-12);
    // Profile heights are scaled by 0.5625, widths are not: startY 0.42 at position 0.3 becomes
    // 0.23625.
    EXPECT_NEAR(line.points.front().y, 0.5625 * P.startY, 1e-12);
    // The tail ends E = tailExtent to the right of the junction, along its direction.
    EXPECT_NEAR(line.points.back().x, P.junctionX + P.tailExtent, 1e-12);
    // The tail's slope is tailDirY / tailDirX. At position 0.3 the end is at x = 0.705 + 0.2 =
    // 0.905 and y = 0.5625 x (0.385 - 1.1 x 0.2) = 0.0928.
    EXPECT_NEAR(line.points.back().y,
                0.5625 * P.junctionY + 0.5625 * P.tailDirY / P.tailDirX * P.tailExtent, 1e-12);
    EXPECT_GT(line.riseFraction, 0.5);
    EXPECT_LT(line.riseFraction, 1.0);

    // Equal arc-length steps: every step is length / 600.
    for (int k = 1; k < kLineSampleCount; ++k) {
        const double step = length(line.points[k] - line.points[k - 1]);
        // The straight distance between two samples on a curve is a little shorter than the arc
        // between them, so the steps cannot match exactly.
        ASSERT_NEAR(step, line.length / kLineSampleSegments, line.length * 1e-3) << k;
    }
}

TEST(BuildLineGeometry, WobbleBendsOnlyTheRise) {
    RenderSettings flat = lineSettings();
    flat.wobble = 0.0;
    RenderSettings wavy = lineSettings();
    wavy.wobble = 1.0;
    const LineProfile P = interpolateProfile(0.5);
    std::uint64_t s1 = 5, s2 = 5;
    ProceduralLine a, b;
    buildLineGeometry(flat, P, s1, a);
    buildLineGeometry(wavy, P, s2, b);
    // Both lines started from the same state and must leave it the same, whatever the wobble.
    EXPECT_EQ(s1, s2);
    // Ends stay where they are; the rise moves.
    EXPECT_NEAR(a.points.front().x, b.points.front().x, 1e-12);
    EXPECT_NEAR(a.points.back().x, b.points.back().x, 1e-12);
    double maxMove = 0.0;
    // Only the first third of the samples, towards the dotted start, is searched for movement.
    for (int k = 0; k < kLineSampleCount / 3; ++k) {
        maxMove = std::max(maxMove, length(a.points[k] - b.points[k]));
    }
    EXPECT_GT(maxMove, 1e-4);
}

TEST(BuildLineGeometry, CollapsedLineStaysFinite) {
    // No spread and no rise length fold both curves onto the junction.
    for (double wobble : {0.0, 1.0}) {
        SCOPED_TRACE(wobble);
        RenderSettings s = lineSettings();
        s.dottedSpread = 0.0;
        s.riseLength = 0.0;
        s.wobble = wobble;
        std::uint64_t state = 1;
        ProceduralLine line;
        buildLineGeometry(s, interpolateProfile(0.4), state, line);
        EXPECT_LT(line.length, 0.05);
        // A division of zero by zero for a line without length would give NaN, which fails both of
        // these comparisons.
        EXPECT_GE(line.riseFraction, 0.0);
        EXPECT_LE(line.riseFraction, 1.0);
        for (const Vec2& p : line.points) {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
    }
}

TEST(BuildProceduralLines, SameSettingsGiveIdenticalLines) {
    RenderSettings s = lineSettings();
    // Normals are only filled while the light is on, and the loop below indexes them.
    s.lightOn = true;
    const std::vector<ProceduralLine> a = buildProceduralLines(s);
    const std::vector<ProceduralLine> b = buildProceduralLines(s);
    ASSERT_EQ(a.size(), 84u);
    ASSERT_EQ(b.size(), 84u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].color, b[i].color);
        ASSERT_EQ(a[i].delay, b[i].delay);
        ASSERT_EQ(a[i].length, b[i].length);
        for (int k = 0; k < kLineSampleCount; ++k) {
            ASSERT_EQ(a[i].points[k].x, b[i].points[k].x);
            ASSERT_EQ(a[i].normals[k].z, b[i].normals[k].z);
        }
    }
}

TEST(BuildProceduralLines, LineCountBelowTwoGivesOneCentredLine) {
    for (int count : {-5, 0, 1}) {
        SCOPED_TRACE(count);
        RenderSettings s = lineSettings();
        s.lineCount = count;
        s.wobble = 0.0;  // no jitter: position exactly 0.5
        const std::vector<ProceduralLine> lines = buildProceduralLines(s);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].profile.position, 0.5);
    }
}

TEST(BuildProceduralLines, DarkLinesZeroNeverPicksNearBlack) {
    RenderSettings s = lineSettings();
    s.darkLines = 0.0;
    // Many lines are needed for every remaining colour to turn up; with few, a missing colour
    // would prove nothing.
    s.lineCount = 400;
    std::set<int> picked;
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        const int index = paletteIndex(s, line.color);
        ASSERT_NE(index, -1) << "no line is darkened";
        picked.insert(index);
    }
    // Entry 1 is Near Black. With dark lines off it must never be picked, while all seven others
    // are.
    EXPECT_EQ(picked.count(1), 0u);
    EXPECT_EQ(picked.size(), 7u);
}

TEST(BuildProceduralLines, NoStaggerRevealsAllLinesTogether) {
    RenderSettings s = lineSettings();
    s.randomStagger = 0.0;
    s.speedVariation = 0.0;
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        ASSERT_EQ(line.duration, 1.0);
        ASSERT_EQ(line.delay, 0.0);
    }
}

TEST(BuildProceduralLines, StaggerStaysWithinTheProgressRange) {
    RenderSettings s = lineSettings();
    s.randomStagger = 1.0;
    s.speedVariation = 1.0;
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        ASSERT_GE(line.duration, 0.02);
        ASSERT_GE(line.delay, 0.0);
        // A line's reveal starts at its delay and lasts for its duration, so the sum must not pass
        // 1 or the line would be unfinished at full progress. The slack covers rounding in the
        // sum.
        ASSERT_LE(line.delay + line.duration, 1.0 + 1e-12);
    }
}

TEST(BuildProceduralLines, WobbleKeepsColoursAndTiming) {
    RenderSettings still = lineSettings();
    still.wobble = 0.0;
    RenderSettings wavy = lineSettings();
    wavy.wobble = 1.0;
    const std::vector<ProceduralLine> a = buildProceduralLines(still);
    const std::vector<ProceduralLine> b = buildProceduralLines(wavy);
    ASSERT_EQ(a.size(), b.size());
    int moved = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        // These values stay equal only if wobble leaves the number and order of random draws
        // unchanged. Drawing a value only when wobble is on would shift every later one and
        // recolour the lines.
        EXPECT_EQ(a[i].color, b[i].color);
        EXPECT_EQ(a[i].opacityFactor, b[i].opacityFactor);
        EXPECT_EQ(a[i].sizeFactor, b[i].sizeFactor);
        EXPECT_EQ(a[i].delay, b[i].delay);
        EXPECT_EQ(a[i].duration, b[i].duration);
        if (a[i].profile.position != b[i].profile.position) ++moved;
    }
    EXPECT_GT(moved, 0);  // wobble jitters the fan positions
}

TEST(BuildProceduralLines, BrokenLinesZeroStillShortensDarkLines) {
    RenderSettings s = lineSettings();
    s.brokenLines = 0.0;
    s.darkLines = 1.0;
    s.lineCount = 200;
    int shortened = 0;
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        // With broken lines at zero no line loses its beginning; only the end may be cut.
        ASSERT_EQ(line.start, 0.0);
        if (line.end < 1.0) {
            ++shortened;
            // Only Near Black or darkened lines are cut, inside their rise.
            const int index = paletteIndex(s, line.color);
            EXPECT_TRUE(index == 1 || index == -1);
            // The cut may lie up to 2% past the junction: with a rise of 0.6 the end is at most
            // 0.612.
            EXPECT_LE(line.end, 1.02 * line.riseFraction);
        }
    }
    EXPECT_GT(shortened, 0);
}

TEST(BuildProceduralLines, NormalsAreUnitAndFaceTheViewer) {
    RenderSettings s = lineSettings();
    s.lightOn = true;
    s.lineCount = 12;
    for (const ProceduralLine& line : buildProceduralLines(s)) {
        ASSERT_EQ(line.normals.size(), static_cast<std::size_t>(kLineSampleCount));
        for (const Vec3& n : line.normals) {
            ASSERT_NEAR(length(n), 1.0, 1e-9);
            // The viewer is on the negative z side, so a normal facing the viewer has z at or
            // below zero.
            ASSERT_LE(n.z, 0.0);
        }
    }
    s.lightOn = false;
    // Without light the vector stays empty, so code that reads normals has to depend on the light
    // being on.
    EXPECT_TRUE(buildProceduralLines(s)[0].normals.empty());
}

TEST(BuildProceduralLines, ExtremeSettingsGiveFiniteLines) {
    RenderSettings s = lineSettings();
    // The values below lie far outside those in lineSettings, such as a wobble of 50 against 0.4
    // and a negative stagger. The lines only have to stay finite; their shape is not checked.
    s.lineCount = 400;
    // With the light off, the loop over normals would have nothing to go through and would pass
    // without checking anything.
    s.lightOn = true;
    s.wobble = 50.0;
    s.dottedSpread = 20.0;
    s.riseLength = 20.0;
    s.endVariation = 10.0;
    s.brokenLines = 10.0;
    s.darkLines = 10.0;
    s.randomStagger = -3.0;
    s.speedVariation = 10.0;
    s.surfaceRelief = 100.0;
    s.verticalScale = 20.0;
    const std::vector<ProceduralLine> lines = buildProceduralLines(s);
    ASSERT_EQ(lines.size(), 400u);
    for (const ProceduralLine& line : lines) {
        ASSERT_TRUE(std::isfinite(line.length));
        ASSERT_TRUE(std::isfinite(line.riseFraction));
        ASSERT_TRUE(std::isfinite(line.delay) && std::isfinite(line.duration));
        for (const Vec2& p : line.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        for (const Vec3& n : line.normals) ASSERT_TRUE(std::isfinite(n.z));
    }
}

}  // namespace
