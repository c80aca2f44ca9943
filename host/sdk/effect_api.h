#pragma once

// The host's effect API as Virel sees it: command codes, error codes, flags,
// the structures passed to the entry point and the callbacks reached through
// them. These are the project's own declarations, written from what the
// effect needs; names follow the host SDK's spelling.
//
// Values the effect's documents fix are used as given (commands, errors, the
// global flags). Every other value and every structure layout below is this
// project's choice, made once here; the effect module and the project's own
// host (`virel`, app/) are compiled against this one header, so both sides
// always agree. Structures are plain C so that they can cross the module
// boundary.
//
// Conventions of the API:
// - Coordinates are layer pixels, y down; rectangles are half-open
//   (right and bottom excluded).
// - PF_Fixed is 16.16 fixed point: 1.0 is 65536.
// - Popups are 1-based.
// - Strings handed to the host (names, item lists, button texts) are UTF-8
//   and are copied by the host when the call returns.

#include <cstddef>
#include <cstdint>

extern "C" {

// ---------------------------------------------------------------------------
// Scalar types
// ---------------------------------------------------------------------------

using A_long = int32_t;
using A_u_long = uint32_t;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_char = char;
using A_u_char = uint8_t;
using A_Boolean = uint8_t;
using PF_Boolean = uint8_t;
using PF_Fixed = int32_t;
using PF_FpLong = double;
using PF_FpShort = float;
using A_Err = int32_t;
using PF_Err = int32_t;

// Opaque reference to the effect instance the host is calling; passed back to
// every interaction and render callback.
using PF_ProgPtr = void*;

// A relocatable block of host memory: a pointer to the host's pointer to the
// bytes. Only the handle suite may allocate, lock, size or dispose one.
using PF_Handle = void**;
using PF_ArbitraryH = PF_Handle;

// ---------------------------------------------------------------------------
// Commands (values fixed by the host)
// ---------------------------------------------------------------------------

using PF_Cmd = A_long;
enum : A_long {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// ---------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------

enum : A_long {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

// Suite-level errors (the basic suite's and the suites' own codes).
enum : A_long {
    A_Err_NONE = 0,
    A_Err_GENERIC = 1,
    A_Err_STRUCT = 2,
    A_Err_PARAMETER = 3,
    A_Err_ALLOC = 4,
    A_Err_MISSING_SUITE = 13,
};

// ---------------------------------------------------------------------------
// Output flags (out_data->out_flags, out_flags2)
// ---------------------------------------------------------------------------

using PF_OutFlags = A_long;
enum : A_long {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_KEEP_RESOURCE_OPEN = 1 << 0,
    PF_OutFlag_WIDE_TIME_INPUT = 1 << 1,
    PF_OutFlag_NON_PARAM_VARY = 1 << 2,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 1 << 4,
    PF_OutFlag_I_DO_DIALOG = 1 << 5,
    PF_OutFlag_USE_OUTPUT_EXTENT = 1 << 6,
    PF_OutFlag_SEND_DO_DIALOG = 1 << 7,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 1 << 8,
    PF_OutFlag_I_EXPAND_BUFFER = 1 << 9,
    PF_OutFlag_PIX_INDEPENDENT = 1 << 10,
    PF_OutFlag_I_WRITE_INPUT_BUFFER = 1 << 11,
    PF_OutFlag_I_SHRINK_BUFFER = 1 << 12,
    PF_OutFlag_CUSTOM_UI = 1 << 15,
    PF_OutFlag_REFRESH_UI = 1 << 20,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

using PF_OutFlags2 = A_long;
enum : A_long {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS = 1 << 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1 << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

// ---------------------------------------------------------------------------
// Time, geometry and pixels
// ---------------------------------------------------------------------------

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

struct PF_Rect {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
};
using PF_LRect = PF_Rect;

// An 8-bit colour as parameters carry it.
struct PF_Pixel {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
};

// ---------------------------------------------------------------------------
// Worlds (images)
// ---------------------------------------------------------------------------

// Pixel formats of a world; asked for through the world suite.
using PF_PixelFormat = A_long;
enum : A_long {
    PF_PixelFormat_INVALID = 0,
    PF_PixelFormat_ARGB32 = 1,   // 8 bits per channel, alpha red green blue, 0..255
    PF_PixelFormat_ARGB64 = 2,   // 16 bits per channel, alpha red green blue, 0..32768
    PF_PixelFormat_ARGB128 = 3,  // 32-bit float per channel, alpha red green blue, 1.0 full
};

using PF_WorldFlags = A_long;
enum : A_long {
    PF_WorldFlag_DEEP = 1 << 0,    // 16 bits per channel
    PF_WorldFlag_FLOAT = 1 << 1,   // 32-bit float per channel (host extension of this API)
    PF_WorldFlag_WRITEABLE = 1 << 2,
};

// PF_LayerDef
//
// An image in host memory: `height` rows of `width` pixels, row y starting
// `rowbytes` bytes after row y - 1 at `data`. `origin_x`, `origin_y` give the
// layer position of the top-left pixel. The pixel format is not part of the
// record: ask the world suite.
struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    PF_WorldFlags world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;  // layer parameters only: PF_LayerDefault_*
};
using PF_EffectWorld = PF_LayerDef;
using PF_World = PF_LayerDef;

enum : A_long {
    PF_LayerDefault_NONE = -1,
    PF_LayerDefault_MYSELF = 0,
};

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

using PF_ParamType = A_long;
enum : A_long {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,        // integer slider
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
};

// Behaviour flags (PF_ParamDef::flags).
using PF_ParamFlags = A_long;
enum : A_long {
    PF_ParamFlag_RESERVED1 = 1 << 0,
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_CANNOT_INTERP = 1 << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
    PF_ParamFlag_SUPERVISE = 1 << 6,
    PF_ParamFlag_START_COLLAPSED = PF_ParamFlag_COLLAPSE_TWIRLY,
};

// Panel flags (PF_ParamDef::ui_flags).
using PF_ParamUIFlags = A_long;
enum : A_long {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 1 << 0,
    PF_PUI_CONTROL = 1 << 1,
    PF_PUI_STD_CONTROL_ONLY = 1 << 2,
    PF_PUI_NO_ECW_UI = 1 << 3,  // not shown in the effect controls
    PF_PUI_ECW_SEPARATOR = 1 << 4,
    PF_PUI_DISABLED = 1 << 5,   // shown greyed out
    PF_PUI_DONT_ERASE_TOPIC = 1 << 6,
    PF_PUI_DONT_ERASE_CONTROL = 1 << 7,
    PF_PUI_RADIO_BUTTON = 1 << 8,
    PF_PUI_INVISIBLE = 1 << 9,  // never shown
};

// Change flags set by the effect on parameters it wrote during
// PF_Cmd_USER_CHANGED_PARAM (PF_ParamDef::uu.change_flags).
using PF_ChangeFlags = A_long;
enum : A_long {
    PF_ChangeFlag_NONE = 0,
    PF_ChangeFlag_CHANGED_VALUE = 1 << 0,
    PF_ChangeFlag_SET_TO_VCR = 1 << 1,
};

// Display units of a float slider (PF_FloatSliderDef::display_flags).
using PF_ValueDisplayFlags = A_short;
enum : A_short {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1 << 0,
    PF_ValueDisplayFlag_PIXEL = 1 << 1,
};

// Integer slider.
struct PF_SliderDef {
    A_long value;
    A_char value_str[32];    // unused by the effect
    A_char value_desc[32];   // unused by the effect
    A_long valid_min;
    A_long valid_max;
    A_long slider_min;
    A_long slider_max;
    A_long dephault;
};

// Slider of 16.16 fixed-point values (declared for completeness).
struct PF_FixedSliderDef {
    PF_Fixed value;
    A_char value_str[32];
    A_char value_desc[32];
    PF_Fixed valid_min;
    PF_Fixed valid_max;
    PF_Fixed slider_min;
    PF_Fixed slider_max;
    PF_Fixed dephault;
    A_short precision;
    A_short display_flags;
};

// Slider of double values. Ranges and default are held as doubles, so the
// declared numbers read back exactly.
struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    const A_char* value_desc;  // null: none
    PF_FpLong valid_min;
    PF_FpLong valid_max;
    PF_FpLong slider_min;
    PF_FpLong slider_max;
    PF_FpLong dephault;
    A_short precision;         // decimals shown
    PF_ValueDisplayFlags display_flags;
    A_long fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
};

struct PF_AngleDef {
    PF_Fixed value;    // 16.16 degrees
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
};

struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    A_char reserved;
    A_short reserved1;
    union {
        const A_char* nameptr;  // text beside the box; null: none
    } u;
};

struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
};

// Point: value in 16.16 layer pixels; the defaults are 16.16 percentages of
// the layer size, resolved by the host when the parameter is added.
struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;
    PF_Fixed y_dephault;
};

