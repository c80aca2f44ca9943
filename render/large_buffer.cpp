#include "render/large_buffer.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks from this size on take whole huge pages: a Static frame's draw
// list of the built-in wave (5.6 MB) among them.
constexpr std::size_t kLargeBlock = 2 * kHugePage;

#if defined(__linux__)
std::size_t roundedBlock(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
#endif

}  // namespace

void* allocateLargeBuffer(std::size_t bytes) {
    if (bytes < kLargeBlock) return ::operator new(bytes);
#if defined(__linux__)
    // A size that cannot be rounded up to whole huge pages cannot be had.
    if (bytes > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    const std::size_t rounded = roundedBlock(bytes);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
#else
    return ::operator new(bytes);
#endif
}

void freeLargeBuffer(void* block, std::size_t bytes) noexcept {
    if (bytes < kLargeBlock) {
        ::operator delete(block);
        return;
    }
#if defined(__linux__)
    std::free(block);
#else
    ::operator delete(block);
#endif
}
