#pragma once

// PF_Cmd_UPDATE_PARAMS_UI: greys out the parameters that have no effect
// under the current settings and enables them again when they matter, so the
// panel offers only what the renderers use. Only PF_PUI_DISABLED changes;
// hidden parameters stay hidden.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

// The settings the panel rules look at, read from the parameter array.
struct PanelInputs {
    int mode = 3;              // "Mode", 1-based
    bool autoAnimate = true;
    bool dataFlow = true;      // the Data Flow "Enable" checkbox
    int pulseColor = 1;        // "Pulse Color", 1-based
    bool lightOn = false;
    double glowAmount = 0.0;
    bool showBackground = false;
    int flowLength = 1;        // "Flow Length", 1-based
    int flowPattern = 1;       // "Flow Pattern", 1-based
    bool haloDots = false;     // the imported artwork has halo dots
};

// One rule outcome: parameter `index` should be enabled or not.
struct PanelState {
    int index;
    bool enabled;
};

// panelStates()
//
// Returns, in the order they are applied, every governed parameter with
// whether it is enabled under `inputs`.
std::vector<PanelState> panelStates(const PanelInputs& inputs);

// panelDataHash()
//
// Returns the 64-bit FNV-1a hash of `length` bytes at `bytes`, started from
// 0x14650FB0739D0383 XOR the byte count: the panel's key for the imported
// data it last examined.
std::uint64_t panelDataHash(const std::uint8_t* bytes, std::size_t length);

// hasHaloDots()
//
// Returns whether the artwork in Imported Data value `handle` has a halo
// dot; false for a null handle, one that cannot be locked, or bytes that do
// not decode. The answer for the bytes last examined is kept process-wide,
// so a refresh with unchanged data decodes nothing.
bool hasHaloDots(const PF_HandleSuite2& handles, PF_Handle handle);

// updateParamsUi()
//
// Applies the panel rules: each governed parameter whose PF_PUI_DISABLED bit
// differs from its rule is updated through PF_UpdateParamUI with a copy of
// its definition. After the first failing update no more are made; that
// error is returned, otherwise PF_Err_NONE. Nothing already right causes a
// call. Throws PF_Err_BAD_CALLBACK_PARAM when the handle suite or a needed
// parameter utility suite is missing.
PF_Err updateParamsUi(PF_InData* in_data, PF_ParamDef* params[]);
