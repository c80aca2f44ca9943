#pragma once

// The host's basic suite and the four suites Virel uses, as the project's own
// declarations under the host SDK's names. Suites are acquired by name and
// version through the basic suite and released again by the same pair;
// suite functions carry no context pointer, so the host ties them to the
// effect call in progress on the calling thread.

#include "host/sdk/effect_api.h"

extern "C" {

using SPErr = A_Err;

// SPBasicSuite
//
// AcquireSuite() stores the suite's function table in *suite and returns
// A_Err_NONE, or returns an error and leaves *suite null when the host has no
// such suite. Every successful AcquireSuite() is paired with ReleaseSuite().
struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, A_long version);
    A_Boolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(size_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
    SPErr (*Undefined)();
};

// "PF ANSI Suite", version 1: C library services routed through the host.
// sprintf() writes a zero-terminated text of at most PF_MAX_EFFECT_MSG_LEN
// characters; the effect formats only into message buffers of that size.
inline constexpr const char* kPFANSISuite = "PF ANSI Suite";
inline constexpr A_long kPFANSISuiteVersion1 = 1;

struct PF_ANSICallbacksSuite1 {
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_long (*strcpy)(A_char* dest, const A_char* src);
};

// "PF Handle Suite", version 2: relocatable host memory.
// host_new_handle() returns null when the memory cannot be had;
// host_lock_handle() returns the bytes (null on failure) and must be paired
// with host_unlock_handle(); host_get_handle_size() returns 0 for null.
inline constexpr const char* kPFHandleSuite = "PF Handle Suite";
inline constexpr A_long kPFHandleSuiteVersion2 = 2;

struct PF_HandleSuite2 {
    PF_Handle (*host_new_handle)(A_u_long size);
    void* (*host_lock_handle)(PF_Handle pf_handle);
    void (*host_unlock_handle)(PF_Handle pf_handle);
    void (*host_dispose_handle)(PF_Handle pf_handle);
    A_u_long (*host_get_handle_size)(PF_Handle pf_handle);
    PF_Err (*host_resize_handle)(A_u_long new_sizeL, PF_Handle* handlePH);
};

// "PF World Suite", version 2: facts about worlds the host hands out.
inline constexpr const char* kPFWorldSuite = "PF World Suite";
inline constexpr A_long kPFWorldSuiteVersion2 = 2;

struct PF_WorldSuite2 {
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

// "PF Param Utils Suite", version 3: changes to the parameter panel.
// PF_UpdateParamUI() takes a full copy of the parameter's definition whose
// ui_flags (PF_PUI_DISABLED) or name the host takes over; values are ignored.
inline constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
inline constexpr A_long kPFParamUtilsSuiteVersion3 = 3;

struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                               const PF_ParamDef* defP);
};

}  // extern "C"
