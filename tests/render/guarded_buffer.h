#pragma once

// A WorkBuffer for rasterizer tests with guard zones before and after it, so
// that a write outside width x height pixels shows up as a changed guard.

#include <cstddef>
#include <vector>

struct GuardedBuffer {
    static constexpr std::size_t kGuardFloats = 4096;
    static constexpr float kGuardValue = -12345.0f;

    GuardedBuffer(int w, int h)
        : width(w),
          height(h),
          storage(kGuardFloats * 2 + static_cast<std::size_t>(w) * h * 4, 0.0f) {
        for (std::size_t i = 0; i < kGuardFloats; ++i) {
            storage[i] = kGuardValue;
            storage[storage.size() - 1 - i] = kGuardValue;
        }
    }

    float* data() { return storage.data() + kGuardFloats; }
    float* pixel(int x, int y) { return data() + (static_cast<std::size_t>(y) * width + x) * 4; }

    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuardFloats; ++i) {
            if (storage[i] != kGuardValue || storage[storage.size() - 1 - i] != kGuardValue) {
                return false;
            }
        }
        return true;
    }

    int width;
    int height;
    std::vector<float> storage;
};
