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
    void* block = std::aligned_alloc(kHugePage, roundedBlock(bytes));
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, roundedBlock(bytes), MADV_HUGEPAGE);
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
