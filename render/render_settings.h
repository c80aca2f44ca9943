#pragma once

// The one record through which a frame's parameter values reach the
// renderers. The host side fills it once per frame from the checked-out
// parameters (host/render_settings_builder.h); renderers read only this
// record and never see a host structure.
//
// Units: fractions instead of percentages, radians instead of fixed-point
// degrees, buffer pixels (relative to the output buffer's top-left pixel)
// instead of layer coordinates. No value is range-checked: expressions can
// drive parameters past their slider limits and the record carries whatever
// the host delivered, except the popups, which fall back as noted.
// A default-constructed record is all zeros (no artwork, Static, Linear).

#include <array>
#include <cstdint>

struct Artwork;

// Red, green, blue in [0, 1] (8-bit channel / 255).
using Rgb = std::array<float, 3>;

// Number of colours in the procedural palette ("Color" group).
inline constexpr int kPaletteSize = 8;

struct RenderSettings {
    // Source and imported artwork -------------------------------------------
    std::int32_t procedural = 0;               // 1 when Source is Procedural
    const Artwork* importedArtwork = nullptr;  // borrowed; null unless Imported with data

    // Animation --------------------------------------------------------------
    std::int32_t mode = 0;         // 0 Static, 1 Draw On, 2 Draw Off, 3 Flow Through
    std::int32_t rightToLeft = 0;  // 1 when Direction is Right to Left
    std::int32_t easing = 0;       // 0 Linear, 1 Ease Out, 2 Ease In-Out, 3 Ease In
    double progress = 0.0;         // reveal progress, not clamped (renderers clamp)
    double randomStagger = 0.0;    // fraction
    double speedVariation = 0.0;   // fraction
    double trailLength = 0.0;      // fraction of the visible range
    double flowSpeed = 0.0;        // dots per second in Flow Through, else 0
    double timeSeconds = 0.0;      // host time in seconds
    double headGlow = 0.0;         // fraction
    bool visiblePartOnly = false;
    double flowSpeedSetting = 0.0;         // dots per second, in every mode
    std::int32_t flowPattern = 0;          // 0 Mirror, 1 Repeat, 2 Single
    double patternGap = 0.0;               // dots
    std::int32_t continueFullScreen = 0;   // 1 when Flow Length is Continue
    double flowOut = 0.0;                  // fraction
    double endFade = 0.0;                  // fraction of the layer width
    double continueReach = 0.0;            // fraction of the layer width

    // Data flow --------------------------------------------------------------
    bool dataFlowEnabled = false;
    std::int32_t pulsesPerLine = 0;
    double pulseSpeed = 0.0;           // artwork units per second
    double pulseSpeedVariation = 0.0;  // fraction
    double pulseLength = 0.0;          // artwork units
    std::int32_t pulseDirection = 0;   // 0 Along Line, 1 Reverse, 2 Both
    bool pulseUsesLineColor = false;
    Rgb pulseCustomColor{};
    double pulseIntensity = 0.0;  // fraction
    double pulseGlowSize = 0.0;   // fraction
    double lineCoverage = 0.0;    // fraction of lines that carry pulses
    std::int32_t pulseSeed = 0;

    // Layer edges in buffer pixels -------------------------------------------
    double layerLeft = 0.0;
    double layerTop = 0.0;
    double layerRight = 0.0;
    double layerBottom = 0.0;

    // Line style and shape ---------------------------------------------------
    std::int32_t lineCount = 0;
    std::int32_t staggerSeed = 0;
    double dotSize = 0.0;           // fraction
    double dotSpacing = 0.0;        // fraction
    double dotOutline = 0.0;        // fraction
    double opacity = 0.0;           // fraction
    double darkLines = 0.0;         // fraction
    double endVariation = 0.0;      // fraction
    double brokenLines = 0.0;       // fraction
    double wobble = 0.0;            // fraction
    double wobbleEvolution = 0.0;   // radians
    double dottedSpread = 0.0;      // fraction
    double riseLength = 0.0;        // fraction
    double verticalScale = 0.0;     // fraction

    // Colour -----------------------------------------------------------------
    // Navy, Near Black, Blue, Deep Blue, Electric Blue, Cyan, Gold, Violet.
    std::array<Rgb, kPaletteSize> palette{};
    double brightness = 0.0;  // fraction
    double saturation = 0.0;  // fraction

    // 3D lighting ------------------------------------------------------------
    bool lightOn = false;
    double lightX = 0.0;      // buffer pixels
    double lightY = 0.0;      // buffer pixels
    double lightDepth = 0.0;  // raw value
    double lightRadius = 0.0; // raw value
    Rgb lightColor{};
    double lightIntensity = 0.0;  // fraction
    double ambient = 0.0;         // fraction
    double diffuse = 0.0;         // fraction
    double specular = 0.0;        // fraction
    double shininess = 0.0;       // raw exponent
    double surfaceRelief = 0.0;   // fraction
    double fiberShine = 0.0;      // fraction

    // Depth and glow ---------------------------------------------------------
    double depthBlur = 0.0;      // fraction
    double glowAmount = 0.0;     // fraction
    double glowRadius = 0.0;     // pixels at full resolution
    double glowThreshold = 0.0;  // fraction

    // Framing ----------------------------------------------------------------
    double centerX = 0.0;     // buffer pixels
    double centerY = 0.0;     // buffer pixels
    double sizePixels = 0.0;  // width of line space in buffer pixels
    double rotation = 0.0;    // radians

    // Background -------------------------------------------------------------
    bool showBackground = false;
    Rgb backgroundColor{};

    // sqrt(downsampleX * downsampleY): 1 at full resolution, 0.25 at quarter.
    double resolutionScale = 0.0;
};
