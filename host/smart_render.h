#pragma once

// Smart render (PF_Cmd_SMART_RENDER): checks out the input layer, the output
// world and every value-carrying parameter at the current time, renders the
// frame into a floating-point work buffer and converts that buffer into the
// output's pixel format (8, 16 or 32 bits per channel), optionally placing
// the input layer under it. Frames without glow are drawn and converted one
// band of rows at a time through a work buffer of one band; the output is
// the same as from a whole-frame buffer. This is the only place where host
// pixels are touched: renderers see the work buffer alone.
//
// Everything checked out is checked in again on every path, also while an
// exception passes.

#include "host/sdk/effect_api.h"

// isValueCarryingParam()
//
// True for the parameter indices 1 to 110 that hold a value: every one but
// group starts, group ends and the "Illustrator" button. 87 indices in all.
bool isValueCarryingParam(int index);

// SmartFrame: what the frame step receives from smart render for one frame.
// `params` has param::count entries indexed like the parameter
// list, each a checked-out value, null for the layer and the entries that
// carry no value.
struct SmartFrame {
    PF_InData* in_data = nullptr;
    PF_ParamDef** params = nullptr;
    const PF_EffectWorld* output = nullptr;
    double timeSeconds = 0.0;       // current_time / time_scale
    double scaledLayerWidth = 0.0;  // layer width x downsampleX
    double downsampleX = 1.0;       // downsample ratio, numerator / denominator
    double downsampleY = 1.0;
};

// FrameDrawer: fills `buffer` (width x height premultiplied RGBA floats,
// zero-filled on entry, rows without gaps) for `frame`. Errors are thrown.
using FrameDrawer = void (*)(const SmartFrame& frame, float* buffer, int width, int height);

// drawEffectFrame()
//
// The effect's frame step: builds the frame's render settings from the
// checked-out parameters and runs the frame driver into `buffer`; the
// imported artwork is kept alive until the driver has returned.
void drawEffectFrame(const SmartFrame& frame, float* buffer, int width, int height);

// smartRender()
//
// Handles PF_Cmd_SMART_RENDER with the effect's frame step. Returns a host
// error code: a layer or output check-out error unchanged; 0 without drawing
// when the host gives no output world; PF_Err_INTERNAL_STRUCT_DAMAGED (512)
// when a parameter check-out failed (nothing drawn); the world suite's error
// for the pixel format; PF_Err_BAD_CALLBACK_PARAM (516) for an unsupported
// pixel format (output untouched); otherwise the layer check-in's error or 0.
// Throws A_Err_MISSING_SUITE (with the host message set) when the world
// suite is missing, and whatever the frame step throws.
PF_Err smartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra);

// smartRenderWith()
//
// smartRender() with `draw` as the frame step (tests drive the host side with
// a frame step of their own).
PF_Err smartRenderWith(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                       FrameDrawer draw);

// convertWorkBuffer()
//
// Writes the work buffer `buffer` (width x height premultiplied RGBA
// floats) into `output` as `format` (PF_PixelFormat_ARGB32 with full scale
// 255, ARGB64 with 32768, ARGB128 with 1), un-premultiplying colour and
// limiting alpha to 1; at 8 and 16 bpc colour is clamped to 0..1 and rounded,
// at 32 bpc it is written as computed. With `composite` set, the `input`
// pixel at the same layer position (straight colour, same format) is placed
// under the rendered pixel where it lies inside `input`. Rows are addressed
// with each world's rowbytes. Returns false, touching nothing, for any other
// format.
bool convertWorkBuffer(PF_PixelFormat format, PF_EffectWorld& output, const PF_EffectWorld* input,
                       const float* buffer, int width, int height, bool composite);

// convertWorkBufferReference()
//
// convertWorkBuffer() one pixel at a time, exactly as the rule reads. Gives
// the same bytes; kept beside the fast version, which converts several
// pixels at once, so that tests can compare the two.
bool convertWorkBufferReference(PF_PixelFormat format, PF_EffectWorld& output,
                                const PF_EffectWorld* input, const float* buffer, int width,
                                int height, bool composite);

// The instruction sets a conversion may run on: the rule pixel by pixel,
// the baseline set (two pixels a step), 256-bit units, and the widest units
// the processor has (512-bit where there are). Units the processor lacks
// fall back to narrower ones.
enum class ConvertUnits { rule, baseline, avx2, widest };

// convertWorkBufferOn()
//
// convertWorkBuffer() on `units`. Every choice gives the same bytes; there
// so that tests compare each path on any machine.
bool convertWorkBufferOn(ConvertUnits units, PF_PixelFormat format, PF_EffectWorld& output,
                         const PF_EffectWorld* input, const float* buffer, int width, int height,
                         bool composite);
