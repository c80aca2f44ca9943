/*
 * Tells the host, before any pixels are rendered, which area the effect will deliver, by checking
 * out the input layer and cutting the request to its bounds.
 */
#include "host/pre_render.h"

#include "host/param_table.h"

#include <algorithm>

PF_LRect clampResultRect(const PF_LRect& request, const PF_LRect& layer)
{
    PF_LRect out;
    out.left = std::max(request.left, layer.left);
    out.top = std::max(request.top, layer.top);
    // Needs out.left set first. For a request spanning 200 to 300 on a layer spanning 0 to 100,
    // left is 200 and right is raised from 100 to 200, giving width 0.
    out.right = std::max(std::min(request.right, layer.right), out.left);
    out.bottom = std::max(std::min(request.bottom, layer.bottom), out.top);
    return out;
}

PF_Err smartPreRender(const PF_InData* in_data, PF_PreRenderExtra* extra)
{
    const PF_RenderRequest request = extra->input->output_request;
    PF_CheckoutResult layer{};
    constexpr A_long kLayerCheckoutId = 0;
    PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, param::inputLayer,
                                           kLayerCheckoutId, &request, in_data->current_time,
                                           in_data->time_step, in_data->time_scale, &layer);
    if (err != PF_Err_NONE) return err;

    extra->output->result_rect = clampResultRect(request.rect, layer.max_result_rect);
    extra->output->max_result_rect = layer.max_result_rect;
    extra->output->solid = false;
    return PF_Err_NONE;
}
