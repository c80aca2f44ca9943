/*
 * Describes the parameters the effect declares, as one compile-time table of rows, and counts
 * popup items. Small builder functions turn the short arguments of a row into a ParamSpec, setting
 * just the fields that kind of control uses. paramSpecs() hands the finished table out by
 * reference; it is constant, so it can be read from several threads with no lock. Row order sets
 * the grouping, because a group runs from its start row to its end row, while the disk ID
 * identifies a parameter independently of its place.
 */
#include "host/param_table.h"

#include <string_view>

namespace {

// One pair of limits. Slider rows pass two of these in a fixed order, valid first and slider
// second; both have the same type, so swapping them still compiles.
struct Range {
    double min;
    double max;
};

// Short names that keep the table rows readable; they add no values of their own.
constexpr unsigned hidden = kParamHidden;
constexpr unsigned supervised = kParamSupervised;
constexpr SliderDisplay none = SliderDisplay::none;
constexpr SliderDisplay percent = SliderDisplay::percent;
constexpr SliderDisplay pixels = SliderDisplay::pixels;

// Opens a group that lasts until the next groupEnd() row. Fields left out of the braces, here and
// in the builders below, take ParamSpec's own defaults.
constexpr ParamSpec groupStart(const char* name, int diskId)
{
    return {.kind = ParamKind::groupStart, .name = name, .diskId = diskId};
}

// The end row needs a disk ID of its own, separate from the start row's: the Artwork group opens
// with 86 and closes with 87.
constexpr ParamSpec groupEnd(int diskId)
{
    return {.kind = ParamKind::groupEnd, .name = "", .diskId = diskId};
}

// `items` holds the choices parted by '|', and `defaultItem` counts from 1: 3 in "Built-in
// Wave|Procedural|Imported" selects Imported. The row refers to the text and does not copy it, so
// the text must have static storage.
constexpr ParamSpec popup(const char* name, int diskId, const char* items, int defaultItem,
                          unsigned flags = 0)
{
    return {.kind = ParamKind::popup, .name = name, .diskId = diskId, .flags = flags,
            .text = items, .defaultValue = double(defaultItem)};
}

// The caption goes into the text field that holds the item list for a popup. `flags` has no
// default here, so a button row must state its flags.
constexpr ParamSpec button(const char* name, int diskId, const char* caption, unsigned flags)
{
    return {.kind = ParamKind::button, .name = name, .diskId = diskId, .flags = flags,
            .text = caption};
}

// No default is recorded, since a value of this kind is a host handle and not a number that a
// constant row could hold.
constexpr ParamSpec arbitrary(const char* name, int diskId, unsigned flags)
{
    return {.kind = ParamKind::arbitrary, .name = name, .diskId = diskId, .flags = flags};
}

// Whole-number limits and defaults share the double fields of the float sliders; a double holds a
// 32-bit int exactly, so nothing is rounded. The valid limits may be wider than the slider's:
// Pulses per Line accepts 1 to 20, but its slider spans 1 to 8.
constexpr ParamSpec intSlider(const char* name, int diskId, Range valid, Range slider,
                              int defaultValue, unsigned flags = 0)
{
    return {.kind = ParamKind::intSlider, .name = name, .diskId = diskId, .flags = flags,
            .validMin = valid.min, .validMax = valid.max, .sliderMin = slider.min,
            .sliderMax = slider.max, .defaultValue = double(defaultValue)};
}

// Limits and default are in the units shown, so 3 for End Fade means 3 percent, not 0.03.
// `precision` is the number of decimals: Flow Speed has 1, with valid limits of -200 to 200, a
// slider from -40 to 40 and a default of 8.
constexpr ParamSpec floatSlider(const char* name, int diskId, Range valid, Range slider,
                                double defaultValue, int precision, SliderDisplay display,
                                unsigned flags = 0)
{
    return {.kind = ParamKind::floatSlider, .name = name, .diskId = diskId, .flags = flags,
            .validMin = valid.min, .validMax = valid.max, .sliderMin = slider.min,
            .sliderMax = slider.max, .defaultValue = defaultValue, .precision = precision,
            .display = display};
}

// The state goes into the shared numeric default, 1.0 for on and 0.0 for off.
constexpr ParamSpec checkbox(const char* name, int diskId, bool on)
{
    return {.kind = ParamKind::checkbox, .name = name, .diskId = diskId,
            .defaultValue = on ? 1.0 : 0.0};
}

constexpr ParamSpec color(const char* name, int diskId, std::uint32_t rgb, unsigned flags = 0)
{
    return {.kind = ParamKind::color, .name = name, .diskId = diskId, .flags = flags, .rgb = rgb};
}

// The default position is in percent, not pixels, so it does not depend on the layer's size: 50,
// 50 is the middle.
constexpr ParamSpec point(const char* name, int diskId, double xPercent, double yPercent)
{
    return {.kind = ParamKind::point, .name = name, .diskId = diskId, .pointX = xPercent,
            .pointY = yPercent};
}

// Degrees are stored as given in the shared numeric default; no conversion happens here.
constexpr ParamSpec angle(const char* name, int diskId, double degrees, unsigned flags = 0)
{
    return {.kind = ParamKind::angle, .name = name, .diskId = diskId, .flags = flags,
            .defaultValue = degrees};
}

// The Style popup's stored item list ends in 120 blanks after its last item;
// projects and the host's popup storage carry that text as it is.
constexpr std::string_view kStyleItemsText =
    "Auto|Light Trace|Liquid Pour|Signal|Classic Flow|Light Streams|Fiber Waves|"
    "Binary Stream|Data Packets|Classic 2";
constexpr std::size_t kStyleTrailingBlanks = 120;

// Built at compile time with static storage, so the Style row can point into it. The size is the
// text, the blanks and one terminator: 111 + 120 + 1 = 232 characters, with blanks at 111 to 230
// and the null at 231.
constexpr auto kStyleItems = [] {
    std::array<char, kStyleItemsText.size() + kStyleTrailingBlanks + 1> text{};
    std::size_t i = 0;
    for (char c : kStyleItemsText) text[i++] = c;
    // No '|' comes before the blanks, so they belong to "Classic 2" and do not make an eleventh
    // item.
    for (std::size_t k = 0; k < kStyleTrailingBlanks; ++k) text[i++] = ' ';
    text[i] = '\0';
    return text;
}();

// Disk IDs do not follow row order: Flow Pattern has 79 and sits right after 13. Saved projects
// are matched by these IDs, so a moved row must keep its ID and a new row needs an unused one.
// Names cannot serve, as Intensity and Speed Variation occur twice. The array has
// param::declaredCount places: an extra row does not compile, a missing one leaves a
// default-filled row at the end. Popup item order matters too: the panel rules compare Mode with 1
// to 4 for Draw On, Draw Off, Flow Through and Static.
constexpr std::array<ParamSpec, param::declaredCount> kParamSpecs = {{
    groupStart("Artwork", 86),
    popup("Source", 63, "Built-in Wave|Procedural|Imported", 3, hidden),
    button("Illustrator", 83, "Import Selection", supervised),
    arbitrary("Imported Data", 84, kParamNoEffectControls | kParamNotAnimatable),
    intSlider("Load Stored Art", 89, {0, 1}, {0, 1}, 0, hidden | supervised | kParamNotAnimatable),
    groupEnd(87),

    groupStart("Animation", 1),
    popup("Mode", 2, "Draw On|Draw Off|Flow Through|Static", 3),
    popup("Direction", 3, "Left to Right|Right to Left", 1),
    checkbox("Auto Animate", 4, true),
    floatSlider("Start Time (sec)", 5, {0, 3600}, {0, 10}, 0, 2, none),
    floatSlider("Duration (sec)", 6, {0.04, 3600}, {0.1, 5}, 3, 2, none),
    floatSlider("Progress", 7, {0, 100}, {0, 100}, 100, 1, percent),
    popup("Easing", 8, "Linear|Ease Out|Ease In-Out|Ease In", 3),
    floatSlider("Random Stagger", 9, {0, 100}, {0, 100}, 60, 0, percent),
    floatSlider("Speed Variation", 10, {0, 100}, {0, 100}, 60, 0, percent),
    floatSlider("Trail Length", 11, {1, 200}, {1, 100}, 35, 0, percent, hidden),
    floatSlider("Head Glow", 12, {0, 100}, {0, 100}, 0, 0, percent),
    floatSlider("Flow Speed (dots/sec)", 13, {-200, 200}, {-40, 40}, 8, 1, none),
    popup("Flow Pattern", 79, "Mirror|Repeat|Single", 1),
    popup("Flow Length", 82, "Fixed (original)|Continue (full screen)", 1),
    floatSlider("End Fade (Fixed)", 81, {0, 50}, {0, 20}, 3, 1, percent),
    floatSlider("Continue Reach", 88, {0, 300}, {0, 100}, 100, 0, percent, hidden),
    floatSlider("Flow Out", 85, {0, 100}, {0, 100}, 0, 1, percent),
    floatSlider("Pattern Gap (dots)", 80, {0, 1000}, {0, 100}, 8, 0, none),
    checkbox("Animate Visible Part Only", 62, true),
    groupEnd(14),

    groupStart("Data Flow", 91),
    checkbox("Enable", 92, true),
    intSlider("Pulses per Line", 93, {1, 20}, {1, 8}, 2),
    floatSlider("Speed", 94, {0, 500}, {0, 100}, 25, 0, percent),
    floatSlider("Speed Variation", 95, {0, 100}, {0, 100}, 50, 0, percent),
    floatSlider("Pulse Length", 96, {0.2, 100}, {0.2, 30}, 12, 1, percent),
    popup("Pulse Direction", 97, "Along Line|Reverse|Both", 1),
    floatSlider("Line Coverage", 98, {0, 100}, {0, 100}, 70, 0, percent),
    popup("Pulse Color", 99, "Line Color|Custom", 1),
    color("Custom Color", 100, 0x7FE9FF),
    floatSlider("Intensity", 101, {0, 400}, {0, 200}, 100, 0, percent),
    floatSlider("Glow Size", 102, {0, 500}, {0, 300}, 100, 0, percent),
    intSlider("Pulse Seed", 103, {0, 100000}, {0, 1000}, 7),
    groupEnd(104),

    groupStart("Line Style", 15),
    intSlider("Line Count", 16, {1, 400}, {1, 200}, 84, hidden),
    intSlider("Stagger Seed", 17, {0, 100000}, {0, 1000}, 45),
    floatSlider("Dot Size", 18, {1, 1000}, {10, 300}, 100, 0, percent),
    floatSlider("Dot Spacing", 19, {10, 1000}, {10, 300}, 100, 0, percent, hidden),
    floatSlider("Dot Outline", 20, {0, 100}, {0, 100}, 35, 0, percent, hidden),
    floatSlider("Opacity", 21, {0, 100}, {0, 100}, 100, 0, percent),
    floatSlider("Dark Lines", 22, {0, 300}, {0, 200}, 100, 0, percent, hidden),
    floatSlider("End Variation", 23, {0, 300}, {0, 200}, 100, 0, percent, hidden),
    floatSlider("Broken Lines", 24, {0, 500}, {0, 200}, 100, 0, percent, hidden),
    floatSlider("Wobble", 25, {0, 500}, {0, 200}, 100, 0, percent, hidden),
    angle("Wobble Evolution", 26, 0, hidden),
    groupEnd(27),

    groupStart("Shape", 28),
    floatSlider("Dotted Spread", 29, {10, 300}, {30, 200}, 100, 0, percent, hidden),
    floatSlider("Rise Length", 30, {10, 300}, {30, 200}, 100, 0, percent, hidden),
    floatSlider("Vertical Scale", 31, {10, 300}, {30, 200}, 100, 0, percent),
    groupEnd(32),

    groupStart("Color", 33),
    color("Navy", 34, 0x040B56, hidden),
    color("Near Black", 35, 0x0A0713, hidden),
    color("Blue", 36, 0x0255DD, hidden),
    color("Deep Blue", 37, 0x0B1698, hidden),
    color("Electric Blue", 38, 0x1206E8, hidden),
    color("Cyan", 39, 0x09A1F9, hidden),
    color("Gold", 40, 0xE59B03, hidden),
    color("Violet", 41, 0x6A09DA, hidden),
    floatSlider("Brightness", 44, {0, 300}, {0, 200}, 100, 0, percent),
    floatSlider("Saturation", 64, {0, 300}, {0, 200}, 100, 0, percent),
    groupEnd(45),

    groupStart("3D Lighting", 65),
    checkbox("Light On", 66, false),
    point("Light Position", 67, 55, 45),
    floatSlider("Light Depth (Z)", 68, {-3, 3}, {-1, 1}, -0.12, 2, none),
    floatSlider("Light Radius", 69, {0, 5}, {0, 1}, 0.18, 2, none),
    color("Light Color", 70, 0xF4ECFF),
    floatSlider("Intensity", 71, {0, 1000}, {0, 300}, 100, 0, percent),
    floatSlider("Ambient", 72, {0, 300}, {0, 200}, 100, 0, percent),
    floatSlider("Diffuse", 73, {0, 300}, {0, 200}, 35, 0, percent),
    floatSlider("Specular", 74, {0, 1000}, {0, 300}, 120, 0, percent),
    floatSlider("Shininess", 75, {1, 400}, {1, 100}, 14, 0, none),
    floatSlider("Fiber Shine", 76, {0, 100}, {0, 100}, 70, 0, percent, hidden),
    floatSlider("Surface Relief", 77, {0, 500}, {0, 300}, 100, 0, percent, hidden),
    groupEnd(78),

    groupStart("Depth & Glow", 46),
    floatSlider("Depth Blur", 47, {0, 500}, {0, 300}, 100, 0, percent),
    floatSlider("Glow Amount", 48, {0, 500}, {0, 200}, 0, 0, percent),
    floatSlider("Glow Radius", 49, {0, 500}, {0, 100}, 18, 1, pixels),
    floatSlider("Glow Threshold", 50, {0, 100}, {0, 100}, 30, 0, percent),
    groupEnd(51),

    groupStart("Framing", 52),
    point("Center", 53, 50, 50),
    floatSlider("Size", 54, {1, 2000}, {25, 500}, 100, 1, percent),
    angle("Rotation", 55, 0),
    groupEnd(56),

    groupStart("Background", 57),
    checkbox("Show Background", 58, false),
    color("Background Color", 59, 0x0A2074),
    checkbox("Composite on Original", 60, false),
    groupEnd(61),

    groupStart("Virel Style", 112),
    popup("Style", 105, kStyleItems.data(), 1),
    popup("Stream Colors", 106, "Artwork Colors|Theme", 2),
    popup("Theme", 107, "Teal & Gold|Cyber Neon|Sunset|Ice|Emerald|Mono|Deep Blue|Data Violet", 1,
          supervised),
    color("Color 1", 108, 0x33D9F2),
    color("Color 2", 109, 0x1A73F2),
    color("Accent", 110, 0xFF9E40),
    floatSlider("Accent Amount", 111, {0, 100}, {0, 100}, 22, 0, percent),
    groupEnd(113),
}};

}  // namespace

// The reference is to a table with static storage, so callers may keep it, and pointers to its
// rows, while the module is loaded.
const std::array<ParamSpec, param::declaredCount>& paramSpecs()
{
    return kParamSpecs;
}

int popupItemCount(const char* items)
{
    // Null or empty text has no items; without this test the count, which starts at 1, would
    // report one.
    if (!items || !*items) return 0;
    int count = 1;
    // Each separator adds one item to the first: the Style list has 9 and gives 10. Items are not
    // inspected, so an empty one counts too, and "A|" gives 2.
    for (const char* c = items; *c; ++c) count += (*c == '|');
    return count;
}
