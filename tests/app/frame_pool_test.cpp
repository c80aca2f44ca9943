// The multi-frame renderer: frames come back in order whatever the number of
// threads, and a failing frame stops the run with its own error.

#include "app/frame_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// A frame whose one byte names it, rendered with a little jitter so that
// threads finish out of order.
HostFrame numberedFrame(int frame)
{
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(frame) * 7919 % 5 * 200));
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

TEST(FramePool, ARangeEndingAtTheLargestFrameNumberEnds)
{
    constexpr int kLast = std::numeric_limits<int>::max();
    std::vector<int> order;
    renderFramesInOrder(kLast - 3, kLast, 2, numberedFrame,
                        [&](int frame, HostFrame&) { order.push_back(frame); });
    EXPECT_EQ(order, (std::vector<int>{kLast - 3, kLast - 2, kLast - 1, kLast}));
}

TEST(FramePool, LookaheadBoundsTheFramesStartedAheadOfDelivery)
{
    struct Case {
        int lookahead;
        int window;  // frames a start may lie ahead of the next delivery, at most
    };
    for (const Case c : {Case{0, 6}, Case{5, 5}, Case{2, 3}}) {
        SCOPED_TRACE(c.lookahead);
        std::atomic<int> nextDelivery{0};
        std::atomic<int> mostAhead{0};
        renderFramesInOrder(
            0, 40, 3,
            [&](int frame) {
                int ahead = frame - nextDelivery.load();
                int most = mostAhead.load();
                while (ahead > most && !mostAhead.compare_exchange_weak(most, ahead)) {
                }
                // The first frame is slow, so the others pile up against the bound.
                if (frame == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                return numberedFrame(frame);
            },
            [&](int frame, HostFrame&) { nextDelivery = frame + 1; }, c.lookahead);
        EXPECT_LT(mostAhead.load(), c.window);
        EXPECT_GE(mostAhead.load(), 2);  // the others did go on while the first was held
    }
}

TEST(FramePool, ALookaheadOfTheWholeRangeLetsEveryOtherFrameFinishFirst)
{
    constexpr int kLast = 30;
    std::mutex mutex;
    std::condition_variable othersDone;
    int others = 0;
    bool sawAllOthers = false;
    renderFramesInOrder(
        0, kLast, 3,
        [&](int frame) {
            std::unique_lock lock(mutex);
            if (frame == 0) {
                // Bounded, so a pool that holds the others back fails instead of hanging.
                sawAllOthers = othersDone.wait_for(lock, std::chrono::seconds(20),
                                                   [&] { return others == kLast; });
            } else if (++others == kLast) {
                othersDone.notify_all();
            }
            return makeHostFrame(1, 1, 8);
        },
        [](int, HostFrame&) {}, kLast + 1);
    EXPECT_TRUE(sawAllOthers);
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
