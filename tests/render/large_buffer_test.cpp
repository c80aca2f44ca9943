#include "render/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Blocks on either side of the huge-page size are whole and writable from
// end to end, start on a cache line, and are freed by the path that
// allocated them (the sanitizer builds check the pairing); on Linux the
// large ones start on a 2 MiB boundary, where huge pages can back them.
TEST(LargeBuffer, BlocksOfEverySizeAreWholeAndAligned)
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, 2 * kMiB - 1, 2 * kMiB,
                                    20 * kMiB + 3}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(allocateLargeBuffer(bytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
#if defined(__linux__)
        if (bytes >= 2 * kMiB) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * kMiB), 0u);
        }
#endif
        freeLargeBuffer(block, bytes);
    }
}

// A size no memory can hold is refused, not wrapped round to a small block.
TEST(LargeBuffer, ImpossibleSizeIsRefused)
{
    EXPECT_THROW(allocateLargeBuffer(static_cast<std::size_t>(-1) - 5), std::bad_alloc);
}

// A vector growing from small blocks into large ones keeps its elements.
TEST(LargeBuffer, VectorKeepsItsElementsWhileGrowingIntoLargeBlocks)
{
    std::vector<std::uint64_t, LargeBufferAllocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i < 3'000'000; ++i) values.push_back(i * 2654435761u);
    for (std::uint64_t i = 0; i < values.size(); i += 99'991) EXPECT_EQ(values[i], i * 2654435761u);
    EXPECT_EQ(values.back(), 2'999'999 * std::uint64_t{2654435761u});
}

}  // namespace
