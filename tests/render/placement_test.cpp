/*
 * Checks how line coordinates become buffer pixels and how the layer rectangle is chosen.
 * placeInBuffer works from the settings on each call, while makePlacement prepares a Placement
 * once for placePoint to reuse; both routes must agree exactly.
 */
#include "render/placement.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

RenderSettings framing(double rotation) {
    RenderSettings s;
    s.sizePixels = 1000.0;
    s.verticalScale = 0.5;
    s.rotation = rotation;
    s.centerX = 960.0;
    s.centerY = 540.0;
    return s;
}

TEST(PlaceInBuffer, ScalesAboutTheCentreAndRotates) {
    struct Case {
        const char* name;
        double rotation;
        double x, y;
        double px, py;
    };
    const double quarter = std::numbers::pi / 2;
    // The last argument of placeInBuffer, 0.28125, is the y that lands on the centre. A y of
    // 0.48125 is 0.2 further, and 0.2 x 1000 x 0.5 = 100 px, hence 640. Pixel y grows downwards,
    // so a quarter turn carries the 500 px to the right of the centre to 540 + 500 = 1040.
    const Case cases[] = {
        {"centre maps to centre", 0.0, 0.5, 0.28125, 960.0, 540.0},
        {"width spans sizePixels", 0.0, 1.0, 0.28125, 1460.0, 540.0},
        {"y is scaled by vertical scale", 0.0, 0.5, 0.48125, 960.0, 640.0},
        {"quarter turn sends +x down", quarter, 1.0, 0.28125, 960.0, 1040.0},
        {"quarter turn sends +y left", quarter, 0.5, 0.48125, 860.0, 540.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BufferPoint p = placeInBuffer(framing(c.rotation), c.x, c.y, 0.28125);
        EXPECT_NEAR(p.px, c.px, 1e-9);
        EXPECT_NEAR(p.py, c.py, 1e-9);
    }
}

TEST(PlaceInBuffer, PrecomputedPlacementGivesIdenticalResults) {
    const RenderSettings s = framing(0.7);
    const Placement p = makePlacement(s, 0.3);
    for (double x : {-0.2, 0.1, 0.77}) {
        const BufferPoint a = placeInBuffer(s, x, 0.4, 0.3);
        const BufferPoint b = placePoint(p, x, 0.4);
        // Exact equality matters: a tolerance would hide the two routes doing their arithmetic
        // differently.
        EXPECT_EQ(a.px, b.px);
        EXPECT_EQ(a.py, b.py);
    }
}

TEST(LayerRect, DegenerateRectangleFallsBackToTheBuffer) {
    struct Case {
        const char* name;
        double l, t, r, b;
        LayerRect expected;
    };
    // One bad pair of edges discards the whole rectangle, including the pair that was usable. A
    // usable one is kept as it is, even where it reaches outside the 640 x 360 buffer.
    const Case cases[] = {
        {"usable", -20, -10, 1900, 1070, {-20, -10, 1900, 1070}},
        {"left equals right", 50, 0, 50, 100, {0, 0, 640, 360}},
        {"left beyond right", 60, 0, 50, 100, {0, 0, 640, 360}},
        {"top beyond bottom", 0, 100, 50, 10, {0, 0, 640, 360}},
        {"not a number", std::nan(""), 0, 50, 100, {0, 0, 640, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings s;
        s.layerLeft = c.l;
        s.layerTop = c.t;
        s.layerRight = c.r;
        s.layerBottom = c.b;
        const LayerRect r = layerRect(s, 640, 360);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

}  // namespace
