/*
 * Builds one complete settings value from constants and the given time, for tests to copy and then
 * edit field by field. Positions and sizes derive from the default layer size, so they follow it.
 * The recorded draw-list hashes are taken from frames that start here, so changing a default that
 * affects drawing changes those hashes.
 */
#include "tests/render/default_render_settings.h"

#include <numbers>

namespace {

// Maps 0..255 to 0..1 by plain division, with no gamma step: 127 becomes about 0.498.
Rgb bytes(int red, int green, int blue) {
    return {red / 255.0f, green / 255.0f, blue / 255.0f};
}

}  // namespace

RenderSettings defaultRenderSettings(double timeSeconds) {
    constexpr double width = kDefaultLayerWidth;
    constexpr double height = kDefaultLayerHeight;
    constexpr double startTime = 0.0;
    constexpr double duration = 3.0;

    RenderSettings s;
    s.procedural = 0;  // Source "Imported" with empty Imported Data
    // A plain pointer: a test that sets it must keep the artwork alive while it renders.
    s.importedArtwork = nullptr;

    s.mode = 3;  // Flow Through
    s.rightToLeft = 0;
    s.easing = 2;  // Ease In-Out
    // Not clamped here: a time of 4 s gives 4 / 3, about 1.33, and a negative time gives negative
    // progress.
    s.progress = (timeSeconds - startTime) / duration;
    s.randomStagger = 0.60;
    s.speedVariation = 0.60;
    s.trailLength = 0.35;
    s.flowSpeed = 8.0;
    s.timeSeconds = timeSeconds;
    s.headGlow = 0.0;
    s.visiblePartOnly = true;
    s.flowSpeedSetting = 8.0;
    s.flowPattern = 0;  // Mirror
    s.patternGap = 8.0;
    s.continueFullScreen = 0;
    s.flowOut = 0.0;
    s.endFade = 0.03;
    s.continueReach = 1.0;

    s.dataFlowEnabled = true;
    s.pulsesPerLine = 2;
    s.pulseSpeed = 0.25;
    s.pulseSpeedVariation = 0.50;
    s.pulseLength = 0.12;
    s.pulseDirection = 0;  // Along Line
    s.pulseUsesLineColor = true;
    s.pulseCustomColor = bytes(127, 233, 255);
    s.pulseIntensity = 1.0;
    s.pulseGlowSize = 1.0;
    s.lineCoverage = 0.70;
    s.pulseSeed = 7;

    s.layerLeft = 0.0;
    s.layerTop = 0.0;
    s.layerRight = width;
    s.layerBottom = height;

    s.lineCount = 84;
    s.staggerSeed = 45;
    s.dotSize = 1.0;
    s.dotSpacing = 1.0;
    s.dotOutline = 0.35;
    s.opacity = 1.0;
    s.darkLines = 1.0;
    s.endVariation = 1.0;
    s.brokenLines = 1.0;
    s.wobble = 1.0;
    s.wobbleEvolution = 0.0;
    s.dottedSpread = 1.0;
    s.riseLength = 1.0;
    s.verticalScale = 1.0;

    s.palette = {bytes(4, 11, 86),   bytes(10, 7, 19),  bytes(2, 85, 221),
                 bytes(11, 22, 152), bytes(18, 6, 232), bytes(9, 161, 249),
                 bytes(229, 155, 3), bytes(106, 9, 218)};
    s.brightness = 1.0;
    s.saturation = 1.0;

    s.lightOn = false;
    // The light position is in layer pixels, here (1056, 486), slightly right of and above the
    // centre.
    s.lightX = 0.55 * width;
    s.lightY = 0.45 * height;
    s.lightDepth = -0.12;
    s.lightRadius = 0.18;
    s.lightColor = bytes(244, 236, 255);
    s.lightIntensity = 1.0;
    s.ambient = 1.0;
    s.diffuse = 0.35;
    s.specular = 1.20;
    s.shininess = 14.0;
    s.surfaceRelief = 1.0;
    s.fiberShine = 0.70;

    s.depthBlur = 1.0;
    s.glowAmount = 0.0;
    s.glowRadius = 18.0;
    s.glowThreshold = 0.30;

    s.centerX = 0.5 * width;
    s.centerY = 0.5 * height;
    // One artwork unit spans this many pixels, so at the default the artwork is as wide as the
    // layer.
    s.sizePixels = width;
    // Converted from degrees to radians.
    s.rotation = 0.0 * std::numbers::pi / 180.0;

    s.showBackground = false;
    s.backgroundColor = bytes(10, 32, 116);

    s.resolutionScale = 1.0;
    return s;
}
