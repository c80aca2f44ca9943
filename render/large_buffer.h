#pragma once

// LargeBufferAllocator: the allocator of the per-thread buffers a frame
// fills from scratch (its draw list). On Linux, blocks of 2 MiB and more
// are aligned to 2 MiB and offered huge pages, so that a render thread's
// first frame faults its buffers in a few pieces instead of thousands;
// several threads starting at once otherwise queue up in the kernel over
// them. Smaller blocks, and every block elsewhere, come from the usual heap,
// starting on a 64-byte cache line.

#include <cstddef>
#include <new>

void* allocateLargeBuffer(std::size_t bytes);
void freeLargeBuffer(void* block, std::size_t bytes) noexcept;

template <typename T>
struct LargeBufferAllocator {
    using value_type = T;
    LargeBufferAllocator() noexcept = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateLargeBuffer(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeLargeBuffer(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept { return true; }
};