// Popup: `namesptr` holds the items separated by "|".
struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr;
    } u;
};

struct PF_ButtonDef {
    A_long value;
    union {
        const A_char* namesptr;  // the text on the button
    } u;
};

// Arbitrary data: the value is a handle whose bytes only the effect
// understands; the host calls PF_Cmd_ARBITRARY_CALLBACK to manage it.
struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_ButtonDef button_d;
};

inline constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;

// PF_ParamDef
//
// One parameter: its declaration when passed to add_param, its value at a
// time when checked out. `uu.id` is the disk ID during declaration;
// during PF_Cmd_USER_CHANGED_PARAM the same field carries the change flags.
struct PF_ParamDef {
    union {
        A_long id;
        PF_ChangeFlags change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

// ---------------------------------------------------------------------------
// Interaction callbacks (in_data->inter)
// ---------------------------------------------------------------------------

using PF_ParamIndex = A_long;
inline constexpr PF_ParamIndex PF_ParamIndex_APPEND = -1;

struct PF_InteractCallbacks {
    // Value of parameter `index` at a time; must be checked in again.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    // Appends (index PF_ParamIndex_APPEND) a declared parameter. The host
    // copies the definition and its strings; once add_param succeeds, an
    // arbitrary-data parameter's default handle belongs to the host.
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
};

// ---------------------------------------------------------------------------
// In and out data
// ---------------------------------------------------------------------------

struct SPBasicSuite;

inline constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

struct PF_InData {
    PF_InteractCallbacks inter;
    void* utils;             // unused: suites replace the old utility table
    PF_ProgPtr effect_ref;
    A_long quality;
    A_long version_major;    // host API version
    A_long version_minor;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    A_long current_time;     // in time_scale units
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    A_long field;
    PF_Fixed shutter_angle;
    A_long width;            // the layer's size in pixels
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    SPBasicSuite* pica_basicP;  // null when the host offers no suites
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
};

struct PF_OutData {
    A_u_long my_version;
    A_char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    A_long origin_x;
    A_long origin_y;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    A_long dest_snd;
    PF_OutFlags2 out_flags2;
};

// ---------------------------------------------------------------------------
// Smart pre-render and smart render (extra of PF_Cmd_SMART_PRE_RENDER/_RENDER)
// ---------------------------------------------------------------------------

using PF_Field = A_long;
using PF_ChannelMask = A_long;
enum : A_long {
    PF_ChannelMask_ALPHA = 1 << 0,
    PF_ChannelMask_RED = 1 << 1,
    PF_ChannelMask_GREEN = 1 << 2,
    PF_ChannelMask_BLUE = 1 << 3,
    PF_ChannelMask_ARGB = 15,
};

struct PF_RenderRequest {
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
};

// What a layer check-out during pre-render yields.
struct PF_CheckoutResult {
    PF_LRect result_rect;      // what the host will deliver for the request
    PF_LRect max_result_rect;  // everything the layer can ever deliver
    PF_RationalScale par;
    A_long solid;
    PF_Boolean reservedB[3];
    A_long ref_width;
    A_long ref_height;
    A_long reserved[6];
};

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    short bitdepth;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
};

using PF_RenderOutputFlags = A_short;
enum : A_short {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 1 << 0,
    PF_RenderOutputFlag_GPU_RENDER_POSSIBLE = 1 << 1,
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    PF_RenderOutputFlags flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* checkout_result);
    PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    short bitdepth;
    void* pre_render_data;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
};

