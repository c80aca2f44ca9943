// Smart pre-render through the real module: the result rectangle is the
// request cut to the layer, never negative; a failing layer check-out is
// passed on and writes nothing.

#include "app/host_runtime.h"
#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

namespace {

// No expected rectangle has a negative side, so these values can only mean that nothing was
// written.
constexpr PF_LRect kUnwritten{-7777, -7777, -7777, -7777};

// The argument block of one pre-render command. extra points at the input and output of this same
// object, so a copy would still refer to the original; make each one in place.
struct PreRender {
    PF_PreRenderInput input{};
    PF_PreRenderOutput output{};
    PF_PreRenderExtra extra{&input, &output, hostPreRenderCallbacks()};

    explicit PreRender(PF_LRect request)
    {
        input.output_request.rect = request;
        output.result_rect = kUnwritten;
        output.max_result_rect = kUnwritten;
        // Preset to true, because the effect is expected to write false. Both a write and its
        // absence can then be seen.
        output.solid = true;
    }
};

bool sameRect(const PF_LRect& a, const PF_LRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const PF_LRect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

TEST(SmartPreRender, ResultIsRequestClampedToLayer)
{
    // Left and top are raised to at least 0, right and bottom are cut to the layer and then raised
    // to at least left and top. "Entirely right" shows it: left stays 2000, right goes from 2100
    // to 1920 and back up to 2000, which gives an empty rectangle of width 0. "Entirely above
    // left" has right at -10, raised to the left edge at 0.
    struct Case {
        const char* what;
        PF_LRect request;
        PF_LRect expected;
    };
    // Layer 1920 x 1080.
    const Case cases[] = {
        {"inside", {100, 50, 300, 200}, {100, 50, 300, 200}},
        {"whole layer", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"larger than the layer", {-100, -100, 2500, 1500}, {0, 0, 1920, 1080}},
        {"over the right edge", {1800, 1000, 2000, 1200}, {1800, 1000, 1920, 1080}},
        {"entirely right", {2000, 100, 2100, 200}, {2000, 100, 2000, 200}},
        {"entirely below", {100, 1200, 200, 1300}, {100, 1200, 200, 1200}},
        {"entirely above left", {-300, -200, -10, -20}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        PreRender pr(c.request);
        PF_OutData out{};
        ASSERT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_SMART_PRE_RENDER, out, &pr.extra),
                  PF_Err_NONE);
        EXPECT_TRUE(sameRect(pr.output.result_rect, c.expected)) << show(pr.output.result_rect);
        // The largest possible result is the whole layer, whatever was requested, even when the
        // result itself is empty.
        EXPECT_TRUE(sameRect(pr.output.max_result_rect, {0, 0, 1920, 1080}))
            << show(pr.output.max_result_rect);
        EXPECT_FALSE(pr.output.solid);
        EXPECT_EQ(pr.output.pre_render_data, nullptr);
        EXPECT_EQ(pr.output.flags, 0);
        // The layer bounds come from this one check-out, and repeating it is not allowed.
        EXPECT_EQ(callCount(host, HostCall::checkoutLayer), 1);
    }
}

TEST(SmartPreRender, DownsampledLayerBoundsComeFromTheHost)
{
    Host host;
    // At a quarter of the size the host's layer is 1920 / 4 = 480 by 1080 / 4 = 270. The request
    // still asks for full size and has to be cut to these smaller bounds.
    host.downsampleX = {1, 4};
    host.downsampleY = {1, 4};
    PreRender pr({0, 0, 1920, 1080});
    PF_OutData out{};
    ASSERT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_SMART_PRE_RENDER, out, &pr.extra),
              PF_Err_NONE);
    EXPECT_TRUE(sameRect(pr.output.result_rect, {0, 0, 480, 270})) << show(pr.output.result_rect);
}

TEST(SmartPreRender, FailingLayerCheckoutIsReturnedAndWritesNothing)
{
    Host host;
    // The check-out has to come before the first write to the output, or the preset values checked
    // below would already be gone when it fails.
    host.faults.push_back(failCall(HostCall::checkoutLayer, 1, PF_Interrupt_CANCEL));
    PreRender pr({0, 0, 100, 100});
    PF_OutData out{};
    EXPECT_EQ(sendCommand(host, loadedEffect(), PF_Cmd_SMART_PRE_RENDER, out, &pr.extra),
              PF_Interrupt_CANCEL);
    EXPECT_TRUE(sameRect(pr.output.result_rect, kUnwritten));
    EXPECT_TRUE(sameRect(pr.output.max_result_rect, kUnwritten));
    EXPECT_TRUE(pr.output.solid);
}

}  // namespace
