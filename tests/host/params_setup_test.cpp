// Parameter declaration through the real module: the list the host ends up
// with, the Imported Data default handle, and how host failures stop or do
// not stop the declaration.

#include "app/host_runtime.h"
#include "tests/host/loaded_effect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// An index into the host's list, where slot 0 is the layer. It therefore equals the number of the
// addParam call that declares the parameter.
constexpr int kImportedDataIndex = 4;

TEST(ParamsSetup, DeclaresAllParametersWithDistinctDiskIds)
{
    Host host;
    ASSERT_EQ(setUpEffect(host, loadedEffect()), PF_Err_NONE);
    // The layer in slot 0 plus 110 declared parameters. The later checks start at index 1 to leave
    // the layer out.
    ASSERT_EQ(host.params.size(), 111u);
    EXPECT_EQ(host.setupOut.num_params, 111);
    EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();

    std::set<int> diskIds;
    for (std::size_t i = 1; i < host.params.size(); ++i) diskIds.insert(host.params[i].diskId);
    // Equal ids would collapse in the set, so the size reaches 110 only if no id is used twice.
    EXPECT_EQ(diskIds.size(), 110u);

    // Every group start is closed by the next group end: no nesting.
    bool open = false;
    for (std::size_t i = 1; i < host.params.size(); ++i) {
        const PF_ParamType type = host.params[i].def.param_type;
        SCOPED_TRACE(i);
        if (type == PF_Param_GROUP_START) {
            EXPECT_FALSE(open);
        }
        if (type == PF_Param_GROUP_END) {
            EXPECT_TRUE(open);
        }
        // Flips after the checks: a start expects no open group and opens one, an end expects an
        // open group and closes it. A second start before an end fails the first check.
        if (type == PF_Param_GROUP_START || type == PF_Param_GROUP_END) open = !open;
    }
    EXPECT_FALSE(open);
}

TEST(ParamsSetup, ImportedDataDefaultIsFourZeroBytesOwnedByTheHost)
{
    Host host;
    ASSERT_EQ(setUpEffect(host, loadedEffect()), PF_Err_NONE);
    const PF_ParamDef& def = host.params[kImportedDataIndex].def;
    // Stops here on another type, because u is a union and arb_d means something only for this
    // one.
    ASSERT_EQ(def.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(def.u.arb_d.id, 84);
    // Masking with the flag before comparing allows other bits to be set beside it.
    EXPECT_EQ(def.ui_flags & PF_PUI_NO_ECW_UI, PF_PUI_NO_ECW_UI);
    EXPECT_EQ(def.flags & PF_ParamFlag_CANNOT_TIME_VARY, PF_ParamFlag_CANNOT_TIME_VARY);
    EXPECT_EQ(handleBytes(host, def.u.arb_d.dephault), std::vector<std::uint8_t>(4, 0));
    // Made through the handle suite, and left unlocked (hostProblems above
    // would name a locked handle).
    EXPECT_EQ(callCount(host, HostCall::newHandle), 1);
    // Only the balance is fixed, not how often the handle is locked.
    EXPECT_EQ(callCount(host, HostCall::lockHandle), callCount(host, HostCall::unlockHandle));
}

TEST(ParamsSetup, PopupsAndPointsAsTheHostHoldsThem)
{
    Host host;
    // Width and height differ, so a mix-up of the axes shows in the point values below.
    host.layerWidth = 1000;
    host.layerHeight = 500;
    ASSERT_EQ(setUpEffect(host, loadedEffect()), PF_Err_NONE);

    const ParamSlot& style = host.params[103];
    EXPECT_EQ(style.def.u.pd.num_choices, 10);
    const std::string tail = "|Classic 2" + std::string(120, ' ');
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr() would throw.
    ASSERT_GE(style.text.size(), tail.size());
    EXPECT_EQ(style.text.substr(style.text.size() - tail.size()), tail);

    const PF_PopupDef& source = host.params[2].def.u.pd;
    EXPECT_EQ(source.value, 3);
    EXPECT_EQ(source.dephault, 3);
    EXPECT_EQ(host.params[2].def.ui_flags & PF_PUI_INVISIBLE, PF_PUI_INVISIBLE);

    // Point defaults are percentages; the host turns them into layer pixels.
    const PF_PointDef& light = host.params[74].def.u.td;
    // Fixed-point numbers with 16 fraction bits. The default stays at 55 percent, while the value
    // becomes 55 % of 1000 = 550 pixels; for y, 225 is 45 % of 500.
    EXPECT_EQ(light.x_dephault, 55 * 65536);
    EXPECT_EQ(light.x_value, 550 * 65536);
    EXPECT_EQ(light.y_value, 225 * 65536);
}

TEST(ParamsSetup, AddParamFailureStopsTheDeclaration)
{
    struct Case {
        int failingCall;
        PF_Err error;
    };
    // Call 4 adds Imported Data itself: its handle never reaches the host.
    const Case cases[] = {{1, PF_Err_OUT_OF_MEMORY},
                          {3, PF_Err_INTERNAL_STRUCT_DAMAGED},
                          {4, PF_Err_OUT_OF_MEMORY},
                          {5, PF_Interrupt_CANCEL},
                          {110, PF_Err_INVALID_CALLBACK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        Host host;
        host.faults.push_back(failCall(HostCall::addParam, c.failingCall, c.error));
        // The host's code comes back unchanged, including PF_Interrupt_CANCEL, which is no
        // ordinary error.
        EXPECT_EQ(setUpEffect(host, loadedEffect()), c.error);
        // The refused call is counted too. If call 4 fails, the count is 4 and the list holds the
        // layer and three parameters, which is 4 again.
        EXPECT_EQ(callCount(host, HostCall::addParam), c.failingCall);
        EXPECT_EQ(host.params.size(), std::size_t(c.failingCall));  // layer + accepted ones
        // The number of parameters is announced only once the whole declaration has gone through,
        // so it keeps its zero here.
        EXPECT_EQ(host.setupOut.num_params, 0);
        EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
    }
}

TEST(ParamsSetup, FailedDefaultHandleIsReportedAfterAllParameters)
{
    // Two ways to end up without a default: no handle is made, or one is made but cannot be
    // locked. Both have to leave a null default.
    for (HostCall failing : {HostCall::newHandle, HostCall::lockHandle}) {
        SCOPED_TRACE(hostCallName(failing));
        Host host;
        host.faults.push_back(failCall(failing));
        EXPECT_EQ(setUpEffect(host, loadedEffect()), PF_Err_OUT_OF_MEMORY);
        // Unlike a refused addParam, this failure does not cut the declaration short. All 110
        // calls are made and num_params is set before the error is returned.
        EXPECT_EQ(callCount(host, HostCall::addParam), 110);
        EXPECT_EQ(host.setupOut.num_params, 111);
        EXPECT_EQ(host.params[kImportedDataIndex].def.u.arb_d.dephault, nullptr);
        EXPECT_TRUE(hostProblems(host).empty()) << hostProblems(host).front();
    }
}

}  // namespace
