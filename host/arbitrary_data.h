#pragma once

// The "Imported Data" parameter's value: a host handle holding an artwork
// blob (followed by the new-import marker), or the empty value of 4 zero
// bytes. The host stores the handle's bytes in the project unchanged and
// calls back here (PF_Cmd_ARBITRARY_CALLBACK) to create, copy, compare,
// flatten, unflatten and describe values. A null handle is tolerated
// everywhere and means no imported artwork.

#include "host/sdk/effect_api.h"
#include "host/sdk/effect_suites.h"

#include <cstddef>

// Handles made here are never shorter than this: a block of n bytes is kept
// in max(n, 4) bytes, zero-filled past n, so the empty value is 4 zeros.
inline constexpr std::size_t kMinimumArbitraryBytes = 4;

// The text shown for the value wherever the host prints it.
inline constexpr const char* kImportedDataPrintText = "Virel imported artwork";

// Print buffer size reported to the host.
inline constexpr A_u_long kImportedDataPrintSize = 64;

// makeHandleFromBytes()
//
// Allocates a handle of max(`length`, 4) bytes through `handles`, zero-fills
// it, copies `length` bytes from `bytes` when `bytes` is not null and
// `length` is not 0, and stores it in `*slot`. Returns PF_Err_NONE, or
// PF_Err_OUT_OF_MEMORY when the handle cannot be allocated or locked (then
// `*slot` is not written and nothing stays allocated).
PF_Err makeHandleFromBytes(const PF_HandleSuite2& handles, const void* bytes, std::size_t length,
                           PF_Handle* slot);

// arbitraryCallback()
//
// Handles PF_Cmd_ARBITRARY_CALLBACK for the Imported Data parameter: the
// selector in `extra->which_function` says what to do with the handles it
// carries. Returns a host error code: 0, PF_Err_OUT_OF_MEMORY when a handle
// cannot be made or locked, PF_Err_BAD_CALLBACK_PARAM when flattening into a
// buffer smaller than the value (nothing of the value would be saved) or
// when the record lacks the slots the selector needs. Unknown selectors
// return 0. Throws PF_Err_BAD_CALLBACK_PARAM when the host cannot supply the
// handle suite.
PF_Err arbitraryCallback(PF_InData* in_data, PF_ArbParamsExtra* extra);
