#pragma once

// The effect's side of the entry-point contract: command dispatch, the
// describe and global-setup answers, and registration. The exported C
// functions in module_exports.cpp only forward here.

#include "host/sdk/effect_api.h"
#include "host/sdk/plugin_entry.h"

// The description after the name and version in the about text.
inline constexpr const char* kAboutFormat =
    "%s v%d.%d%s\rAnimates your imported Illustrator artwork: staggered reveals and light "
    "pulses along its lines.";
// Blanks after the version in the about text.
inline constexpr int kAboutSuffixBlanks = 68;

// effectMain()
//
// Routes `cmd` to its handler and returns the handler's result unchanged.
// Commands without a handler return PF_Err_NONE and touch nothing. A thrown
// integer code is returned as that code; any other exception gives
// PF_Err_INTERNAL_STRUCT_DAMAGED (512). Keeps no state between calls.
PF_Err effectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                  PF_LayerDef* output, void* extra) noexcept;

// registerEffect()
//
// Calls the host's registration callback once with the effect's identity
// (name, match name, category, entry point, kind, host API version 13.29,
// reserved info 8, support address) and returns its result unchanged; an
// exception from the callback gives PF_Err_INTERNAL_STRUCT_DAMAGED.
PF_Err registerEffect(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback) noexcept;
