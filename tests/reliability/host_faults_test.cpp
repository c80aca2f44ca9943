// Every host call a command makes, made to fail in turn: for each command,
// each callback and suite function that reports failure, and each N up to
// the number of such calls the command makes, the N-th call fails. The
// effect must answer with a host error code (or the documented success),
// leave nothing checked out, locked or held, hand every handle it made to
// the host or dispose it, and keep the user's Imported Data when it fails.

#include "tests/reliability/effect_commands.h"

#include "host/param_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

namespace {

// Printed when the tests end.
std::map<std::string, long>& gFailurePoints =
    failurePointTally("Host-call failure points exercised per command");

// The error the failing call returns: one the effect produces nowhere
// itself, so a result can be told to come from the host.
constexpr PF_Err kInjectedError = PF_Err_INVALID_CALLBACK;

// Calls that report failure to their caller. Unlock and dispose return
// nothing, so their failure cannot reach the effect; they are counted only.
constexpr HostCall kFailableCalls[] = {
    HostCall::addParam,       HostCall::checkoutParam,       HostCall::checkinParam,
    HostCall::checkoutLayer,  HostCall::checkoutLayerPixels, HostCall::checkinLayerPixels,
    HostCall::checkoutOutput, HostCall::acquireSuite,        HostCall::releaseSuite,
    HostCall::ansiSprintf,    HostCall::newHandle,           HostCall::lockHandle,
    HostCall::getHandleSize,  HostCall::getPixelFormat,      HostCall::updateParamUI,
};

// The effect's answer to each failing call: the host's own error passed on
// unchanged, or the code it stands for (a parameter that cannot be checked
// out is damaged state, 512; a handle that cannot be made or locked is out
// of memory, 4; a missing suite is 516, or 13 for the world suite that smart
// render cannot go on without). Calls not listed have no error answer: their
// failure is either absorbed or changes nothing the host sees.
std::set<PF_Err> expectedAnswers(HostCall call)
{
    switch (call) {
    case HostCall::addParam:
    case HostCall::checkoutLayer:
    case HostCall::checkoutLayerPixels:
    case HostCall::checkinLayerPixels:
    case HostCall::checkoutOutput:
    case HostCall::getPixelFormat:
    case HostCall::updateParamUI:
        return {kInjectedError};
    case HostCall::checkoutParam:
        return {PF_Err_INTERNAL_STRUCT_DAMAGED};
    case HostCall::newHandle:
    case HostCall::lockHandle:
        return {PF_Err_OUT_OF_MEMORY};
    case HostCall::acquireSuite:
        return {PF_Err_BAD_CALLBACK_PARAM, A_Err_MISSING_SUITE};
    default:
        return {};
    }
}

// When a release call fails, the host itself keeps the record: exactly that
// one record may be left over, nothing else.
std::string leftOverBy(HostCall call)
{
    switch (call) {
    case HostCall::checkinParam:
        return "still checked out";
    case HostCall::checkinLayerPixels:
        return "layer pixels still checked out";
    case HostCall::releaseSuite:
        return "still held";
    default:
        return "";
    }
}

class HostCallFailures : public testing::TestWithParam<EffectCommand> {};

// The calls of each kind that `command` makes from its starting state.
std::map<HostCall, int> callsMade(const EffectCommand& command)
{
    EffectSession session(command.entry);
    command.prepare(session);
    std::array<int, static_cast<std::size_t>(HostCall::count)> before = session.host.calls;
    const PF_Err result = command.send(session);
    EXPECT_EQ(result, PF_Err_NONE) << "without faults";
    std::vector<std::string> problems = session.finish();
    EXPECT_TRUE(problems.empty()) << "without faults: " << testing::PrintToString(problems);
    std::map<HostCall, int> made;
    for (HostCall call : kFailableCalls) {
        const std::size_t i = static_cast<std::size_t>(call);
        if (session.host.calls[i] > before[i]) made[call] = session.host.calls[i] - before[i];
    }
    return made;
}

TEST_P(HostCallFailures, EveryFailingCallIsAnsweredAndLeavesNothingBehind)
{
    const EffectCommand& command = GetParam();
    long points = 0;
    for (const auto& [call, made] : callsMade(command)) {
        for (int nth = 1; nth <= made; ++nth) {
            SCOPED_TRACE(std::string(hostCallName(call)) + " call " + std::to_string(nth) + " of " +
                         std::to_string(made) + " fails");
            EffectSession session(command.entry);
            command.prepare(session);
            const bool hadData = session.host.params.size() > param::importedData;
            const std::vector<std::uint8_t> dataBefore = session.importedData();
            session.host.faults.push_back(failCall(call, nth, kInjectedError));
            const PF_Err result = command.send(session);
            ++points;

            if (result == PF_Err_NONE) {
                // Nothing is left for the effect to do when a release fails.
                EXPECT_TRUE(command.mayAbsorb.count(call) || call == HostCall::releaseSuite)
                    << "the failure was reported as success";
            } else {
                EXPECT_TRUE(expectedAnswers(call).count(result)) << "returned " << result;
                if (hadData) {
                    EXPECT_EQ(session.param(param::importedData).u.arb_d.value,
                              session.importedAtStart);
                    EXPECT_EQ(session.importedData(), dataBefore)
                        << "Imported Data changed by a failed command";
                }
                for (PF_Handle slot : session.slots) {
                    EXPECT_EQ(slot, nullptr) << "a failed command handed out a handle";
                }
            }
            if (!command.changesData && hadData) {
                EXPECT_EQ(session.importedData(), dataBefore);
            }

            std::vector<std::string> problems = session.finish();
            const std::string allowed = leftOverBy(call);
            if (!allowed.empty()) {
                const auto kept = std::find_if(
                    problems.begin(), problems.end(),
                    [&](const std::string& p) { return p.find(allowed) != std::string::npos; });
                if (kept != problems.end()) problems.erase(kept);
            }
            EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
        }
    }
    gFailurePoints[command.name] = points;
    RecordProperty("failure_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(AllCommands, HostCallFailures, testing::ValuesIn(effectCommands()),
                         commandTestName);

}  // namespace
