#pragma once

// Declaration of the effect's parameters (PF_Cmd_PARAMS_SETUP).

#include "host/param_table.h"
#include "host/sdk/effect_api.h"

#include <cstdint>

// declareParams()
//
// Appends the 110 parameters of paramSpecs() in order through add_param and
// sets out_data->num_params to 111. The Imported Data parameter's default is
// a new host handle of 4 zero bytes, made before the first parameter; the
// host owns it once add_param has accepted that parameter, and it is
// disposed again if the declaration stops earlier.
// Returns the first add_param error at once (the remaining parameters are
// not declared), else PF_Err_OUT_OF_MEMORY when the default handle could not
// be made (all parameters are still declared, with no default), else
// PF_Err_NONE. Throws PF_Err_BAD_CALLBACK_PARAM without a handle suite.
PF_Err declareParams(PF_InData* in_data, PF_OutData* out_data);

// paramDefFromSpec()
//
// Returns the all-zero PF_ParamDef filled with `spec`'s kind, name, disk ID,
// flags and value block; `arbitraryDefault` becomes an arbitrary-data
// parameter's default handle. Strings point into `spec`.
PF_ParamDef paramDefFromSpec(const ParamSpec& spec, PF_Handle arbitraryDefault);

// colorParamDef()
//
// Returns a colour parameter named `name` whose value and default are the
// colour 0xRRGGBB `rgb` with alpha 255.
PF_ParamDef colorParamDef(const char* name, std::uint32_t rgb, int diskId,
                          PF_ParamUIFlags uiFlags);
