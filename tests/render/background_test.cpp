/*
 * Checks how a background colour is composited in place under a premultiplied RGBA float buffer,
 * switched on and off.
 */
#include "render/background.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CompositeBackground, LaysTheColourUnderWhatIsMissing) {
    RenderSettings s;
    s.showBackground = true;
    s.backgroundColor = {0.2f, 0.4f, 0.6f};
    // Empty, half-covered premultiplied red, opaque green, and an opaque
    // pixel whose additive colour went above 1.
    std::vector<float> buffer = {0, 0, 0, 0,  0.5f, 0, 0, 0.5f,  0, 1, 0, 1,  2, 2, 2, 1};
    compositeBackground(s, buffer.data(), 4, 1);
    // Each channel gains (1 - alpha) times the background: the half-covered red becomes 0.5 + 0.5
    // * 0.2 = 0.6, while alpha 1 adds nothing, so the 2s stay unclamped.
    const std::vector<float> expected = {0.2f, 0.4f, 0.6f, 1,  0.6f, 0.2f, 0.3f, 1,
                                         0,    1,    0,    1,  2,    2,    2,    1};
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(buffer[i], expected[i]);
    }
}

TEST(CompositeBackground, OffLeavesTheBufferAlone) {
    RenderSettings s;
    s.showBackground = false;
    // White would show if it were blended in: the first channel would become 0.1 + 0.6 = 0.7.
    s.backgroundColor = {1, 1, 1};
    std::vector<float> buffer = {0.1f, 0.2f, 0.3f, 0.4f};
    compositeBackground(s, buffer.data(), 1, 1);
    EXPECT_EQ(buffer, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

}  // namespace
