// The multi-frame renderer: frames come back in order whatever the number of
// threads, and a failing frame stops the run with its own error.

#include "app/frame_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// A frame whose one byte names it, rendered with a little jitter so that
// threads finish out of order.
HostFrame numberedFrame(int frame)
{
    std::this_thread::sleep_for(std::chrono::microseconds((frame * 7919) % 5 * 200));
    HostFrame result = makeHostFrame(1, 1, 8);
    result.bytes[0] = static_cast<std::uint8_t>(frame);
    return result;
}

}  // namespace

TEST(FramePool, DeliversEveryFrameInOrderForAnyThreadCount)
{
    for (int threads : {1, 2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        std::vector<int> order;
        std::vector<int> payload;
        renderFramesInOrder(5, 40, threads, numberedFrame, [&](int frame, HostFrame& result) {
            order.push_back(frame);
            payload.push_back(result.bytes[0]);
        });
        std::vector<int> expected;
        for (int f = 5; f <= 40; ++f) expected.push_back(f);
        EXPECT_EQ(order, expected);
        EXPECT_EQ(payload, expected);
    }
}

TEST(FramePool, FirstFailingFrameStopsTheRun)
{
    std::vector<int> delivered;
    std::atomic<int> rendered{0};
    try {
        renderFramesInOrder(0, 200, 4,
                            [&](int frame) {
                                ++rendered;
                                if (frame == 6 || frame == 9) {
                                    throw std::runtime_error("frame " + std::to_string(frame));
                                }
                                return numberedFrame(frame);
                            },
                            [&](int frame, HostFrame&) { delivered.push_back(frame); });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "frame 6");
    }
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_LT(rendered.load(), 40);  // the run stopped early, within the lookahead window
}

TEST(FramePool, DeliveryErrorsStopTheRunToo)
{
    EXPECT_THROW(renderFramesInOrder(0, 50, 3, numberedFrame,
                                     [](int frame, HostFrame&) {
                                         if (frame == 2) throw std::runtime_error("disk full");
                                     }),
                 std::runtime_error);
    int calls = 0;
    renderFramesInOrder(3, 2, 4, numberedFrame, [&](int, HostFrame&) { ++calls; });
    EXPECT_EQ(calls, 0);
}
