/*
 * Dispatches host commands and registers the effect, turning exceptions into error codes at both
 * entries. For each command the switch casts `extra` to the record that command carries, where it
 * has one, and passes control to one handler. The about and global-setup answers are built here
 * from the constants in namespace identity, which registration also hands out. Both entries are
 * noexcept, so an exception that got past their catch blocks would end the host process.
 */
#include "host/effect_main.h"

#include "host/arbitrary_data.h"
#include "host/effect_identity.h"
#include "host/panel_state.h"
#include "host/params_setup.h"
#include "host/pre_render.h"
#include "host/smart_render.h"
#include "host/suites.h"
#include "host/user_changed_param.h"

#include <string>

namespace {

PF_Err writeAboutText(PF_InData* in_data, PF_OutData* out_data)
{
    SuiteHandler suites(in_data->pica_basicP);
    // Fills the last %s of the format, so the message reads "Virel v1.0", 68 blanks, a carriage
    // return and then the description.
    const std::string suffix(kAboutSuffixBlanks, ' ');
    suites.ansi().sprintf(out_data->return_msg, kAboutFormat, identity::displayName,
                          identity::aboutVersionMajor, identity::aboutVersionMinor,
                          suffix.c_str());
    return PF_Err_NONE;
}

PF_Err globalSetup(PF_OutData* out_data)
{
    // The identity header is free of host types and spells the flags as plain numbers; these
    // checks stop the build if a number and the host's named flags drift apart.
    static_assert(identity::outFlags == (PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_DEEP_COLOR_AWARE |
                                         PF_OutFlag_SEND_UPDATE_PARAMS_UI));
    static_assert(identity::outFlags2 ==
                  (PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE |
                   PF_OutFlag2_SUPPORTS_THREADED_RENDERING));
    out_data->my_version = identity::effectVersion;
    out_data->out_flags = static_cast<PF_OutFlags>(identity::outFlags);
    out_data->out_flags2 = static_cast<PF_OutFlags2>(identity::outFlags2);
    return PF_Err_NONE;
}

// Changes only the pointer type, since the callback takes unsigned characters. The text is not
// copied, so it must outlive the call, which string constants do.
const A_u_char* bytes(const char* text)
{
    return reinterpret_cast<const A_u_char*>(text);
}

}  // namespace

PF_Err effectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra) noexcept
{
    (void)params;
    (void)output;
    try {
        switch (cmd) {
        case PF_Cmd_ABOUT:
            return writeAboutText(in_data, out_data);
        case PF_Cmd_GLOBAL_SETUP:
            return globalSetup(out_data);
        case PF_Cmd_PARAMS_SETUP:
            return declareParams(in_data, out_data);
        case PF_Cmd_USER_CHANGED_PARAM:
            return userChangedParam(in_data, out_data, params,
                                    static_cast<const PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI:
            return updateParamsUi(in_data, params);
        case PF_Cmd_ARBITRARY_CALLBACK:
            return arbitraryCallback(in_data, static_cast<PF_ArbParamsExtra*>(extra));
        case PF_Cmd_SMART_PRE_RENDER:
            return smartPreRender(in_data, static_cast<PF_PreRenderExtra*>(extra));
        case PF_Cmd_SMART_RENDER:
            return smartRender(in_data, out_data, static_cast<PF_SmartRenderExtra*>(extra));
        default:
            return PF_Err_NONE;
        }
    } catch (PF_Err err) {
        // Keeps the code a handler threw, such as PF_Err_BAD_CALLBACK_PARAM for a missing handle
        // suite; the clause below would replace it with 512.
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

PF_Err registerEffect(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback) noexcept
{
    try {
        return callback(inPtr, bytes(identity::displayName), bytes(identity::matchName),
                        bytes(identity::category), bytes(identity::entryPointName),
                        PF_PluginKind_EFFECT, identity::specVersionMajor,
                        identity::specVersionMinor, identity::reservedInfo,
                        bytes(identity::supportUrl));
    } catch (PF_Err err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}
