#pragma once

// Smart pre-render negotiation (PF_Cmd_SMART_PRE_RENDER): the effect asks for
// the input layer over the requested area and promises no pixels outside the
// layer's own bounds (dots and glow are clipped there).

#include "host/sdk/effect_api.h"

// clampResultRect()
//
// Returns `request` cut to `layer`: left and top are the larger of the two,
// right and bottom the smaller, but never less than left and top, so a
// request outside the layer gives an empty rectangle at the clamped corner,
// never a negative width or height.
PF_LRect clampResultRect(const PF_LRect& request, const PF_LRect& layer);

// smartPreRender()
//
// Checks out the input layer (index 0, checkout id 0) for the host's output
// request at in_data's current time, then sets the output result_rect to the
// request clamped to the layer's max_result_rect, max_result_rect to the
// layer's, solid to false. A check-out error is returned unchanged and the
// output is not written.
PF_Err smartPreRender(const PF_InData* in_data, PF_PreRenderExtra* extra);
