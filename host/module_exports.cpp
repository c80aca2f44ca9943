// The module's two exported functions. Everything else in the module is
// hidden (hidden visibility and the version script virel_module.map); these
// forward to the dispatch in effect_main.cpp.

#include "host/effect_main.h"
#include "host/sdk/plugin_entry.h"

extern "C" {

[[gnu::visibility("default")]] PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                 PF_OutData* out_data, PF_ParamDef* params[],
                                                 PF_LayerDef* output, void* extra)
{
    return effectMain(cmd, in_data, out_data, params, output, extra);
}

[[gnu::visibility("default")]] PF_Err PluginDataEntryFunction2(
    PF_PluginDataPtr inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
    SPBasicSuite* inSPBasicSuitePtr, const char* inHostName, const char* inHostVersion)
{
    (void)inSPBasicSuitePtr;
    (void)inHostName;
    (void)inHostVersion;
    return registerEffect(inPtr, inPluginDataCallBackPtr);
}

}  // extern "C"
