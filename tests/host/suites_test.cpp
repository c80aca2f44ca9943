// The two suite-access utilities, against the host runtime's basic suite:
// what they throw when a suite is missing and that every suite they
// acquired is released, also while an exception passes.

#include "app/host_runtime.h"
#include "host/suites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// A handler applies no integral conversion, so the catch below is reached only if the constructor
// throws a value of type PF_Err itself; a constant of another type would pass it by and fail the
// test.
TEST(ScopedWorldSuite, MissingSuiteShowsMessageAndThrowsMissingSuite)
{
    Host host;
    host.faults.push_back(refuseSuite(kPFWorldSuite));
    HostCallScope scope(host);
    PF_InData in = makeInData(host);
    PF_OutData out{};
    // The buffer starts out with longer text so that the exact comparison below also shows the new
    // message to be terminated at its own end, with no tail of the old one behind it.
    std::strcpy(out.return_msg, "earlier text that is longer than the message");
    try {
        ScopedWorldSuite world(&in, &out, kPFWorldSuite, kPFWorldSuiteVersion2);
        FAIL() << "no exception";
    } catch (PF_Err err) {
        EXPECT_EQ(err, A_Err_MISSING_SUITE);
    }
    // The mask looks at this one bit and leaves other flags free.
    EXPECT_EQ(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    EXPECT_STREQ(out.return_msg, "Not able to acquire AEFX Suite.");
    EXPECT_TRUE(hostProblems(host).empty());
}

TEST(ScopedWorldSuite, WithoutBasicSuiteAlsoThrowsMissingSuite)
{
    Host host;
    host.offerBasicSuite = false;
    HostCallScope scope(host);
    PF_InData in = makeInData(host);
    PF_OutData out{};
    EXPECT_THROW(ScopedWorldSuite(&in, &out, kPFWorldSuite, kPFWorldSuiteVersion2), PF_Err);
    EXPECT_STREQ(out.return_msg, "Not able to acquire AEFX Suite.");
}

TEST(ScopedWorldSuite, ReleasedWhenAnExceptionPasses)
{
    Host host;
    HostCallScope scope(host);
    PF_InData in = makeInData(host);
    PF_OutData out{};
    EXPECT_THROW(
        {
            ScopedWorldSuite world(&in, &out, kPFWorldSuite, kPFWorldSuiteVersion2);
            ASSERT_NE(world->PF_GetPixelFormat, nullptr);
            throw std::length_error("work buffer too large");
        },
        std::length_error);
    EXPECT_EQ(callCount(host, HostCall::releaseSuite), 1);
    // The streamed part is evaluated only when the check fails, that is, when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
}

TEST(SuiteHandler, MissingSuiteThrowsBadCallbackParam)
{
    {
        SuiteHandler suites(nullptr);
        EXPECT_THROW(suites.ansi(), PF_Err);
    }
    Host host;
    host.faults.push_back(refuseSuite(kPFParamUtilsSuite));
    HostCallScope scope(host);
    try {
        SuiteHandler suites(hostBasicSuite());
        // The order matters: one suite has to be held when paramUtils() fails, or there would be
        // nothing to release and the count below would be 0.
        suites.handles();
        suites.paramUtils();
        FAIL() << "no exception";
    } catch (PF_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // The handle suite acquired before the failure was released.
    EXPECT_EQ(callCount(host, HostCall::releaseSuite), 1);
    EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
}

TEST(SuiteHandler, AcquiresEachSuiteOnceAndReleasesAll)
{
    Host host;
    HostCallScope scope(host);
    {
        SuiteHandler suites(hostBasicSuite());
        const PF_HandleSuite2* first = &suites.handles();
        EXPECT_EQ(&suites.handles(), first);
        suites.ansi();
        suites.world();
        suites.paramUtils();
        // Five accessor calls have been made by now, but handles() was called twice, so four
        // suites are acquired.
        EXPECT_EQ(callCount(host, HostCall::acquireSuite), 4);
    }
    // Counted after the block, because the handler releases its suites when it is destroyed.
    EXPECT_EQ(callCount(host, HostCall::releaseSuite), 4);
    EXPECT_TRUE(hostProblems(host).empty());
}

}  // namespace
