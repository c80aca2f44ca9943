#pragma once

// The render settings builder: turns one frame's checked-out parameter
// values into the RenderSettings record that the renderers read, in working
// units, and resolves the imported artwork through the render-side artwork
// cache.
//
//   BuiltRenderSettings built = buildRenderSettings(in_data, params, output, t,
//                                                   layerWidth * dsx, dsx, dsy);
//   renderFrame(built.settings, buffer, width, height);  // built.artwork kept alive

#include "artwork/artwork_cache.h"
#include "host/sdk/effect_api.h"
#include "render/render_settings.h"

// A frame's settings and the reference that keeps `settings.importedArtwork`
// alive; hold it until the frame has been rendered.
struct BuiltRenderSettings {
    RenderSettings settings;
    SharedArtwork artwork;
};

// buildRenderSettings()
//
// Builds the frame's settings from `params` (param::count entries indexed
// like the parameter list, each value-carrying entry checked out), the
// output world `output` (its origin places the buffer in the layer),
// `timeSeconds`, `scaledLayerWidth` (layer width x downsampleX) and the
// downsample ratios. Percentages become fractions, angles radians, points
// buffer pixels; popups outside their range fall back (Mode to Draw On,
// Easing to Ease In-Out, Flow Pattern to Mirror, Pulse Direction to Along
// Line); nothing else is range-checked and `progress` is not clamped.
// With Source "Imported" and data in the Imported Data handle, the handle is
// locked, decoded through renderArtworkCache() and unlocked again on every
// path; bytes that do not decode, a handle that cannot be locked or an empty
// handle leave `importedArtwork` null. Throws PF_Err_BAD_CALLBACK_PARAM (516)
// when the handle suite is needed and the host has none.
BuiltRenderSettings buildRenderSettings(const PF_InData* in_data, PF_ParamDef* const* params,
                                        const PF_EffectWorld* output, double timeSeconds,
                                        double scaledLayerWidth, double downsampleX,
                                        double downsampleY);
