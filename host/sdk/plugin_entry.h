#pragma once

// Registration of an effect module with the host: the host calls the
// module's PluginDataEntryFunction2 once after loading it, and the module
// describes itself through the callback it is given. What it says must match
// the module's PiPL resource.

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

extern "C" {

using PF_PluginDataPtr = void*;

// PF_PluginDataCB2
//
// The host's registration callback. `inPtr` is the pointer the host passed to
// PluginDataEntryFunction2; the strings are zero-terminated UTF-8 and are
// copied before the callback returns.
using PF_PluginDataCB2 = PF_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* inName,
                                    const A_u_char* inMatchName, const A_u_char* inCategory,
                                    const A_u_char* inEntryPointName, A_long inType,
                                    A_long inPluginVersionMajor, A_long inPluginVersionMinor,
                                    A_long inReservedInfo, const A_u_char* inSupportURL);

// The plug-in kind of an effect: the four-character code 'eFKT' held as a
// 32-bit integer.
inline constexpr A_long PF_PluginKind_EFFECT = ('e' << 24) | ('F' << 16) | ('K' << 8) | 'T';

using PF_PluginDataEntryFunction2Func = PF_Err (*)(PF_PluginDataPtr inPtr,
                                                   PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                   SPBasicSuite* inSPBasicSuitePtr,
                                                   const char* inHostName,
                                                   const char* inHostVersion);

}  // extern "C"
