#include "host/render_settings_builder.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "host/handle_memory.h"
#include "host/param_table.h"
#include "host/suites.h"

namespace {

// Reads the checked-out values of one frame by parameter index.
struct ParamValues {
    PF_ParamDef* const* params;

    const PF_ParamDefUnion& at(int index) const { return params[index]->u; }
    int popup(int index) const { return at(index).pd.value; }
    double number(int index) const { return at(index).fs_d.value; }
    double percent(int index) const { return at(index).fs_d.value / 100.0; }
    std::int32_t integer(int index) const { return at(index).sd.value; }
    bool checked(int index) const { return at(index).bd.value != 0; }
    double radians(int index) const {
        return at(index).ad.value / 65536.0 * std::numbers::pi / 180.0;
    }
    Rgb color(int index) const {
        const PF_Pixel& p = at(index).cd.value;
        return {p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
    }
};

// Popup item (1-based) to RenderSettings::mode; unknown items draw on.
std::int32_t modeFromPopup(int item) {
    switch (item) {
        case 1: return 1;  // Draw On
        case 2: return 2;  // Draw Off
        case 3: return 3;  // Flow Through
        case 4: return 0;  // Static
        default: return 1;
    }
}

// Popup item to RenderSettings::easing; unknown items ease in and out.
std::int32_t easingFromPopup(int item) { return item >= 1 && item <= 4 ? item - 1 : 2; }

// Popup item of a three-item list to 0..2; unknown items give the first.
std::int32_t firstOfThree(int item) { return item >= 1 && item <= 3 ? item - 1 : 0; }

// The artwork in the Imported Data handle, or empty.
SharedArtwork importedArtwork(const PF_InData* in_data, PF_Handle handle) {
    if (!handle) return {};
    SuiteHandler suites(in_data ? in_data->pica_basicP : nullptr);
    const PF_HandleSuite2& hs = suites.handles();
    const A_u_long size = hs.host_get_handle_size(handle);
    // A handle of no bytes holds no artwork, and is not locked: its bytes may
    // be no memory at all, which would read as a failed lock left held.
    if (size == 0) return {};
    // Unlocked again only when the lock succeeded: unlocking a failed lock
    // would release a lock that another holder of the handle has taken.
    const HandleLock locked(hs, handle);
    if (!locked.data()) return {};
    return renderArtworkCache().acquire(static_cast<const std::uint8_t*>(locked.data()), size);
}

}  // namespace

BuiltRenderSettings buildRenderSettings(const PF_InData* in_data, PF_ParamDef* const* params,
                                        const PF_EffectWorld* output, double timeSeconds,
                                        double scaledLayerWidth, double downsampleX,
                                        double downsampleY) {
    namespace P = param;
    const ParamValues v{params};
    const double originX = output ? output->origin_x : 0.0;
    const double originY = output ? output->origin_y : 0.0;
    const double layerHeight = in_data ? in_data->height : 0.0;

    BuiltRenderSettings built;
    RenderSettings& s = built.settings;

    // Animation.
    s.mode = modeFromPopup(v.popup(P::mode));
    s.rightToLeft = v.popup(P::direction) == 2 ? 1 : 0;
    s.easing = easingFromPopup(v.popup(P::easing));
    if (v.checked(P::autoAnimate)) {
        const double duration = v.number(P::duration);
        s.progress = duration > 0.0 ? (timeSeconds - v.number(P::startTime)) / duration : 1.0;
    } else {
        s.progress = v.percent(P::progress);
    }
    s.randomStagger = v.percent(P::randomStagger);
    s.speedVariation = v.percent(P::speedVariation);
    s.trailLength = v.percent(P::trailLength);
    s.headGlow = v.percent(P::headGlow);
    s.flowSpeedSetting = v.number(P::flowSpeed);
    s.flowSpeed = s.mode == 3 ? s.flowSpeedSetting : 0.0;
    s.flowPattern = firstOfThree(v.popup(P::flowPattern));
    s.patternGap = v.number(P::patternGap);
    s.endFade = v.percent(P::endFade);
    s.continueFullScreen = v.popup(P::flowLength) == 2 ? 1 : 0;
    s.flowOut = v.percent(P::flowOut);
    s.continueReach = v.percent(P::continueReach);

    // Data flow, time, line style and shape.
    s.dataFlowEnabled = v.checked(P::dataFlowEnable);
    s.pulsesPerLine = v.integer(P::pulsesPerLine);
    s.pulseSpeed = v.percent(P::pulseSpeed);
    s.pulseSpeedVariation = v.percent(P::pulseSpeedVariation);
    s.pulseLength = v.percent(P::pulseLength);
    s.pulseDirection = firstOfThree(v.popup(P::pulseDirection));
    s.pulseUsesLineColor = v.popup(P::pulseColor) != 2;
    s.pulseCustomColor = v.color(P::customColor);
    s.pulseIntensity = v.percent(P::pulseIntensity);
    s.pulseGlowSize = v.percent(P::glowSize);
    s.lineCoverage = v.percent(P::lineCoverage);
    s.pulseSeed = v.integer(P::pulseSeed);
    s.timeSeconds = timeSeconds;
    s.visiblePartOnly = v.checked(P::animateVisiblePartOnly);
    s.lineCount = v.integer(P::lineCount);
    s.staggerSeed = v.integer(P::staggerSeed);
    s.dotSize = v.percent(P::dotSize);
    s.dotSpacing = v.percent(P::dotSpacing);
    s.dotOutline = v.percent(P::dotOutline);
    s.opacity = v.percent(P::opacity);
    s.darkLines = v.percent(P::darkLines);
    s.endVariation = v.percent(P::endVariation);
    s.brokenLines = v.percent(P::brokenLines);
    s.wobble = v.percent(P::wobble);
    s.wobbleEvolution = v.radians(P::wobbleEvolution);
    s.dottedSpread = v.percent(P::dottedSpread);
    s.riseLength = v.percent(P::riseLength);
    s.verticalScale = v.percent(P::verticalScale);

    // Source and the imported artwork.
    const int source = v.popup(P::source);
    s.procedural = source == 2 ? 1 : 0;
    if (source == 3) {
        built.artwork = importedArtwork(in_data, v.at(P::importedData).arb_d.value);
        s.importedArtwork = built.artwork.get();
    }

    // Colour.
    for (int i = 0; i < kPaletteSize; ++i) s.palette[i] = v.color(P::navy + i);
    s.brightness = v.percent(P::brightness);
    s.saturation = v.percent(P::saturation);

    // 3D lighting.
    s.lightOn = v.checked(P::lightOn);
    s.lightX = v.at(P::lightPosition).td.x_value / 65536.0 - originX;
    s.lightY = v.at(P::lightPosition).td.y_value / 65536.0 - originY;
    s.lightDepth = v.number(P::lightDepth);
    s.lightRadius = v.number(P::lightRadius);
    s.lightColor = v.color(P::lightColor);
    s.lightIntensity = v.percent(P::lightIntensity);
    s.ambient = v.percent(P::ambient);
    s.diffuse = v.percent(P::diffuse);
    s.specular = v.percent(P::specular);
    s.shininess = v.number(P::shininess);
    s.surfaceRelief = v.percent(P::surfaceRelief);
    s.fiberShine = v.percent(P::fiberShine);

    // Depth and glow.
    s.depthBlur = v.percent(P::depthBlur);
    s.glowAmount = v.percent(P::glowAmount);
    s.glowRadius = v.number(P::glowRadius);
    s.glowThreshold = v.percent(P::glowThreshold);

    // Framing: buffer pixels relative to the output's top-left pixel.
    s.centerX = v.at(P::center).td.x_value / 65536.0 - originX;
    s.centerY = v.at(P::center).td.y_value / 65536.0 - originY;
    s.sizePixels = scaledLayerWidth * v.number(P::size) / 100.0;
    s.rotation = v.radians(P::rotation);
    s.layerLeft = -originX;
    s.layerTop = -originY;
    s.layerRight = scaledLayerWidth - originX;
    s.layerBottom = layerHeight * downsampleY - originY;
    s.resolutionScale = std::sqrt(downsampleX * downsampleY);

    // Background.
    s.showBackground = v.checked(P::showBackground);
    s.backgroundColor = v.color(P::backgroundColor);
    return built;
}
