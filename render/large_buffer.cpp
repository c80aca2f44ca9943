#include "render/large_buffer.h"

namespace {

// Every block starts on a cache line, so that records sized to a line each
// fill exactly one.
constexpr std::align_val_t kLineAlignment{64};

}  // namespace

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdlib>
#endif

#if defined(__linux__)

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks from this size on take whole huge pages: a Static frame's draw
// list of the built-in wave (3.7 MB) among them.
constexpr std::size_t kLargeBlock = kHugePage;

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    if (bytes < kLargeBlock) return ::operator new(bytes, kLineAlignment);
    // A size that cannot be rounded up to whole huge pages cannot be had.
    if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

void freeLargeBuffer(void* block, std::size_t bytes) noexcept {
    if (bytes < kLargeBlock) {
        ::operator delete(block, kLineAlignment);
    } else {
        std::free(block);
    }
}

#else

// Elsewhere every block comes from the usual heap.
void* allocateLargeBuffer(std::size_t bytes) { return ::operator new(bytes, kLineAlignment); }

void freeLargeBuffer(void* block, std::size_t) noexcept {
    ::operator delete(block, kLineAlignment);
}

#endif
