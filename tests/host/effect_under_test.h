#pragma once

// The effect linked into the test binary, driven through the host runtime as
// a host drives the module: commands go through sendCommand(), so suites act
// for the test's Host. A test may put a bridge in place of this machine's
// Illustrator for PF_Cmd_USER_CHANGED_PARAM.

#include <gtest/gtest.h>

#include <vector>

#include "app/host_runtime.h"
#include "app/module_loader.h"
#include "host/effect_main.h"
#include "host/user_changed_param.h"
#include "import/illustrator_bridge.h"

// The bridge that the next parameter change uses; null: the system's.
inline const IllustratorBridge*& bridgeUnderTest()
{
    static const IllustratorBridge* bridge = nullptr;
    return bridge;
}

inline PF_Err entryUnderTest(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], PF_LayerDef* output, void* extra)
{
    if (cmd == PF_Cmd_USER_CHANGED_PARAM && bridgeUnderTest()) {
        try {
            return userChangedParam(in_data, out_data, params,
                                    static_cast<const PF_UserChangedParamExtra*>(extra),
                                    *bridgeUnderTest());
        } catch (PF_Err err) {
            return err;
        }
    }
    return effectMain(cmd, in_data, out_data, params, output, extra);
}

// A fault that makes the `nth` call of `call` fail with `error`.
inline Fault failing(HostCall call, int nth, PF_Err error)
{
    Fault fault{};
    fault.call = call;
    fault.nth = nth;
    fault.error = error;
    return fault;
}

// A Host with the effect applied: parameters declared, defaults in place.
class EffectUnderTest : public testing::Test {
protected:
    void SetUp() override
    {
        module_.main = &entryUnderTest;
        ASSERT_EQ(setUpEffect(host_, module_), PF_Err_NONE);
    }
    void TearDown() override { bridgeUnderTest() = nullptr; }

    PF_ParamDef& param(int index) { return host_.params[static_cast<std::size_t>(index)].def; }

    // Sends the change of `index` as a host does: change flags cleared
    // first, replaced Imported Data values disposed afterwards. Returns the
    // effect's result; `out_` holds what it answered.
    PF_Err change(int index)
    {
        std::vector<PF_Handle> held;
        for (ParamSlot& slot : host_.params) {
            slot.def.uu.change_flags = PF_ChangeFlag_NONE;
            held.push_back(slot.def.param_type == PF_Param_ARBITRARY_DATA ? slot.def.u.arb_d.value
                                                                         : nullptr);
        }
        out_ = PF_OutData{};
        PF_UserChangedParamExtra extra{index};
        const PF_Err err = sendCommand(host_, module_, PF_Cmd_USER_CHANGED_PARAM, out_, &extra);
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (held[i] && held[i] != host_.params[i].def.u.arb_d.value) {
                hostDisposeHandle(host_, held[i]);
            }
        }
        return err;
    }

    // Indices of the parameters the last change marked changed.
    std::vector<int> changedParams()
    {
        std::vector<int> changed;
        for (std::size_t i = 0; i < host_.params.size(); ++i) {
            if (host_.params[i].def.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
                changed.push_back(static_cast<int>(i));
            }
        }
        return changed;
    }

    Host host_;
    EffectModule module_;
    PF_OutData out_{};
};
