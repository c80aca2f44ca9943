#pragma once

// The multi-frame renderer of `virel render`: several frames in flight at
// once, each rendered on its own thread by its own call, as a multi-frame
// host renders. Results are handed back in frame order on the calling
// thread, so writers (a movie pipe above all) see frames in sequence and
// the output does not depend on the number of threads.

#include <functional>

#include "app/host_frame.h"

// renderFramesInOrder()
//
// Renders frames `first` to `last` inclusive with `renderOne(frame)` on up
// to `threads` worker threads (at least 1) and calls `deliver(frame,
// result)` for each frame on the calling thread, in ascending order. A frame
// starts only while fewer than `lookahead` frames (at least `threads`) lie
// between it and the next one to deliver, which bounds the finished frames
// waiting for delivery and so memory; 0 takes 2 x `threads`.
// The first exception (in frame order) thrown by `renderOne` or `deliver`
// stops the run: no later frame is delivered, the workers finish the frames
// they hold, and the exception is rethrown to the caller. An empty range
// (`last` < `first`) does nothing.
void renderFramesInOrder(int first, int last, int threads,
                         const std::function<HostFrame(int frame)>& renderOne,
                         const std::function<void(int frame, HostFrame& result)>& deliver,
                         int lookahead = 0);
