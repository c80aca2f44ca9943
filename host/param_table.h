#pragma once

// The effect's parameter set: every declared parameter in declaration order,
// with its panel name, disk ID, flags and value block, plus the index of each
// parameter in the host's parameter array. Index 0 is the input layer that
// the host supplies; the declared parameters are 1 to 110. Disk IDs are what
// the host stores in projects and are not in index order.

#include <array>
#include <cstdint>

namespace param {

inline constexpr int inputLayer = 0;
// Artwork
inline constexpr int artworkGroup = 1;
inline constexpr int source = 2;
inline constexpr int illustrator = 3;  // the "Import Selection" button
inline constexpr int importedData = 4;
inline constexpr int loadStoredArt = 5;
// Animation
inline constexpr int animationGroup = 7;
inline constexpr int mode = 8;
inline constexpr int direction = 9;
inline constexpr int autoAnimate = 10;
inline constexpr int startTime = 11;
inline constexpr int duration = 12;
inline constexpr int progress = 13;
inline constexpr int easing = 14;
inline constexpr int randomStagger = 15;
inline constexpr int speedVariation = 16;
inline constexpr int trailLength = 17;
inline constexpr int headGlow = 18;
inline constexpr int flowSpeed = 19;
inline constexpr int flowPattern = 20;
inline constexpr int flowLength = 21;
inline constexpr int endFade = 22;
inline constexpr int continueReach = 23;
inline constexpr int flowOut = 24;
inline constexpr int patternGap = 25;
inline constexpr int animateVisiblePartOnly = 26;
// Data Flow
inline constexpr int dataFlowGroup = 28;
inline constexpr int dataFlowEnable = 29;
inline constexpr int pulsesPerLine = 30;
inline constexpr int pulseSpeed = 31;
inline constexpr int pulseSpeedVariation = 32;
inline constexpr int pulseLength = 33;
inline constexpr int pulseDirection = 34;
inline constexpr int lineCoverage = 35;
inline constexpr int pulseColor = 36;
inline constexpr int customColor = 37;
inline constexpr int pulseIntensity = 38;
inline constexpr int glowSize = 39;
inline constexpr int pulseSeed = 40;
// Line Style
inline constexpr int lineStyleGroup = 42;
inline constexpr int lineCount = 43;
inline constexpr int staggerSeed = 44;
inline constexpr int dotSize = 45;
inline constexpr int dotSpacing = 46;
inline constexpr int dotOutline = 47;
inline constexpr int opacity = 48;
inline constexpr int darkLines = 49;
inline constexpr int endVariation = 50;
inline constexpr int brokenLines = 51;
inline constexpr int wobble = 52;
inline constexpr int wobbleEvolution = 53;
// Shape
inline constexpr int shapeGroup = 55;
inline constexpr int dottedSpread = 56;
inline constexpr int riseLength = 57;
inline constexpr int verticalScale = 58;
// Color: the eight palette colours are consecutive, Navy first
inline constexpr int colorGroup = 60;
inline constexpr int navy = 61;
inline constexpr int nearBlack = 62;
inline constexpr int blue = 63;
inline constexpr int deepBlue = 64;
inline constexpr int electricBlue = 65;
inline constexpr int cyan = 66;
inline constexpr int gold = 67;
inline constexpr int violet = 68;
inline constexpr int brightness = 69;
inline constexpr int saturation = 70;
// 3D Lighting
inline constexpr int lightingGroup = 72;
inline constexpr int lightOn = 73;
inline constexpr int lightPosition = 74;
inline constexpr int lightDepth = 75;
inline constexpr int lightRadius = 76;
inline constexpr int lightColor = 77;
inline constexpr int lightIntensity = 78;
inline constexpr int ambient = 79;
inline constexpr int diffuse = 80;
inline constexpr int specular = 81;
inline constexpr int shininess = 82;
inline constexpr int fiberShine = 83;
inline constexpr int surfaceRelief = 84;
// Depth & Glow
inline constexpr int depthGlowGroup = 86;
inline constexpr int depthBlur = 87;
inline constexpr int glowAmount = 88;
inline constexpr int glowRadius = 89;
inline constexpr int glowThreshold = 90;
// Framing
inline constexpr int framingGroup = 92;
inline constexpr int center = 93;
inline constexpr int size = 94;
inline constexpr int rotation = 95;
// Background
inline constexpr int backgroundGroup = 97;
inline constexpr int showBackground = 98;
inline constexpr int backgroundColor = 99;
inline constexpr int compositeOnOriginal = 100;
// Virel Style
inline constexpr int styleGroup = 102;
inline constexpr int style = 103;
inline constexpr int streamColors = 104;
inline constexpr int theme = 105;
inline constexpr int color1 = 106;
inline constexpr int color2 = 107;
inline constexpr int accent = 108;
inline constexpr int accentAmount = 109;

// Parameters the host holds: the input layer and the 110 declared ones.
inline constexpr int count = 111;
inline constexpr int declaredCount = count - 1;

}  // namespace param

enum class ParamKind {
    groupStart,
    groupEnd,
    popup,
    button,
    arbitrary,
    intSlider,
    floatSlider,
    checkbox,
    color,
    point,
    angle,
};

// Unit the host shows beside a float slider's value.
enum class SliderDisplay { none, percent, pixels };

// Panel and behaviour flags of a parameter.
enum ParamSpecFlags : unsigned {
    kParamHidden = 1u << 0,          // declared invisible, never in the panel
    kParamSupervised = 1u << 1,      // the host reports changes to the effect
    kParamNoEffectControls = 1u << 2,
    kParamNotAnimatable = 1u << 3,
};

// ParamSpec
//
// One declared parameter. Which value fields count depends on `kind`:
// popup: `text` (items separated by "|") and `defaultValue` (1-based item);
// button: `text` (the button's caption); sliders: the ranges, `defaultValue`
// and for float sliders `precision` and `display`; checkbox: `defaultValue`
// (0 or 1); colour: `rgb` as 0xRRGGBB; point: `pointX`, `pointY` as
// percentages of the layer size; angle: `defaultValue` in degrees.
struct ParamSpec {
    ParamKind kind;
    const char* name;
    int diskId;
    unsigned flags = 0;
    const char* text = nullptr;
    double validMin = 0;
    double validMax = 0;
    double sliderMin = 0;
    double sliderMax = 0;
    double defaultValue = 0;
    int precision = 0;
    SliderDisplay display = SliderDisplay::none;
    std::uint32_t rgb = 0;
    double pointX = 0;
    double pointY = 0;
};

// paramSpecs()
//
// Returns the declared parameters in declaration order; entry i is the
// parameter at host index i + 1.
const std::array<ParamSpec, param::declaredCount>& paramSpecs();

// popupItemCount()
//
// Returns the number of "|"-separated items in `items` (1 for a text without
// separators, 0 for null or an empty text).
int popupItemCount(const char* items);
