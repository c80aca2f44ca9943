// Every allocation the effect makes during a command, made to fail in turn.
// This binary replaces the global operator new: while a command runs in the
// effect (host callbacks excluded), the N-th allocation throws
// std::bad_alloc. The command must return 512 or 4, leave nothing checked
// out or held, keep the user's Imported Data, and leak none of its own
// memory: after a clean run of the same command the effect holds exactly
// what it held before.

#include "tests/reliability/effect_commands.h"

#include "host/param_table.h"
#include "import/import_flow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

namespace {

// Printed when the tests end.
std::map<std::string, long>& gFailurePoints =
    failurePointTally("Allocation failure points exercised per command");

// Every block carries a header saying whether the effect made it, so that
// blocks the effect still holds can be counted wherever they are freed.
struct alignas(std::max_align_t) BlockHeader {
    bool madeByEffect;
};

std::atomic<long> gEffectBlocksLive{0};
std::atomic<long> gEffectAllocations{0};  // since the last arm()
std::atomic<long> gFailAt{0};             // 0: never
std::atomic<bool> gFailed{false};

bool effectIsAllocating()
{
    return inEffectCall() && !inHostCall();
}

// Allocations that may fail without an exception (std::nothrow, as the
// standard algorithms' scratch buffers ask for) are not made to fail: their
// callers fall back to working without the memory by design.
void* allocate(std::size_t size, bool nothrow)
{
    const bool byEffect = effectIsAllocating();
    if (byEffect && !nothrow) {
        const long n = ++gEffectAllocations;
        if (n == gFailAt.load()) {
            gFailed = true;
            throw std::bad_alloc();
        }
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (size ? size : 1)));
    if (!header) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    header->madeByEffect = byEffect;
    if (byEffect) ++gEffectBlocksLive;
    return header + 1;
}

void release(void* p) noexcept
{
    if (!p) return;
    BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
    if (header->madeByEffect) --gEffectBlocksLive;
    std::free(header);
}

void arm(long failAt)
{
    gEffectAllocations = 0;
    gFailed = false;
    gFailAt = failAt;
}

// One run of `command` with the artwork `variant`; the N-th allocation fails
// when `failAt` is not 0.
struct CommandRun {
    PF_Err result = PF_Err_NONE;
    bool failed = false;
    long allocations = 0;
    bool dataKept = true;
    std::string message;  // shown to the user, empty when none
    std::vector<std::string> problems;
};

CommandRun runCommand(const EffectCommand& command, int variant, long failAt)
{
    EffectSession session(command.entry);
    session.variant = variant;
    command.prepare(session);
    const bool hadData = session.host.params.size() > param::importedData;
    const std::vector<std::uint8_t> before = session.importedData();
    arm(failAt);
    CommandRun run;
    run.result = command.send(session);
    gFailAt = 0;
    run.failed = gFailed;
    run.allocations = gEffectAllocations;
    if (session.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE)
        run.message = session.out.return_msg;
    if (hadData) {
        run.dataKept =
            session.param(param::importedData).u.arb_d.value == session.importedAtStart &&
            session.importedData() == before;
    }
    run.problems = session.finish();
    return run;
}

class AllocationFailures : public testing::TestWithParam<EffectCommand> {};

TEST_P(AllocationFailures, EveryFailingAllocationGivesAnErrorAndLeaksNothing)
{
    const EffectCommand& command = GetParam();
    // Warm up with both artworks, then settle on variant 0: the caches now
    // hold what a clean run of variant 0 leaves behind.
    for (int variant : {0, 1, 0}) {
        const CommandRun clean = runCommand(command, variant, 0);
        ASSERT_EQ(clean.result, PF_Err_NONE);
        ASSERT_TRUE(clean.problems.empty()) << testing::PrintToString(clean.problems);
    }
    const long settled = gEffectBlocksLive;

    long points = 0;
    for (long nth = 1;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        // Variant 1 misses the artwork caches, so decoding is exercised too.
        const CommandRun failing = runCommand(command, 1, nth);
        if (!failing.failed) break;
        ++points;
        // An import that runs out of memory says so and stores nothing.
        const bool toldOutOfMemory =
            failing.result == PF_Err_NONE && failing.message == kImportOutOfMemoryMessage;
        EXPECT_TRUE(failing.result == PF_Err_INTERNAL_STRUCT_DAMAGED ||
                    failing.result == PF_Err_OUT_OF_MEMORY || toldOutOfMemory)
            << "returned " << failing.result << ", message \"" << failing.message << "\"";
        if (failing.result != PF_Err_NONE || toldOutOfMemory) {
            EXPECT_TRUE(failing.dataKept) << "Imported Data changed by a failed command";
        }
        EXPECT_TRUE(failing.problems.empty()) << testing::PrintToString(failing.problems);

        const CommandRun clean = runCommand(command, 0, 0);
        ASSERT_EQ(clean.result, PF_Err_NONE);
        EXPECT_EQ(gEffectBlocksLive.load(), settled) << "blocks leaked";
        if (HasFailure()) break;  // one report per command is enough
    }
    gFailurePoints[command.name] = points;
    RecordProperty("failure_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(AllCommands, AllocationFailures, testing::ValuesIn(effectCommands()),
                         commandTestName);

}  // namespace

// The replaceable global allocation functions of this binary, and through
// symbol interposition of the module it loads.
void* operator new(std::size_t size)
{
    return allocate(size, false);
}

void* operator new[](std::size_t size)
{
    return allocate(size, false);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
