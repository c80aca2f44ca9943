/*
 * Pins down the easing curves and the reveal window with hand-worked numbers. Progress goes to
 * revealWindow as it is, without easing, so a failure points at one function. Window bounds and
 * fade are tested separately, though one call returns both.
 */
#include "render/curves.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(Ease, CurvesClampAndFallBack) {
    struct Case {
        int type;
        double x;
        double expected;
    };
    // The curved types are cubic: Ease Out at 0.5 is 1 - 0.5^3 = 0.875, and Ease In-Out is 4 *
    // 0.25^3 = 0.0625 at 0.25, mirrored to 1 - 0.0625 at 0.75.
    const Case cases[] = {
        {0, 0.3, 0.3},     // Linear
        {1, 0.5, 0.875},   // Ease Out
        {2, 0.5, 0.5},     // Ease In-Out, at the joint of its two halves
        {2, 0.25, 0.0625},
        {2, 0.75, 0.9375},
        {3, 0.5, 0.125},   // Ease In
        {3, 2.0, 1.0},     // clamped above
        {1, -1.0, 0.0},    // clamped below
        {7, 0.3, 0.3},     // unknown type is linear
        {-1, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " x " << c.x);
        EXPECT_DOUBLE_EQ(ease(c.type, c.x), c.expected);
    }
}

TEST(Ease, EveryCurveRunsFromZeroToOneMonotonically) {
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        // Compared exactly, so an eased reveal starts and finishes with no rounding remainder.
        EXPECT_EQ(ease(type, 0.0), 0.0);
        EXPECT_EQ(ease(type, 1.0), 1.0);
        double previous = 0.0;
        for (int i = 1; i <= 100; ++i) {
            const double v = ease(type, i / 100.0);
            EXPECT_GE(v, previous);
            previous = v;
        }
    }
}

TEST(RevealWindow, WindowsByMode) {
    struct Case {
        const char* name;
        int mode;
        double c;
        double rangeLength;
        double trail;
        bool rightToLeft;
        double lo, hi;
    };
    // Flow Through moves a window of trail length from before the line to past its end: at 0.5 the
    // front is 0.5 * 1.35 = 0.675 and the back 0.675 - 0.35 = 0.325. Right to left mirrors (0,
    // 0.3) into (0.7, 1).
    const Case cases[] = {
        {"static ignores progress", 0, 0.2, 1.0, 0.35, false, 0.0, 1.0},
        {"draw on at 0 is empty", 1, 0.0, 1.0, 0.35, false, 0.0, 0.0},
        {"draw on half", 1, 0.5, 1.0, 0.35, false, 0.0, 0.5},
        {"draw off at 1 is empty", 2, 1.0, 1.0, 0.35, false, 1.0, 1.0},
        {"flow through mid", 3, 0.5, 1.0, 0.35, false, 0.325, 0.675},
        {"flow through ran off the end", 3, 1.0, 1.0, 0.35, false, 1.0, 1.0},
        {"flow through floors the range", 3, 0.5, 0.01, 0.0, false, 0.3, 0.7},
        {"right to left draw on", 1, 0.3, 1.0, 0.35, true, 0.7, 1.0},
        {"unknown mode shows all", 9, 0.3, 1.0, 0.35, false, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RevealWindow w = revealWindow(c.mode, c.c, c.rangeLength, c.trail, c.rightToLeft);
        EXPECT_NEAR(w.lo, c.lo, 1e-12);
        EXPECT_NEAR(w.hi, c.hi, 1e-12);
    }
}

TEST(RevealWindow, FadesInOnDrawOnAndOutOnDrawOffAndFlow) {
    EXPECT_EQ(revealWindow(1, 0.0, 1, 0.35, false).fade, 0.0);
    // The fade-in spans the first 0.08 of progress, so 0.04 is halfway.
    EXPECT_NEAR(revealWindow(1, 0.04, 1, 0.35, false).fade, 0.5, 1e-12);
    EXPECT_EQ(revealWindow(1, 0.08, 1, 0.35, false).fade, 1.0);
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(revealWindow(mode, 0.85, 1, 0.35, false).fade, 1.0);
        // The fade-out spans the last 0.15: (1 - 0.925) / 0.15 = 0.5.
        EXPECT_NEAR(revealWindow(mode, 0.925, 1, 0.35, false).fade, 0.5, 1e-12);
        EXPECT_EQ(revealWindow(mode, 1.0, 1, 0.35, false).fade, 0.0);
    }
    EXPECT_EQ(revealWindow(0, 0.0, 1, 0.35, false).fade, 1.0);
}

}  // namespace
