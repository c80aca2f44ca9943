/*
 * Renders a range of frames on worker threads and delivers them in order on the calling thread.
 * Workers take the next frame number, render without the lock and put the outcome in a map, from
 * which the calling thread takes frames one by one. One mutex and one condition variable serve
 * both sides, and the delivery position holds the workers back.
 */
#include "app/frame_pool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Holds the frame if renderOne returned, or the exception if it threw.
struct FrameOutcome {
    std::optional<HostFrame> frame;
    std::exception_ptr error;
};

struct PoolState {
    std::mutex mutex;
    std::condition_variable changed;
    // Wider than a frame number, so that a range ending at the largest int
    // ends.
    long long nextToStart = 0;
    long long nextToDeliver = 0;
    bool stopping = false;
    std::map<int, FrameOutcome> finished;
};

}  // namespace

void renderFramesInOrder(int first, int last, int threads,
                         const std::function<HostFrame(int frame)>& renderOne,
                         const std::function<void(int frame, HostFrame& result)>& deliver,
                         int lookahead)
{
    if (last < first) return;
    const long long count = static_cast<long long>(last) - first + 1;
    // A thread count of 0 or less becomes 1, and there are no more workers than frames.
    const int workers = static_cast<int>(std::clamp<long long>(threads, 1, count));
    // With 4 workers and no lookahead the window is 8: from frame 10, frames 10 to 17 may start,
    // and 18 waits until 10 is delivered.
    const int window = lookahead > 0 ? std::max(lookahead, workers) : 2 * workers;

    PoolState state;
    state.nextToStart = first;
    state.nextToDeliver = first;

    auto work = [&] {
        for (;;) {
            int frame;
            {
                std::unique_lock lock(state.mutex);
                state.changed.wait(lock, [&] {
                    return state.stopping || state.nextToStart > last
                           || state.nextToStart < state.nextToDeliver + window;
                });
                if (state.stopping || state.nextToStart > last) return;
                frame = static_cast<int>(state.nextToStart++);
            }
            FrameOutcome outcome;
            try {
                outcome.frame = renderOne(frame);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it travels to
                // the calling thread as data.
                outcome.error = std::current_exception();
            }
            {
                std::lock_guard lock(state.mutex);
                state.finished.emplace(frame, std::move(outcome));
            }
            state.changed.notify_all();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) pool.emplace_back(work);

    std::exception_ptr failure;
    for (long long next = first; next <= last && !failure; ++next) {
        const int frame = static_cast<int>(next);
        FrameOutcome outcome;
        {
            std::unique_lock lock(state.mutex);
            state.changed.wait(lock, [&] { return state.finished.count(frame) != 0; });
            auto found = state.finished.find(frame);
            outcome = std::move(found->second);
            state.finished.erase(found);
        }
        // Outcomes are looked at in frame order, so an error in frame 7 surfaces after frame 6 is
        // delivered, even if 7 failed first.
        if (outcome.error) {
            failure = outcome.error;
            break;
        }
        try {
            deliver(frame, *outcome.frame);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        {
            std::lock_guard lock(state.mutex);
            // The window moves on after deliver returns, so a frame being delivered still counts
            // against it.
            state.nextToDeliver = next + 1;
        }
        state.changed.notify_all();
    }

    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
    }
    state.changed.notify_all();
    // The workers use state and the callbacks by reference, so they must end before this function
    // returns or rethrows.
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
}