struct PF_SmartRenderCallbacks {
    // Pixels of the layer checked out under `checkout_idL` during pre-render;
    // must be checked in again. *pixels may be null (nothing to deliver).
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                    PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    // The world to render into; *output may be null (nothing to draw).
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

// ---------------------------------------------------------------------------
// Parameter change (extra of PF_Cmd_USER_CHANGED_PARAM)
// ---------------------------------------------------------------------------

struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};

// ---------------------------------------------------------------------------
// Arbitrary data (extra of PF_Cmd_ARBITRARY_CALLBACK)
// ---------------------------------------------------------------------------

using PF_FunctionSelector = A_long;
enum : A_long {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC = 1,
    PF_Arbitrary_COPY_FUNC = 2,
    PF_Arbitrary_FLAT_SIZE_FUNC = 3,
    PF_Arbitrary_FLATTEN_FUNC = 4,
    PF_Arbitrary_UNFLATTEN_FUNC = 5,
    PF_Arbitrary_INTERP_FUNC = 6,
    PF_Arbitrary_COMPARE_FUNC = 7,
    PF_Arbitrary_PRINT_SIZE_FUNC = 8,
    PF_Arbitrary_PRINT_FUNC = 9,
    PF_Arbitrary_SCAN_FUNC = 10,
};

using PF_ArbCompareResult = A_long;
enum : A_long {
    PF_ArbCompare_EQUAL = 0,
    PF_ArbCompare_LESS = 1,
    PF_ArbCompare_MORE = 2,
    PF_ArbCompare_NOT_EQUAL = 3,
};

using PF_ArbPrintFlags = A_long;

struct PF_ArbParamsExtra {
    PF_FunctionSelector which_function;
    A_short id;
    A_short padding;
    union {
        struct {
            void* refconPV;
            PF_ArbitraryH* arbPH;
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH;
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* flat_data_sizePLu;
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long buf_sizeLu;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH;
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            PF_FpLong tF;
            PF_ArbitraryH* interpPH;
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            PF_ArbCompareResult* compareP;
        } compare_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long* print_sizePLu;
        } print_size_func_params;
        struct {
            void* refconPV;
            PF_ArbPrintFlags print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC;
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH;
        } scan_func_params;
    } u;
};

// ---------------------------------------------------------------------------
// The entry point
// ---------------------------------------------------------------------------

// EffectMain's type: one call per command; `extra` depends on the command
// (PF_PreRenderExtra, PF_SmartRenderExtra, PF_UserChangedParamExtra,
// PF_ArbParamsExtra, or null).
using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);

}  // extern "C"
